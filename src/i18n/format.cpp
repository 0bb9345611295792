/*
 * Resolves message keys against a fallback chain of catalogs and turns entries into UTF-16 text.
 * FindEntry and TrIn take the first catalog that has the key. TrCountIn instead asks each catalog
 * for its own plural category, so one catalog's rules never pick another's form. FormatEntry fills
 * named arguments into segments, and FormatWithCount feeds it the count as the argument. The
 * number helpers share AbsDigits, which negates in unsigned arithmetic so that the most negative
 * 64-bit value still yields its digits.
 */
#include "i18n/format.h"

#include "i18n/plural.h"

namespace i18n {
namespace {

std::string AbsDigits(std::int64_t value) {
  // Negating after the cast to unsigned keeps INT64_MIN defined: its magnitude 9223372036854775808
  // does not fit in int64_t but does fit in uint64_t.
  const std::uint64_t v =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return std::to_string(v);
}

const Entry* Lookup(const Catalog& catalog, const std::string& key) {
  auto it = catalog.entries.find(key);
  return it == catalog.entries.end() ? nullptr : &it->second;
}

String FormatWithCount(const Entry& entry, std::int64_t count) {
  std::vector<Arg> args;
  for (const Segment& seg : entry.segments) {
    if (seg.placeholder) {
      args.push_back(Arg{seg.name, Decimal(count)});
      // Only the first placeholder's name gets the count. Any later placeholder with another name
      // finds no argument, and FormatEntry writes it as nothing.
      break;
    }
  }
  return FormatEntry(entry, args);
}

}  // namespace

const Entry* FindEntry(const Chain& chain, std::string_view key) {
  const std::string k(key);
  for (const Catalog* catalog : chain) {
    // Null entries are skipped, so the remaining catalogs are still searched in order.
    if (catalog == nullptr) continue;
    if (const Entry* e = Lookup(*catalog, k)) return e;
  }
  return nullptr;
}

String FormatEntry(const Entry& entry, const std::vector<Arg>& args) {
  String out;
  for (const Segment& seg : entry.segments) {
    if (!seg.placeholder) {
      out += seg.text;
      continue;
    }
    // This is a linear search where the first match wins, so a duplicate argument name resolves to
    // its earliest occurrence.
    for (const Arg& arg : args) {
      if (arg.name == seg.name) {
        out += arg.text;
        break;
      }
    }
  }
  return out;
}

String TrIn(const Chain& chain, std::string_view key, const std::vector<Arg>& args) {
  const Entry* e = FindEntry(chain, key);
  return e ? FormatEntry(*e, args) : FromAscii(key);
}

String TrCountIn(const Chain& chain, std::string_view baseKey, std::int64_t count) {
  const std::string base(baseKey);
  for (const Catalog* catalog : chain) {
    if (catalog == nullptr) continue;
    // If this catalog has neither base.<category> nor base.other, the search moves on to the next
    // catalog before the bare key is tried anywhere.
    const std::string category = PluralCategory(catalog->pluralRules, count);
    const Entry* e = Lookup(*catalog, base + "." + category);
    if (e == nullptr) e = Lookup(*catalog, base + ".other");
    if (e != nullptr) return FormatWithCount(*e, count);
  }
  // The bare base key is used only when no catalog has any plural form, and it is searched across
  // the whole chain.
  if (const Entry* e = FindEntry(chain, base)) return FormatWithCount(*e, count);
  return FromAscii(baseKey);
}

String Decimal(std::int64_t value) {
  String out = FromAscii(AbsDigits(value));
  if (value < 0) out.insert(out.begin(), static_cast<Char>('-'));
  return out;
}

String FormatNumberIn(const Catalog* current, std::int64_t value) {
  const std::string digits = AbsDigits(value);
  String out;
  if (value < 0) out.push_back(static_cast<Char>('-'));
  // Grouping needs a non-empty separator, a nonzero threshold and at least that many digits. For
  // example, with groupingFrom 5, 1234 stays as it is but 12345 becomes 12<sep>345.
  const bool group = current != nullptr && !current->thousandsSeparator.empty() &&
                     current->groupingFrom > 0 && digits.size() >= current->groupingFrom;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that starts a trailing group of three. For 1234567 (size
    // 7) that is at i=1 and i=4, giving 1<sep>234<sep>567.
    if (group && i > 0 && (digits.size() - i) % 3 == 0) out += current->thousandsSeparator;
    out.push_back(static_cast<Char>(digits[i]));
  }
  return out;
}

String IsolateIn(const Catalog* current, StringView text) {
  if (current == nullptr || !current->rtl) return String(text);
  String out;
  out.reserve(text.size() + 2);
  out.push_back(static_cast<Char>(0x2068));
  out += text;
  out.push_back(static_cast<Char>(0x2069));
  return out;
}

HeadingAndBody SplitHeading(StringView text) {
  static constexpr Char kBlankLine[] = {'\n', '\n'};
  // A text shorter than 2 skips the search. The LF LF pair itself belongs to neither part:
  // "A\n\nB" gives heading "A" and body "B".
  const std::size_t at = text.size() >= 2 ? text.find(StringView(kBlankLine, 2)) : StringView::npos;
  if (at == StringView::npos) return {String(), String(text)};
  return {String(text.substr(0, at)), String(text.substr(at + 2))};
}

String ToCrLf(StringView text) {
  String out;
  // The reserve allows for about one line break per 16 units; more breaks simply grow the string.
  out.reserve(text.size() + text.size() / 16);
  for (Char c : text) {
    if (c == '\n') out.push_back(static_cast<Char>('\r'));
    out.push_back(c);
  }
  return out;
}

}  // namespace i18n

// libFuzzer target: ParseCatalog (both passes) and ValidateHeader on arbitrary bytes, then
// the registry and the lookups over whatever registered. Checks the invariants the registry
// relies on: a full pass that succeeds implies a header pass that succeeds with the same
// header entries; a failed pass keeps no entries and names one of the fixed fault texts.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "i18n/i18n.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameEntry(const i18n::Entry& a, const i18n::Entry& b) {
  if (a.line != b.line || a.segments.size() != b.segments.size()) return false;
  for (std::size_t i = 0; i < a.segments.size(); ++i) {
    const auto &x = a.segments[i], &y = b.segments[i];
    if (x.placeholder != y.placeholder || x.text != y.text || x.name != y.name) return false;
  }
  return true;
}

const std::set<std::string>& Messages() {
  static const std::set<std::string> messages = {
      "invalid UTF-8", "line without '='", "invalid key", "duplicate key", "trailing blank",
      "control character", "incomplete escape sequence", "unknown escape sequence",
      "invalid \\u sequence", "\\u out of range", "lone curly bracket", "repeated parameter",
      "value longer than 8192 characters", "missing header key", "invalid language tag",
      "name empty or longer than 40 characters", "direction must be ltr or rtl",
      "invalid plural rules", "invalid number"};
  return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  i18n::EntryMap header, full;
  i18n::ParseError headerError, fullError;
  const bool headerOk = i18n::ParseCatalog(data, size, true, header, headerError);
  const bool fullOk = i18n::ParseCatalog(data, size, false, full, fullError);

  if (!headerOk) Check(header.empty() && Messages().count(headerError.message) && headerError.line > 0);
  if (!fullOk) Check(full.empty() && Messages().count(fullError.message) && fullError.line > 0);
  if (fullOk) {
    Check(headerOk);
    for (const auto& [key, entry] : header) {
      auto it = full.find(key);
      Check(it != full.end() && SameEntry(entry, it->second));
    }
  }
  for (const auto& [key, entry] : full) {
    const i18n::String plain = i18n::RenderPlain(entry);
    Check(plain.size() <= 8192);
    (void)i18n::SplitHeading(plain);
    (void)i18n::ToCrLf(plain);
  }

  if (headerOk) {
    i18n::Catalog catalog;
    catalog.entries = header;
    i18n::ParseError error;
    if (i18n::ValidateHeader(catalog, error)) {
      Check(catalog.name.size() >= 1 && catalog.name.size() <= 40);
      Check(catalog.groupingFrom <= 64);
      Check(catalog.tag.size() >= 2 && catalog.tag.size() <= 35);
      for (std::int64_t n : {INT64_MIN, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, std::int64_t{12},
                             std::int64_t{1000000}, INT64_MAX}) {
        (void)i18n::PluralCategory(catalog.pluralRules, n);
        (void)i18n::FormatNumberIn(&catalog, n);
      }
    } else {
      Check(Messages().count(error.message) != 0);
    }
  }

  // The registry over this catalog and, as a second language, the same bytes again.
  i18n::Registry registry;
  registry.Init({{130, data, size}, {131, data, size}}, {"zh-Hant-TW", "en"});
  for (int i = 0; i < registry.size(); ++i) {
    registry.SetLanguage(registry[i].tag);
    if (registry.CurrentIndex() < 0) continue;
    Check(registry.IsLoaded(registry.CurrentIndex()));
    Check(fullOk);  // only a catalog whose full pass succeeds can ever become current
    const i18n::Chain chain = registry.FallbackChain(registry.CurrentIndex());
    int looked = 0;
    for (const auto& [key, entry] : full) {
      if (++looked > 24) break;
      (void)i18n::TrIn(chain, key, {{"n", i18n::FromAscii("7")}});
      (void)i18n::TrCountIn(chain, key, 21);
    }
    (void)i18n::IsolateIn(&registry[registry.CurrentIndex()], i18n::FromAscii("x"));
  }

  // The raw bytes as plural rules.
  std::vector<i18n::PluralRule> rules;
  if (i18n::ParsePluralRules(std::string_view(reinterpret_cast<const char*>(data), size), rules))
    (void)i18n::PluralCategory(rules, 11);
  return 0;
}

/*
 * Parses a UTF-8 catalog of key = value lines into entries and checks its header. ParseCatalog
 * drives ParseLines, which splits lines, decodes each, validates the key with IsValidKey and turns
 * the value into literal and placeholder segments with ParseValue. The first fault stops parsing
 * with a line number, a key and a message, and the entries are then cleared. ValidateHeader reads
 * the required katalog.* entries, rendered back to plain text, and fills the catalog's header
 * fields only once all of them have passed.
 */
#include "i18n/catalog.h"

#include <string_view>

namespace i18n {
namespace {

constexpr std::size_t kMaxValueLength = 8192;
constexpr std::size_t kMaxKeyLength = 64;

bool IsBlank(unsigned c) { return c == ' ' || c == '\t'; }
bool IsLower(unsigned c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(unsigned c) { return IsLower(c) || (c >= 'A' && c <= 'Z'); }
bool IsHex(unsigned c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Callers check IsHex first; any other character would fall into the last branch.
unsigned HexValue(unsigned c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
// Covers the C0 controls, DEL and the C1 range; tab and LF are controls too, so a value may
// contain neither raw.
bool IsControl(unsigned c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// A name: non-empty, a..z first, then a..z, 0..9 or "_".
bool IsName(StringView s) {
  if (s.empty() || !IsLower(s[0])) return false;
  for (Char c : s.substr(1))
    if (!IsLower(c) && !IsDigit(c) && c != '_') return false;
  return true;
}

// Key rule of step 7 (the key is already known to be ASCII).
bool IsValidKey(StringView key) {
  // Parts are names separated by dots and there must be at least two: "menu.open" passes, "menu"
  // fails, and "menu..open" fails on its empty middle part.
  if (key.empty() || key.size() > kMaxKeyLength) return false;
  std::size_t parts = 0, start = 0;
  for (;;) {
    std::size_t dot = key.find(static_cast<Char>('.'), start);
    StringView part = key.substr(start, dot == StringView::npos ? StringView::npos : dot - start);
    if (!IsName(part)) return false;
    ++parts;
    if (dot == StringView::npos) break;
    start = dot + 1;
  }
  return parts >= 2;
}

void AppendLiteral(std::vector<Segment>& segments, Char c) {
  // Consecutive literal characters share one segment; a placeholder ends it, so "a{x}b" gives the
  // segments "a", {x}, "b".
  if (segments.empty() || segments.back().placeholder) segments.push_back(Segment{});
  segments.back().text.push_back(c);
}

// Value syntax over the UTF-16 value (leading blanks already skipped).
const char* ParseValue(StringView v, std::vector<Segment>& segments) {
  segments.clear();
  // An empty value is valid and yields no segments.
  if (v.empty()) return nullptr;
  // Leading blanks were skipped by the caller, and a trailing blank is rejected rather than kept.
  if (IsBlank(v.back())) return "trailing blank";
  std::vector<std::string> names;
  std::size_t length = 0;
  for (std::size_t i = 0; i < v.size();) {
    const unsigned c = v[i];
    // The raw check comes first, so a literal control character is rejected even right after a
    // backslash.
    if (IsControl(c)) return "control character";
    if (c == '\\') {
      if (i + 1 == v.size()) return "incomplete escape sequence";
      const unsigned e = v[i + 1];
      if (e == 'n') {
        AppendLiteral(segments, static_cast<Char>('\n'));
      } else if (e == '\\' || e == '{' || e == '}') {
        AppendLiteral(segments, static_cast<Char>(e));
      } else if (e == 'u') {
        if (v.size() - (i + 2) < 4) return "invalid \\u sequence";
        unsigned code = 0;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
          if (!IsHex(v[k])) return "invalid \\u sequence";
          code = code * 16 + HexValue(v[k]);
        }
        // Code points below 0x20 and lone surrogate halves are refused; each escape adds one to
        // the counted length.
        if (code < 0x20 || (code >= 0xD800 && code <= 0xDFFF)) return "\\u out of range";
        if (code >= 0x7F && code <= 0x9F) return "control character";
        AppendLiteral(segments, static_cast<Char>(code));
        i += 6;
        ++length;
        continue;
      } else {
        return "unknown escape sequence";
      }
      i += 2;
      ++length;
      continue;
    }
    if (c == '{') {
      // The nearest "}" closes the placeholder, and the text between must be a name, so "{}" or
      // "{A}" count as a lone curly bracket.
      const std::size_t close = v.find(static_cast<Char>('}'), i + 1);
      if (close == StringView::npos) return "lone curly bracket";
      const StringView name = v.substr(i + 1, close - i - 1);
      if (!IsName(name)) return "lone curly bracket";
      std::string ascii(name.begin(), name.end());
      for (const std::string& n : names)
        if (n == ascii) return "repeated parameter";
      names.push_back(ascii);
      Segment seg;
      seg.placeholder = true;
      seg.name = std::move(ascii);
      segments.push_back(std::move(seg));
      // A placeholder counts as its written form: "ab{n}" has length 2 + 3 = 5.
      length += name.size() + 2;
      i = close + 1;
      continue;
    }
    if (c == '}') return "lone curly bracket";
    AppendLiteral(segments, static_cast<Char>(c));
    ++length;
    ++i;
  }
  // The limit applies to the counted characters, with escapes counted as one, not to the raw
  // UTF-16 length.
  if (length > kMaxValueLength) return "value longer than 8192 characters";
  return nullptr;
}

bool Fail(ParseError& error, std::uint32_t line, std::string key, const char* message) {
  error.line = line;
  error.key = std::move(key);
  error.message = message;
  return false;
}

bool ParseLines(const unsigned char* p, std::size_t size, bool headerOnly, EntryMap& entries,
                ParseError& error) {
  // A leading UTF-8 byte order mark is dropped; line numbers still start at 1 on the first line
  // after it.
  if (size > 2 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    p += 3;
    size -= 3;
  }
  static constexpr char kHeaderPrefix[] = "katalog.";
  std::uint32_t lineNo = 0;
  std::size_t pos = 0;
  String line;
  while (pos < size) {
    ++lineNo;
    std::size_t end = pos;
    while (end < size && p[end] != '\n') ++end;
    const std::size_t next = end < size ? end + 1 : size;
    std::size_t len = end - pos;
    // CRLF endings lose their CR, as does a final line ending in CR with no LF after it.
    if (len > 0 && p[pos + len - 1] == '\r') --len;  // before the LF or at the buffer's end
    const unsigned char* s = p + pos;
    pos = next;

    if (headerOnly) {
      std::size_t b = 0;
      while (b < len && IsBlank(s[b])) ++b;
      // In header-only mode, lines not beginning with "katalog." (after blanks) are skipped before
      // decoding, so faults elsewhere in the file go unreported.
      if (len - b < 8 || std::string_view(reinterpret_cast<const char*>(s + b), 8) != kHeaderPrefix)
        continue;
    }
    line.clear();
    if (!DecodeUtf8(s, len, line)) return Fail(error, lineNo, {}, "invalid UTF-8");

    std::size_t b = 0;
    while (b < line.size() && IsBlank(line[b])) ++b;
    // Blank lines and lines whose first non-blank is "#" are comments.
    if (b == line.size() || line[b] == '#') continue;

    // The first "=" splits the line, so a value may itself contain "=".
    const std::size_t eq = line.find(static_cast<Char>('='));
    if (eq == String::npos) return Fail(error, lineNo, {}, "line without '='");

    std::size_t ks = 0, ke = eq;
    while (ks < ke && IsBlank(line[ks])) ++ks;
    while (ke > ks && IsBlank(line[ke - 1])) --ke;
    const StringView key(line.data() + ks, ke - ks);
    bool ascii = true;
    for (Char c : key)
      if (static_cast<std::uint32_t>(c) > 0x7F) ascii = false;
    // Non-ASCII keys are rejected before the byte-wise copy below, which would otherwise cut each
    // character to a char.
    if (!ascii) return Fail(error, lineNo, ToUtf8(key), "invalid key");
    std::string keyText(key.begin(), key.end());
    if (!IsValidKey(key)) return Fail(error, lineNo, std::move(keyText), "invalid key");
    // A second line with the same key fails with that line's number.
    if (entries.count(keyText) != 0) return Fail(error, lineNo, std::move(keyText), "duplicate key");

    std::size_t vs = eq + 1;
    while (vs < line.size() && IsBlank(line[vs])) ++vs;
    Entry entry;
    entry.line = lineNo;
    if (const char* fault = ParseValue(StringView(line).substr(vs), entry.segments))
      return Fail(error, lineNo, std::move(keyText), fault);
    entries.emplace(std::move(keyText), std::move(entry));
  }
  return true;
}

}  // namespace

bool ParseCatalog(const void* bytes, std::size_t size, bool headerOnly, EntryMap& entries,
                  ParseError& error) {
  entries.clear();
  error = ParseError{};
  // Empty input is valid and gives no entries.
  if (size == 0) return true;
  if (ParseLines(static_cast<const unsigned char*>(bytes), size, headerOnly, entries, error))
    return true;
  // A failed parse leaves no partial entries behind.
  entries.clear();
  return false;
}

String RenderPlain(const Entry& entry) {
  String out;
  for (const Segment& seg : entry.segments) {
    if (seg.placeholder) {
      out.push_back(static_cast<Char>('{'));
      // A placeholder is written back as "{name}", while escapes stay decoded, so "\{x\}" and
      // "{x}" render alike.
      for (char c : seg.name) out.push_back(static_cast<Char>(c));
      out.push_back(static_cast<Char>('}'));
    } else {
      out += seg.text;
    }
  }
  return out;
}

bool IsValidLanguageTag(StringView tag) {
  // Subtags are split on "-", each of 1 to 8 characters. The first is 2 or 3 letters and later
  // ones letters or digits, so "en-US" and "zh-Hant-TW" pass while "e", "1en" and "en--US" fail.
  if (tag.size() < 2 || tag.size() > 35) return false;
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    std::size_t dash = tag.find(static_cast<Char>('-'), start);
    const StringView sub = tag.substr(start, dash == StringView::npos ? StringView::npos : dash - start);
    if (sub.empty() || sub.size() > 8) return false;
    for (Char c : sub) {
      if (first ? !IsAsciiLetter(c) : !(IsAsciiLetter(c) || IsDigit(c))) return false;
    }
    if (first && (sub.size() < 2 || sub.size() > 3)) return false;
    first = false;
    if (dash == StringView::npos) return true;
    start = dash + 1;
  }
}

bool ValidateHeader(Catalog& catalog, ParseError& error) {
  error = ParseError{};
  static const char* const kRequired[] = {"katalog.znacka",       "katalog.nazev",
                                          "katalog.smer",         "katalog.mnozna_cisla",
                                          "katalog.oddelovac_tisicu", "katalog.skupiny_od"};
  for (const char* key : kRequired)
    if (catalog.entries.count(key) == 0) return Fail(error, 0, key, "missing header key");

  auto value = [&](const char* key) { return RenderPlain(catalog.entries.at(key)); };
  auto line = [&](const char* key) { return catalog.entries.at(key).line; };

  const String tag = value("katalog.znacka");
  if (!IsValidLanguageTag(tag))
    return Fail(error, line("katalog.znacka"), "katalog.znacka", "invalid language tag");

  std::vector<std::string> aliases;
  if (catalog.entries.count("katalog.dalsi_znacky") != 0) {
    const String list = value("katalog.dalsi_znacky");
    std::size_t start = 0;
    // Pieces are split on single spaces, and empty pieces from doubled or edge spaces are skipped;
    // "de  de-AT " yields "de" and "de-AT".
    while (start <= list.size()) {
      std::size_t space = list.find(static_cast<Char>(' '), start);
      if (space == String::npos) space = list.size();
      const StringView piece = StringView(list).substr(start, space - start);
      start = space + 1;
      if (piece.empty()) continue;
      if (!IsValidLanguageTag(piece))
        return Fail(error, line("katalog.dalsi_znacky"), "katalog.dalsi_znacky",
                    "invalid language tag");
      aliases.emplace_back(piece.begin(), piece.end());
    }
  }

  String name = value("katalog.nazev");
  // The limit counts UTF-16 units of the rendered name: 1 to 40.
  if (name.empty() || name.size() > 40)
    return Fail(error, line("katalog.nazev"), "katalog.nazev",
                "name empty or longer than 40 characters");

  const String direction = value("katalog.smer");
  const bool rtl = direction == FromAscii("rtl");
  // Only the exact lowercase values "ltr" and "rtl" are accepted.
  if (!rtl && direction != FromAscii("ltr"))
    return Fail(error, line("katalog.smer"), "katalog.smer", "direction must be ltr or rtl");

  std::vector<PluralRule> rules;
  if (!ParsePluralRules(ToUtf8(value("katalog.mnozna_cisla")), rules))
    return Fail(error, line("katalog.mnozna_cisla"), "katalog.mnozna_cisla", "invalid plural rules");

  String separator = value("katalog.oddelovac_tisicu");

  const String grouping = value("katalog.skupiny_od");
  std::uint64_t groupingValue = 0;
  // At most 19 digits keeps the decimal accumulation within std::uint64_t; an empty value fails.
  bool groupingOk = !grouping.empty() && grouping.size() <= 19;
  for (Char c : grouping) {
    if (!IsDigit(c)) {
      groupingOk = false;
      break;
    }
    groupingValue = groupingValue * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The accepted range is 0 to 64; "65" or "1a" fails as an invalid number.
  if (!groupingOk || groupingValue > 64)
    return Fail(error, line("katalog.skupiny_od"), "katalog.skupiny_od", "invalid number");

  String font;
  if (catalog.entries.count("katalog.pismo") != 0) font = value("katalog.pismo");

  // Nothing is assigned until every check has passed, so a failed validation leaves the catalog's
  // header fields as they were.
  catalog.tag.assign(tag.begin(), tag.end());
  catalog.aliases = std::move(aliases);
  catalog.name = std::move(name);
  catalog.rtl = rtl;
  catalog.pluralRules = std::move(rules);
  catalog.thousandsSeparator = std::move(separator);
  catalog.groupingFrom = static_cast<unsigned>(groupingValue);
  catalog.uiFontFace = std::move(font);
  return true;
}

}  // namespace i18n

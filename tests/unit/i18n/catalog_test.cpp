// File grammar, value syntax, faults with their lines, header checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "i18n/catalog.h"
#include "i18n_test_util.h"

namespace {

using i18ntest::S;
using i18ntest::U;

// One input that must fail, with the message, line and key the error must carry. The key stays ""
// when the fault is not tied to a key, as in every invalid UTF-8 case below. `headerOnly` sends
// the text through the header pass instead of the full pass.
struct Fault {
  const char* name;
  std::string text;
  std::uint32_t line;
  std::string key;
  std::string message;
  bool headerOnly = false;
};

// The cases sit in groups (grammar, value syntax, UTF-8, line counting, header pass). Each
// expected line counts every physical line, including blank and comment lines.
std::vector<Fault> FaultCases() {
  // "a." plus 62 letters makes 64 characters, the longest key that parses (see the last accepted
  // case). The 65-character case below adds one "c" to it.
  const std::string k64 = "a." + std::string(62, 'b');
  return {
      // grammar
      {"no equals sign", "a.b=x\nplain words\n", 2, "", "line without '='"},
      {"one-part key", "a=x", 1, "a", "invalid key"},
      {"capital letter", "a.B=x", 1, "a.B", "invalid key"},
      {"leading dot", ".a.b=x", 1, ".a.b", "invalid key"},
      {"trailing dot", "a.b.=x", 1, "a.b.", "invalid key"},
      {"doubled dot", "a..b=x", 1, "a..b", "invalid key"},
      {"part starts with digit", "a.1b=x", 1, "a.1b", "invalid key"},
      {"hyphen in key", "a.b-c=x", 1, "a.b-c", "invalid key"},
      {"blank inside key", "a. b=x", 1, "a. b", "invalid key"},
      {"non-ASCII key", "a.\xC4\x8D=x", 1, "a.\xC4\x8D", "invalid key"},
      {"empty key", "=x", 1, "", "invalid key"},
      {"65-character key", k64 + "c=x", 1, k64 + "c", "invalid key"},
      {"duplicate key", "a.b=x\n# c\na.b=y\n", 3, "a.b", "duplicate key"},
      {"duplicate after trimming", "a.b=x\n  a.b\t= y\n", 2, "a.b", "duplicate key"},
      // value syntax
      {"trailing space", "a.b=x ", 1, "a.b", "trailing blank"},
      {"trailing tab", "a.b=x\t", 1, "a.b", "trailing blank"},
      {"tab inside value", "a.b=x\ty", 1, "a.b", "control character"},
      {"C1 control", "a.b=x\xC2\x85y", 1, "a.b", "control character"},
      {"DEL", "a.b=x\x7Fy", 1, "a.b", "control character"},
      {"CR inside a line", "a.b=x\ry\n", 1, "a.b", "control character"},
      {"second CR before LF", "a.b=x\r\r\n", 1, "a.b", "control character"},
      {"backslash at end", "a.b=x\\", 1, "a.b", "incomplete escape sequence"},
      {"\\t", "a.b=\\t", 1, "a.b", "unknown escape sequence"},
      {"\\U", "a.b=\\U0041", 1, "a.b", "unknown escape sequence"},
      {"\\u too short", "a.b=\\u12", 1, "a.b", "invalid \\u sequence"},
      {"\\u at end", "a.b=x\\u", 1, "a.b", "invalid \\u sequence"},
      {"\\u non-hex", "a.b=\\u12G4", 1, "a.b", "invalid \\u sequence"},
      {"\\u0009", "a.b=\\u0009", 1, "a.b", "\\u out of range"},
      {"\\u001F", "a.b=\\u001F", 1, "a.b", "\\u out of range"},
      {"\\uD83D", "a.b=\\uD83D", 1, "a.b", "\\u out of range"},
      {"\\uDFFF", "a.b=\\uDFFF", 1, "a.b", "\\u out of range"},
      {"\\u0085", "a.b=\\u0085", 1, "a.b", "control character"},
      {"\\u007F", "a.b=\\u007f", 1, "a.b", "control character"},
      {"unclosed placeholder", "a.b=x {n", 1, "a.b", "lone curly bracket"},
      {"empty placeholder", "a.b=x {}", 1, "a.b", "lone curly bracket"},
      {"capital in placeholder", "a.b={Name}", 1, "a.b", "lone curly bracket"},
      {"blank in placeholder", "a.b={a b}", 1, "a.b", "lone curly bracket"},
      {"hyphen in placeholder", "a.b={a-b}", 1, "a.b", "lone curly bracket"},
      {"digit first in placeholder", "a.b={1a}", 1, "a.b", "lone curly bracket"},
      {"closing brace alone", "a.b=x } y", 1, "a.b", "lone curly bracket"},
      {"escaped close in placeholder", "a.b={a\\}", 1, "a.b", "lone curly bracket"},
      {"repeated placeholder", "a.b={n} and {n}", 1, "a.b", "repeated parameter"},
      {"8193 characters", "a.b=" + std::string(8193, 'x'), 1, "a.b",
       "value longer than 8192 characters"},
      {"8190 + placeholder", "a.b=" + std::string(8190, 'x') + "{n}", 1, "a.b",
       "value longer than 8192 characters"},
      // UTF-8
      {"lone continuation", "a.b=\x80", 1, "", "invalid UTF-8"},
      {"C0 lead", "a.b=\xC0\x80", 1, "", "invalid UTF-8"},
      {"overlong 3-byte", "a.b=\xE0\x80\x80", 1, "", "invalid UTF-8"},
      {"overlong 4-byte", "a.b=\xF0\x80\x80\x80", 1, "", "invalid UTF-8"},
      {"encoded surrogate", "a.b=\xED\xA0\x80", 1, "", "invalid UTF-8"},
      {"above 10FFFF", "a.b=\xF4\x90\x80\x80", 1, "", "invalid UTF-8"},
      {"F5 lead", "a.b=\xF5\x80\x80\x80", 1, "", "invalid UTF-8"},
      {"truncated sequence", "a.b=\xE2\x82", 1, "", "invalid UTF-8"},
      {"bad continuation", "a.b=\xE2\x28\xA1", 1, "", "invalid UTF-8"},
      {"invalid byte in a comment", "a.b=x\n# \xFF\n", 2, "", "invalid UTF-8"},
      {"two-byte BOM prefix is not skipped", "\xEF\xBB", 1, "", "invalid UTF-8"},
      // line numbers count every physical line
      {"after blank and comment lines", "\n\n# c\n \t \na.b=x\r\n\r\n bad", 7, "", "line without '='"},
      {"CRLF lines", "a.b=x\r\nc.d=y\r\nc.d=z\r\n", 3, "c.d", "duplicate key"},
      {"after a BOM", "\xEF\xBB\xBF" "a.b=x\na.b=y", 2, "a.b", "duplicate key"},
      // header pass looks only at katalog. lines, but those it checks fully
      {"header pass: bad header value", "x.y=fine\n  katalog.smer=ltr \n", 2, "katalog.smer",
       "trailing blank", true},
      {"header pass: bad header key", "katalog.Znacka=en\n", 1, "katalog.Znacka", "invalid key", true},
      {"header pass: header duplicate", "katalog.a=1\nkatalog.a=2\n", 2, "katalog.a", "duplicate key", true},
      {"header pass: header without =", "x\n\tkatalog.nothing\n", 2, "", "line without '='", true},
  };
}

// Runs each fault through ParseCatalog and checks the returned flag and all three error fields.
TEST(ParseCatalog, FaultsCarryMessageLineAndKey) {
  for (const Fault& f : FaultCases()) {
    i18n::EntryMap entries;
    // Seeds the map with an entry the text never defines, so the final check proves that a failed
    // parse leaves the map empty rather than holding older or partial entries.
    entries["stale.entry"] = i18n::Entry{};
    i18n::ParseError error;
    // The third argument picks the pass: true reads only header lines, false reads the whole file.
    const bool ok = i18n::ParseCatalog(f.text.data(), f.text.size(), f.headerOnly, entries, error);
    EXPECT_FALSE(ok) << f.name;
    EXPECT_EQ(error.message, f.message) << f.name;
    EXPECT_EQ(error.line, f.line) << f.name;
    EXPECT_EQ(error.key, f.key) << f.name;
    EXPECT_TRUE(entries.empty()) << f.name << ": a failed parse keeps nothing";
  }
}

// "T(text)" for literal segments, "P(name)" for placeholders.
std::string Describe(const i18n::Entry& e) {
  // Builds a compact form that one string comparison can check, e.g. "Ln {r}, Col {s}" gives "T(Ln
  // )P(r)T(, Col )P(s)".
  std::string out;
  for (const i18n::Segment& s : e.segments)
    out += s.placeholder ? "P(" + s.name + ")" : "T(" + S(s.text) + ")";
  return out;
}

// A single-line text that must parse to exactly one entry under `key`, whose segments Describe to
// `segments`.
struct Accepted {
  std::string line;
  std::string key;
  std::string segments;
};

// Blanks around the key and before the value are trimmed, and a value of blanks alone is empty,
// while a blank after text fails as a trailing blank. The last three cases are length bounds: 8192
// characters pass and 8193 fail. The value is counted as written, so 8189 letters plus "{n}" make
// 8192 and pass, while 8190 plus "{n}" fail.
const Accepted kAccepted[] = {
    {"a.b=x", "a.b", "T(x)"},
    {"  a.b \t=  x", "a.b", "T(x)"},
    {"a.b=", "a.b", ""},
    {"a.b= \t ", "a.b", ""},
    {"katalog.mnozna_cisla=one: i = 1 and v = 0", "katalog.mnozna_cisla", "T(one: i = 1 and v = 0)"},
    {"a.b=x\\ny", "a.b", "T(x\ny)"},
    {"a.b=1\\u00A0000", "a.b", "T(1\xC2\xA0" "000)"},
    {"a.b=\\u00a0", "a.b", "T(\xC2\xA0)"},
    {"a.b=\\u0020x", "a.b", "T( x)"},
    {"a.b=\\u007E\\u00A0\\uD7FF\\uE000\\uFFFF", "a.b",
     "T(~\xC2\xA0\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF)"},
    {"a.b=\\{n\\}", "a.b", "T({n})"},
    {"a.b=C:\\\\x", "a.b", "T(C:\\x)"},
    {"a.b=Save && &Quit", "a.b", "T(Save && &Quit)"},
    {"a.b=\xF0\x9F\x98\x80", "a.b", "T(\xF0\x9F\x98\x80)"},
    {"a.b=x\xEF\xBB\xBFy", "a.b", "T(x\xEF\xBB\xBFy)"},
    {"lista.poloha=Ln {r}, Col {s}", "lista.poloha", "T(Ln )P(r)T(, Col )P(s)"},
    {"a.b={a}{b_2}", "a.b", "P(a)P(b_2)"},
    {"a.b=x = y == z", "a.b", "T(x = y == z)"},
    {"a.b_c9.d=x", "a.b_c9.d", "T(x)"},
    {"a.b=" + std::string(8192, 'x'), "a.b", "T(" + std::string(8192, 'x') + ")"},
    {"a.b=" + std::string(8189, 'x') + "{n}", "a.b", "T(" + std::string(8189, 'x') + ")P(n)"},
    {"a." + std::string(62, 'b') + "=x", "a." + std::string(62, 'b'), "T(x)"},
};

TEST(ParseCatalog, ValuesBecomeSegments) {
  for (const Accepted& a : kAccepted) {
    i18n::EntryMap entries;
    i18n::ParseError error;
    // Failure messages cut the text at 60 characters because some cases hold over 8000 of them.
    ASSERT_TRUE(i18n::ParseCatalog(a.line.data(), a.line.size(), false, entries, error))
        << a.line.substr(0, 60) << ": " << error.message;
    ASSERT_EQ(entries.size(), 1u) << a.line.substr(0, 60);
    ASSERT_EQ(entries.count(a.key), 1u) << a.line.substr(0, 60);
    EXPECT_EQ(Describe(entries.at(a.key)), a.segments) << a.line.substr(0, 60);
    EXPECT_EQ(entries.at(a.key).line, 1u);
  }
}

// Values are stored as UTF-16 units. For U+1F600, 0x1F600 - 0x10000 = 0xF600. The high unit is
// 0xD800 + (0xF600 >> 10) = 0xD83D and the low unit is 0xDC00 + (0xF600 & 0x3FF) = 0xDE00.
TEST(ParseCatalog, NonBmpCharacterIsASurrogatePair) {
  const std::string text = "a.b=\xF0\x9F\x98\x80";
  i18n::EntryMap entries;
  i18n::ParseError error;
  ASSERT_TRUE(i18n::ParseCatalog(text.data(), text.size(), false, entries, error));
  const i18n::String& t = entries.at("a.b").segments.at(0).text;
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(static_cast<unsigned>(t[0]), 0xD83Du);
  EXPECT_EQ(static_cast<unsigned>(t[1]), 0xDE00u);
}

// One string per map with key, line and segments for each entry. It follows the map's iteration
// order, which the expected strings show to be key order, not line order.
std::string Dump(const i18n::EntryMap& entries) {
  std::string out;
  for (const auto& [key, e] : entries) out += key + "@" + std::to_string(e.line) + "=" + Describe(e) + ";";
  return out;
}

// Every line-ending and BOM variant must give the same keys, lines and segments as the plain LF
// text.
TEST(ParseCatalog, CrLfAndBomParseLikeLf) {
  const std::string lf = "katalog.znacka=en\n# note\n\nokno.titulek={nazev} \xE2\x80\x93 Q\nx.y=a\\nb";
  std::string crlf;
  // Turns each LF into CRLF and leaves other bytes alone. The "\n" escape in x.y is a backslash
  // and an "n", so it is not touched.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The variants are CRLF, CRLF with a final lone CR, an extra final LF, BOM plus LF, and BOM plus
  // CRLF with an extra empty line. A lone CR at the very end is accepted, while "\r\r\n" inside
  // the text fails.
  const std::string variants[] = {lf, crlf, crlf + "\r", lf + "\n", "\xEF\xBB\xBF" + lf,
                                  "\xEF\xBB\xBF" + crlf + "\r\n"};
  i18n::EntryMap want;
  i18n::ParseError error;
  ASSERT_TRUE(i18n::ParseCatalog(lf.data(), lf.size(), false, want, error));
  EXPECT_EQ(Dump(want), "katalog.znacka@1=T(en);okno.titulek@4=P(nazev)T( \xE2\x80\x93 Q);x.y@5=T(a\nb);");
  for (const std::string& v : variants) {
    i18n::EntryMap got;
    ASSERT_TRUE(i18n::ParseCatalog(v.data(), v.size(), false, got, error)) << error.message;
    EXPECT_EQ(Dump(got), Dump(want));
  }
}

// An empty buffer parses successfully and still clears what the map held before. A null pointer
// with size 0 and a buffer holding only a BOM count as empty too.
TEST(ParseCatalog, EmptyBufferIsAnEmptyCatalog) {
  i18n::EntryMap entries;
  entries["x.y"] = i18n::Entry{};
  i18n::ParseError error;
  EXPECT_TRUE(i18n::ParseCatalog("", 0, false, entries, error));
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(i18n::ParseCatalog(nullptr, 0, true, entries, error));
  EXPECT_TRUE(i18n::ParseCatalog("\xEF\xBB\xBF", 3, false, entries, error));
  EXPECT_TRUE(entries.empty());
}

// In the header pass only lines whose trimmed key starts with "katalog." are read. A missing '=',
// bad UTF-8 and duplicates on other lines go unnoticed. "katalogx.z" and a bare "katalog" are not
// header keys.
TEST(ParseCatalog, HeaderPassSkipsOtherLinesUnread) {
  const std::string text =
      "katalog.znacka=en\n"
      "broken line without equals\n"
      "x.y=\xFF\xFE invalid UTF-8\n"
      "  \tkatalog.nazev=English\n"
      "x.y=duplicate\n"
      "katalogx.z=not a header key\n"
      "katalog=also not\n";
  i18n::EntryMap entries;
  i18n::ParseError error;
  ASSERT_TRUE(i18n::ParseCatalog(text.data(), text.size(), true, entries, error)) << error.message;
  EXPECT_EQ(Dump(entries), "katalog.nazev@4=T(English);katalog.znacka@1=T(en);");
  EXPECT_FALSE(i18n::ParseCatalog(text.data(), text.size(), false, entries, error));
  EXPECT_EQ(error.line, 2u);
  EXPECT_EQ(error.message, "line without '='");
  EXPECT_TRUE(entries.empty());
}

TEST(RenderPlain, WritesPlaceholdersBack) {
  const std::string text = "a.b=\\{x\\} {nazev}\\u00A0{n}\\n";
  i18n::EntryMap entries;
  i18n::ParseError error;
  ASSERT_TRUE(i18n::ParseCatalog(text.data(), text.size(), false, entries, error));
  EXPECT_EQ(S(i18n::RenderPlain(entries.at("a.b"))), "{x} {nazev}\xC2\xA0{n}\n");
  EXPECT_EQ(S(i18n::RenderPlain(i18n::Entry{})), "");
}

// ---- ValidateHeader ----

const char* const kGoodHeader[][2] = {
    {"katalog.znacka", "zh-Hans"},
    {"katalog.dalsi_znacky", "zh-CN zh-SG"},
    {"katalog.nazev", "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87"},
    {"katalog.smer", "ltr"},
    {"katalog.mnozna_cisla", ""},
    {"katalog.oddelovac_tisicu", ","},
    {"katalog.skupiny_od", "4"},
    {"katalog.pismo", "Microsoft YaHei UI"},
};

// A header with some keys replaced (value nullptr: the line is left out).
std::string HeaderWith(const std::vector<std::pair<std::string, const char*>>& changes) {
  std::string text = "x.first=before the header\n";
  for (const auto& kv : kGoodHeader) {
    const char* value = kv[1];
    // If a key appears more than once in `changes`, the last value wins.
    for (const auto& [key, v] : changes)
      if (key == kv[0]) value = v;
    // A dropped line moves every later header line up by one.
    if (value != nullptr) text += std::string(kv[0]) + "=" + value + "\n";
  }
  return text;
}

// One header change that ValidateHeader must reject. `line` is 0 when the key is missing, since no
// line exists to point at.
struct HeaderFault {
  std::vector<std::pair<std::string, const char*>> changes;
  std::uint32_t line;
  std::string key;
  std::string message;
};

std::vector<HeaderFault> HeaderFaults() {
  // 3 + 8 + 1 + 8 + 1 + 8 + 1 + 6 = 36 characters, one more than the accepted tag length as shown
  // by this fault.
  const std::string tag36 = "en-" + std::string(8, 'a') + "-" + std::string(8, 'b') + "-" +
                            std::string(8, 'c') + "-" + std::string(6, 'd');  // 36 characters
  // The changes hold raw `const char*`, so the tag is copied into a static string whose c_str()
  // stays valid after this function returns. name41 is static for the same reason.
  static std::string tag36s = tag36;
  static const std::string name41(41, 'n');
  return {
      {{{"katalog.znacka", nullptr}}, 0, "katalog.znacka", "missing header key"},
      {{{"katalog.skupiny_od", nullptr}, {"katalog.nazev", nullptr}}, 0, "katalog.nazev", "missing header key"},
      {{{"katalog.smer", nullptr}}, 0, "katalog.smer", "missing header key"},
      {{{"katalog.mnozna_cisla", nullptr}}, 0, "katalog.mnozna_cisla", "missing header key"},
      {{{"katalog.oddelovac_tisicu", nullptr}}, 0, "katalog.oddelovac_tisicu", "missing header key"},
      {{{"katalog.skupiny_od", nullptr}}, 0, "katalog.skupiny_od", "missing header key"},
      {{{"katalog.znacka", "e"}}, 2, "katalog.znacka", "invalid language tag"},
      {{{"katalog.znacka", "english"}}, 2, "katalog.znacka", "invalid language tag"},
      {{{"katalog.znacka", "e1"}}, 2, "katalog.znacka", "invalid language tag"},
      {{{"katalog.znacka", "en-"}}, 2, "katalog.znacka", "invalid language tag"},
      {{{"katalog.znacka", "en--US"}}, 2, "katalog.znacka", "invalid language tag"},
      {{{"katalog.znacka", "en_US"}}, 2, "katalog.znacka", "invalid language tag"},
      {{{"katalog.znacka", "en-abcdefghi"}}, 2, "katalog.znacka", "invalid language tag"},
      {{{"katalog.znacka", "\\u00E9n"}}, 2, "katalog.znacka", "invalid language tag"},
      {{{"katalog.znacka", "{en}"}}, 2, "katalog.znacka", "invalid language tag"},
      {{{"katalog.znacka", tag36s.c_str()}}, 2, "katalog.znacka", "invalid language tag"},
      {{{"katalog.dalsi_znacky", "zh-CN zh_SG"}}, 3, "katalog.dalsi_znacky", "invalid language tag"},
      {{{"katalog.dalsi_znacky", "zh-CN\\u00A0zh-SG"}}, 3, "katalog.dalsi_znacky", "invalid language tag"},
      {{{"katalog.nazev", ""}}, 4, "katalog.nazev", "name empty or longer than 40 characters"},
      {{{"katalog.nazev", name41.c_str()}}, 4, "katalog.nazev", "name empty or longer than 40 characters"},
      {{{"katalog.smer", "LTR"}}, 5, "katalog.smer", "direction must be ltr or rtl"},
      {{{"katalog.smer", ""}}, 5, "katalog.smer", "direction must be ltr or rtl"},
      {{{"katalog.mnozna_cisla", "other: n = 1"}}, 6, "katalog.mnozna_cisla", "invalid plural rules"},
      {{{"katalog.mnozna_cisla", "one: n = {x}"}}, 6, "katalog.mnozna_cisla", "invalid plural rules"},
      {{{"katalog.skupiny_od", ""}}, 8, "katalog.skupiny_od", "invalid number"},
      {{{"katalog.skupiny_od", "65"}}, 8, "katalog.skupiny_od", "invalid number"},
      {{{"katalog.skupiny_od", "-1"}}, 8, "katalog.skupiny_od", "invalid number"},
      {{{"katalog.skupiny_od", "4a"}}, 8, "katalog.skupiny_od", "invalid number"},
      {{{"katalog.skupiny_od", "00000000000000000004"}}, 8, "katalog.skupiny_od", "invalid number"},
      {{{"katalog.skupiny_od", "\\u0664"}}, 8, "katalog.skupiny_od", "invalid number"},
      // checks run in the order of the table: the earliest key wins
      {{{"katalog.smer", "up"}, {"katalog.znacka", "x"}}, 2, "katalog.znacka", "invalid language tag"},
      {{{"katalog.skupiny_od", "x"}, {"katalog.nazev", ""}}, 4, "katalog.nazev",
       "name empty or longer than 40 characters"},
  };
}

// The full pass must accept each text first, so only ValidateHeader produces the expected fault.
TEST(ValidateHeader, FaultsInTableOrder) {
  for (const HeaderFault& f : HeaderFaults()) {
    const std::string text = HeaderWith(f.changes);
    i18n::Catalog c;
    i18n::ParseError error;
    ASSERT_TRUE(i18n::ParseCatalog(text.data(), text.size(), false, c.entries, error)) << text;
    EXPECT_FALSE(i18n::ValidateHeader(c, error)) << text;
    EXPECT_EQ(error.message, f.message) << text;
    EXPECT_EQ(error.key, f.key) << text;
    EXPECT_EQ(error.line, f.line) << text;
  }
}

// Validation works on entries from the header pass alone. An empty katalog.mnozna_cisla gives no
// plural rules.
TEST(ValidateHeader, FillsTheHeaderFields) {
  const std::string text = HeaderWith({});
  i18n::Catalog c;
  i18n::ParseError error;
  ASSERT_TRUE(i18n::ParseCatalog(text.data(), text.size(), true, c.entries, error));
  ASSERT_TRUE(i18n::ValidateHeader(c, error)) << error.message;
  EXPECT_EQ(c.tag, "zh-Hans");
  EXPECT_EQ(c.aliases, (std::vector<std::string>{"zh-CN", "zh-SG"}));
  EXPECT_EQ(S(c.name), "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_FALSE(c.rtl);
  EXPECT_TRUE(c.pluralRules.empty());
  EXPECT_EQ(S(c.thousandsSeparator), ",");
  EXPECT_EQ(c.groupingFrom, 4u);
  EXPECT_EQ(S(c.uiFontFace), "Microsoft YaHei UI");
}

// A header change that must validate, with a check of the fields it must produce.
struct HeaderValue {
  std::vector<std::pair<std::string, const char*>> changes;
  std::function<void(const i18n::Catalog&)> check;
};

// The bounds shown here pair with the fault table: a 40-character name passes and 41 fails,
// skupiny_od 64 passes and 65 fails. The 19-digit zero-padded number passes while the 20-digit one
// fails. Tags keep their case as written, and blanks between aliases may repeat or lead.
TEST(ValidateHeader, AcceptedValues) {
  const std::string name40(40, 'n');
  const HeaderValue cases[] = {
      {{{"katalog.znacka", "EN-us"}}, [](const i18n::Catalog& c) { EXPECT_EQ(c.tag, "EN-us"); }},
      {{{"katalog.znacka", "de-CH-1996"}}, [](const i18n::Catalog& c) { EXPECT_EQ(c.tag, "de-CH-1996"); }},
      {{{"katalog.znacka", "ast"}}, [](const i18n::Catalog& c) { EXPECT_EQ(c.tag, "ast"); }},
      {{{"katalog.dalsi_znacky", nullptr}}, [](const i18n::Catalog& c) { EXPECT_TRUE(c.aliases.empty()); }},
      {{{"katalog.dalsi_znacky", ""}}, [](const i18n::Catalog& c) { EXPECT_TRUE(c.aliases.empty()); }},
      {{{"katalog.dalsi_znacky", " zh-CN   zh-SG"}},
       [](const i18n::Catalog& c) { EXPECT_EQ(c.aliases, (std::vector<std::string>{"zh-CN", "zh-SG"})); }},
      {{{"katalog.nazev", name40.c_str()}}, [](const i18n::Catalog& c) { EXPECT_EQ(c.name.size(), 40u); }},
      {{{"katalog.nazev", "\\u00A0"}}, [](const i18n::Catalog& c) { EXPECT_EQ(S(c.name), "\xC2\xA0"); }},
      {{{"katalog.smer", "rtl"}}, [](const i18n::Catalog& c) { EXPECT_TRUE(c.rtl); }},
      {{{"katalog.mnozna_cisla", "one: i = 1 and v = 0; few: i = 2..4 and v = 0; many: v != 0"}},
       [](const i18n::Catalog& c) { EXPECT_EQ(c.pluralRules.size(), 3u); }},
      {{{"katalog.oddelovac_tisicu", "\\u00A0"}},
       [](const i18n::Catalog& c) { EXPECT_EQ(S(c.thousandsSeparator), "\xC2\xA0"); }},
      {{{"katalog.oddelovac_tisicu", ""}}, [](const i18n::Catalog& c) { EXPECT_TRUE(c.thousandsSeparator.empty()); }},
      {{{"katalog.skupiny_od", "0"}}, [](const i18n::Catalog& c) { EXPECT_EQ(c.groupingFrom, 0u); }},
      {{{"katalog.skupiny_od", "64"}}, [](const i18n::Catalog& c) { EXPECT_EQ(c.groupingFrom, 64u); }},
      {{{"katalog.skupiny_od", "0000000000000000005"}}, [](const i18n::Catalog& c) { EXPECT_EQ(c.groupingFrom, 5u); }},
      {{{"katalog.pismo", nullptr}}, [](const i18n::Catalog& c) { EXPECT_TRUE(c.uiFontFace.empty()); }},
  };
  for (const HeaderValue& h : cases) {
    const std::string text = HeaderWith(h.changes);
    i18n::Catalog c;
    i18n::ParseError error;
    ASSERT_TRUE(i18n::ParseCatalog(text.data(), text.size(), true, c.entries, error)) << text;
    // The failure message adds the error's key and message to show which header line was rejected.
    ASSERT_TRUE(i18n::ValidateHeader(c, error)) << text << error.key << ": " << error.message;
    h.check(c);
  }
}

}  // namespace

// Lookups over a fallback chain, plural lookup, numbers, isolation, heading split.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "i18n/format.h"
#include "i18n_test_util.h"

namespace {

using i18ntest::Header;
using i18ntest::Load;
using i18ntest::S;
using i18ntest::U;

// Only i = 1 with v = 0 is one, so among integers just 1 and -1 take the .one form, and every
// other count, 0 included, takes .other.
const char kEnRules[] = "one: i = 1 and v = 0";
// Counts 2 to 4 are few, and many needs v != 0, which an integer count never has, so TrCount over
// this catalog only ever picks one, few or other.
const char kCsRules[] = "one: i = 1 and v = 0; few: i = 2..4 and v = 0; many: v != 0";
// Here 0 and 1 are one, and many needs e = 0, v = 0 and a nonzero i divisible by 1000000, so
// 1000000 below is many while 2 is other.
const char kFrRules[] = "one: i = 0,1; many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5";

// Four catalogs are rebuilt before each test. Load marks the test failed if the text does not
// parse or validate, so a broken literal here shows up as a load failure rather than as a wrong
// lookup.
class Formatting : public ::testing::Test {
 protected:
  void SetUp() override {
    // The separator is ',' from four digits, so 1234 becomes 1,234. The doubled backslash puts a
    // literal \n escape into the catalog text, and the parser turns it into a real newline, which
    // SplitHeadingOfACatalogMessage relies on.
    en = Load(Header("en", kEnRules, ",", "4") +
              "lista.poloha=Ln {r}, Col {s}\n"
              "nabidka.velikost_bodu.one={n} pt\n"
              "nabidka.velikost_bodu.other={n} pt\n"
              "pico.hotovo.one=One device ({pocet})\n"
              "pico.hotovo.other={pocet} devices\n"
              "hlaska.heslo_zmeneno=Password changed\\n\\nThe new password is in effect.\n"
              "only.en=English only\n"
              "base.only=Base {x} and {y}\n"
              "no.placeholder.other=Some\n"
              "only.one.one=just one {n}\n");
    // Threshold 5 leaves four-digit numbers plain. For pico.hotovo, Czech gives only the few and
    // other forms, which shows a catalog's own .other beating English .one.
    cs = Load(Header("cs", kCsRules, "\\u00A0", "5") +
              "lista.poloha=Ř {r}, S {s}\n"
              "pico.hotovo.few={pocet} zařízení jsou\n"
              "pico.hotovo.other=Zařízení: {pocet}\n");
    // Only the many form is given, so every other category must fall through to the English
    // catalog.
    fr = Load(Header("fr", kFrRules, "\\u202F", "4") + "pico.hotovo.many={pocet} d’appareils\n");
    // Written out by hand because Header always writes katalog.smer=ltr. The empty plural rule
    // list is valid and puts every count in other.
    rtl = Load(
        "katalog.znacka=ar\nkatalog.nazev=Arabic\nkatalog.smer=rtl\nkatalog.mnozna_cisla=\n"
        "katalog.oddelovac_tisicu=,\nkatalog.skupiny_od=4\n");
  }
  std::unique_ptr<i18n::Catalog> en, cs, fr, rtl;
};

TEST_F(Formatting, TrSearchesTheChainInOrder) {
  const i18n::Chain chain{cs.get(), en.get()};
  // Both catalogs define this key, and the first catalog in the chain answers.
  EXPECT_EQ(S(i18n::TrIn(chain, "lista.poloha", {{"r", U("3")}, {"s", U("14")}})), "Ř 3, S 14");
  EXPECT_EQ(S(i18n::TrIn(chain, "only.en")), "English only");
  // A key found nowhere comes back as the key itself, and so does any key looked up over an empty
  // chain.
  EXPECT_EQ(S(i18n::TrIn(chain, "no.such.key")), "no.such.key");
  EXPECT_EQ(S(i18n::TrIn({}, "lista.poloha")), "lista.poloha");
  // A null member of the chain is skipped and the search goes on to the next catalog.
  EXPECT_EQ(S(i18n::TrIn({nullptr, en.get()}, "only.en")), "English only");
}

struct TrCase {
  std::vector<i18n::Arg> args;
  std::string want;
};

TEST_F(Formatting, TrFillsPlaceholdersByName) {
  const i18n::Chain chain{en.get()};
  // Missing arguments leave their placeholders empty and order does not matter. The first of two
  // same-named arguments wins, names are matched with case, and unused names are ignored. Argument
  // text is inserted as it is, so a '{s}' inside a value is not filled again.
  const TrCase cases[] = {
      {{}, "Ln , Col "},
      {{{"r", U("1")}}, "Ln 1, Col "},
      {{{"s", U("2")}, {"r", U("1")}}, "Ln 1, Col 2"},
      {{{"r", U("first")}, {"r", U("second")}, {"s", U("x")}}, "Ln first, Col x"},
      {{{"R", U("1")}, {"s", U("2")}, {"unused", U("3")}}, "Ln , Col 2"},
      {{{"r", U("{s}")}, {"s", U("\xE2\x81\xA8x\xE2\x81\xA9")}}, "Ln {s}, Col \xE2\x81\xA8x\xE2\x81\xA9"},
  };
  for (const TrCase& c : cases) EXPECT_EQ(S(i18n::TrIn(chain, "lista.poloha", c.args)), c.want);
}

struct CountCase {
  const char* chain;  // "en", "cs" (cs, en) or "fr" (fr, en)
  const char* key;
  std::int64_t count;
  std::string want;
};

TEST_F(Formatting, TrCountChoosesTheFormPerCatalog) {
  // -3 takes other because only 1 is one in English. INT64_MIN must print all its digits even
  // though its magnitude does not fit in int64_t.
  const CountCase cases[] = {
      {"en", "nabidka.velikost_bodu", 12, "12 pt"},
      {"en", "nabidka.velikost_bodu", 1, "1 pt"},
      {"en", "nabidka.velikost_bodu", -3, "-3 pt"},
      {"en", "pico.hotovo", 1, "One device (1)"},
      {"en", "pico.hotovo", 0, "0 devices"},
      {"en", "pico.hotovo", 21, "21 devices"},
      {"en", "pico.hotovo", 1234567, "1234567 devices"},  // plain digits, no separator
      {"en", "pico.hotovo", INT64_MIN, "-9223372036854775808 devices"},
      // Czech has no ".one": its own ".other" comes before English ".one"
      {"cs", "pico.hotovo", 1, "Zařízení: 1"},
      {"cs", "pico.hotovo", 3, "3 zařízení jsou"},
      {"cs", "pico.hotovo", 5, "Zařízení: 5"},
      // French has only ".many": other categories fall through to English by English rules
      {"fr", "pico.hotovo", 1000000, "1000000 d’appareils"},
      {"fr", "pico.hotovo", 1, "One device (1)"},
      {"fr", "pico.hotovo", 0, "0 devices"},
      {"fr", "nabidka.velikost_bodu", 2, "2 pt"},
      // neither form: the base key itself, first placeholder gets the count
      {"en", "base.only", 5, "Base 5 and "},
      {"en", "no.placeholder", 5, "Some"},
      {"en", "only.one", 1, "just one 1"},
      {"en", "only.one", 2, "only.one"},
      {"en", "no.such", 7, "no.such"},
  };
  for (const CountCase& c : cases) {
    // Each case starts from English alone. For cs and fr it swaps in a two-catalog chain with
    // English last, so the English forms are always the final fallback.
    i18n::Chain chain{en.get()};
    if (std::string(c.chain) == "cs") chain = {cs.get(), en.get()};
    if (std::string(c.chain) == "fr") chain = {fr.get(), en.get()};
    EXPECT_EQ(S(i18n::TrCountIn(chain, c.key, c.count)), c.want) << c.chain << " " << c.key << " " << c.count;
  }
}

struct NumberCase {
  const char* language;
  std::int64_t value;
  std::string want;
};

TEST_F(Formatting, FormatNumberGroupsFromTheThreshold) {
  // Grouping starts once the digit count reaches the catalog's threshold, and the minus sign is
  // not counted. With threshold 4, 999 and -999 stay plain while 1234 and -1234 are grouped.
  // Czech, with threshold 5, first groups at 12345. A null catalog gives plain digits.
  const NumberCase cases[] = {
      {"en", 0, "0"},
      {"en", 7, "7"},
      {"en", 999, "999"},
      {"en", -999, "-999"},
      {"en", 1234, "1,234"},
      {"en", -1234, "-1,234"},
      {"en", 12345, "12,345"},
      {"en", 1234567, "1,234,567"},
      {"en", INT64_MAX, "9,223,372,036,854,775,807"},
      {"en", INT64_MIN, "-9,223,372,036,854,775,808"},
      {"cs", 1234, "1234"},
      {"cs", -1234, "-1234"},
      {"cs", 12345, "12\xC2\xA0" "345"},
      {"cs", -12345, "-12\xC2\xA0" "345"},
      {"cs", 1234567, "1\xC2\xA0" "234\xC2\xA0" "567"},
      {"fr", 1234, "1\xE2\x80\xAF" "234"},
      {"fr", -1000000, "-1\xE2\x80\xAF" "000\xE2\x80\xAF" "000"},
      {"fr", 999, "999"},
      {"none", -1234567, "-1234567"},
  };
  for (const NumberCase& c : cases) {
    const std::string lang = c.language;
    // Any other name maps to a null catalog, which the 'none' row uses.
    const i18n::Catalog* cat = lang == "en" ? en.get() : lang == "cs" ? cs.get() : lang == "fr" ? fr.get() : nullptr;
    EXPECT_EQ(S(i18n::FormatNumberIn(cat, c.value)), c.want) << lang << " " << c.value;
  }
}

// Grouping needs both a separator and a threshold above zero. An empty separator with threshold 1,
// or ',' with threshold 0, leaves 1234567 plain. Threshold 1 groups 1234 but leaves 5 alone, since
// 5 has no group to split.
TEST_F(Formatting, FormatNumberWithoutSeparatorOrThreshold) {
  auto noSep = Load(Header("xx", "", "", "1"));
  auto zero = Load(Header("xy", "", ",", "0"));
  auto one = Load(Header("xz", "", "'", "1"));
  EXPECT_EQ(S(i18n::FormatNumberIn(noSep.get(), 1234567)), "1234567");
  EXPECT_EQ(S(i18n::FormatNumberIn(zero.get(), 1234567)), "1234567");
  EXPECT_EQ(S(i18n::FormatNumberIn(one.get(), 1234)), "1'234");
  EXPECT_EQ(S(i18n::FormatNumberIn(one.get(), 5)), "5");
}

// Only a catalog with katalog.smer=rtl wraps text in the isolate marks, and it wraps even empty
// text. A left-to-right or null catalog returns the text unchanged.
TEST_F(Formatting, IsolateOnlyInRightToLeft) {
  // Asserted first so the checks below do not mistake a misread direction for a failure of
  // IsolateIn.
  ASSERT_TRUE(rtl->rtl);
  EXPECT_EQ(S(i18n::IsolateIn(rtl.get(), U("C:\\a.exe"))), "\xE2\x81\xA8" "C:\\a.exe\xE2\x81\xA9");
  EXPECT_EQ(S(i18n::IsolateIn(rtl.get(), U(""))), "\xE2\x81\xA8\xE2\x81\xA9");
  EXPECT_EQ(S(i18n::IsolateIn(en.get(), U("C:\\a.exe"))), "C:\\a.exe");
  EXPECT_EQ(S(i18n::IsolateIn(nullptr, U("x"))), "x");
}

TEST_F(Formatting, SplitHeadingOfACatalogMessage) {
  // The escaped blank line in the value splits this message into heading and body.
  const auto split = i18n::SplitHeading(i18n::TrIn({en.get()}, "hlaska.heslo_zmeneno"));
  EXPECT_EQ(S(split.heading), "Password changed");
  EXPECT_EQ(S(split.body), "The new password is in effect.");
}

struct SplitCase {
  std::string text, heading, body;
};

TEST(SplitHeading, Table) {
  // Text before the first \n\n is the heading and text after it is the body. Only those two
  // characters are removed, so a third newline stays in the body. Without a \n\n the whole text is
  // the body, and \r\n\r\n does not count as a blank line.
  const SplitCase cases[] = {
      {"", "", ""},
      {"\n", "", "\n"},
      {"\n\n", "", ""},
      {"Body only", "", "Body only"},
      {"Line 1\nLine 2", "", "Line 1\nLine 2"},
      {"Head\n\nBody", "Head", "Body"},
      {"Head\n\nPara 1\n\nPara 2", "Head", "Para 1\n\nPara 2"},
      {"Head\n\n\nBody", "Head", "\nBody"},
      {"\n\nBody", "", "Body"},
      {"Head\r\n\r\nBody", "", "Head\r\n\r\nBody"},
  };
  for (const SplitCase& c : cases) {
    const auto split = i18n::SplitHeading(U(c.text));
    EXPECT_EQ(S(split.heading), c.heading) << c.text;
    EXPECT_EQ(S(split.body), c.body) << c.text;
  }
}

TEST(ToCrLf, Table) {
  // Every \n gains a \r in front, even one that already follows a \r, so the input should hold
  // bare \n line ends. A lone \r is left alone.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a", "a"},
      {"\n", "\r\n"},
      {"a\nb\n\nc", "a\r\nb\r\n\r\nc"},
      {"a\r\nb", "a\r\r\nb"},
      {"a\rb", "a\rb"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(S(i18n::ToCrLf(U(in))), want);
}

TEST(Decimal, PlainDigits) {
  // Decimal takes no catalog and always gives plain digits with a leading minus.
  EXPECT_EQ(S(i18n::Decimal(0)), "0");
  EXPECT_EQ(S(i18n::Decimal(-42)), "-42");
  EXPECT_EQ(S(i18n::Decimal(1234567)), "1234567");
}

}  // namespace

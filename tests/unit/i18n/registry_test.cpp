// Parent tags, matching, fallback chains, loading, removal of catalogs whose full
// pass fails, language switching, the UI-font cache, and the process-wide API over spans.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "i18n_test_util.h"

namespace {

using i18ntest::Bytes;
using i18ntest::S;
using i18ntest::U;

// A null aliases or font field leaves that header line out of the catalog text.
struct Header {
  const char* tag;
  const char* aliases;
  const char* separator;
  const char* grouping;
  const char* font;
  const char* rules;
};

// The twelve shipped catalogs in registry order (their real headers, small bodies).
const Header kTwelve[] = {
    {"cs", nullptr, "\\u00A0", "5", nullptr, "one: i = 1 and v = 0; few: i = 2..4 and v = 0; many: v != 0"},
    {"en", nullptr, ",", "4", nullptr, "one: i = 1 and v = 0"},
    {"de", nullptr, ".", "4", nullptr, "one: i = 1 and v = 0"},
    {"fr", nullptr, "\\u202F", "4", nullptr, "one: i = 0,1; many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5"},
    {"es", nullptr, ".", "5", nullptr, "one: n = 1; many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5"},
    {"pt", nullptr, ".", "4", nullptr, "one: i = 0..1; many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5"},
    {"it", nullptr, ".", "5", nullptr, "one: i = 1 and v = 0; many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5"},
    {"pl", nullptr, "\\u00A0", "5", nullptr, "one: i = 1 and v = 0"},
    {"ru", nullptr, "\\u00A0", "4", nullptr, "one: v = 0 and i % 10 = 1 and i % 100 != 11"},
    {"ja", nullptr, ",", "4", "Yu Gothic UI", ""},
    {"zh-Hans", "zh-CN zh-SG", ",", "4", "Microsoft YaHei UI", ""},
    {"ko", nullptr, ",", "4", "Malgun Gothic", ""},
};

// Writes the header keys in a fixed order with the tag first, then the body lines. Aliases go on a
// katalog.dalsi_znacky line separated by spaces, which Build splits.
std::string CatalogText(const Header& s, const std::string& body) {
  std::string t = std::string("katalog.znacka=") + s.tag + "\n";
  if (s.aliases) t += std::string("katalog.dalsi_znacky=") + s.aliases + "\n";
  t += std::string("katalog.nazev=Name of ") + s.tag + "\nkatalog.smer=ltr\nkatalog.mnozna_cisla=" + s.rules +
       "\nkatalog.oddelovac_tisicu=" + s.separator + "\nkatalog.skupiny_od=" + s.grouping + "\n";
  if (s.font) t += std::string("katalog.pismo=") + s.font + "\n";
  return t + body;
}

// Each catalog answers test.jazyk with its own tag, so a lookup shows which catalog served it.
// Only English has test.jen_en, which proves the English fallback.
std::string Body(const std::string& tag) {
  return "test.jazyk=" + tag + "\ntest.pocet.one={n} one-" + tag + "\ntest.pocet.other={n} other-" + tag + "\n" +
         (tag == "en" ? "test.jen_en=only English\n" : "");
}

// Spans for the twelve, ids 130..141; `override` replaces the text of one tag.
std::vector<i18n::ResourceSpan> Twelve(Bytes& bytes, const std::string& overrideTag = "",
                                       const std::string& overrideBody = "") {
  std::vector<i18n::ResourceSpan> spans;
  // Ids follow kTwelve order from 130, so registry index i corresponds to id 130 + i.
  int id = 130;
  for (const Header& s : kTwelve) {
    // Only the body is replaced. The header stays valid, so such a catalog passes Build and fails
    // only when it is fully parsed.
    const std::string body = s.tag == overrideTag ? overrideBody : Body(s.tag);
    spans.push_back(bytes.Span(id++, CatalogText(s, body)));
  }
  return spans;
}

// Indexes the registry rejects, such as -1, print as '(none)' so failures stay readable.
std::string TagAt(const i18n::Registry& r, int index) { return r.Contains(index) ? r[index].tag : "(none)"; }

std::vector<std::string> ChainTags(const i18n::Registry& r, int index) {
  std::vector<std::string> tags;
  // FallbackChain returns catalog pointers, and their tags make chain order easy to compare.
  for (const i18n::Catalog* c : r.FallbackChain(index)) tags.push_back(c->tag);
  return tags;
}

TEST(ParentTag, Table) {
  // The last subtag is dropped. A single-letter subtag after the first ends the tag, so 'a-b-c-d'
  // gives 'a' and 'zh-Hant-x-foo' gives 'zh-Hant'. A tag with no hyphen has the empty parent, and
  // a trailing hyphen is simply removed.
  const std::pair<const char*, const char*> cases[] = {
      {"de-CH-1996", "de-CH"}, {"de-CH", "de"},          {"de", ""},
      {"", ""},                {"zh-Hant-x-foo", "zh-Hant"}, {"en-US-x-a", "en-US"},
      {"a-b-c-d", "a"},        {"zh-Hans-SG", "zh-Hans"},  {"x-private", "x"},
      {"-", ""},               {"en-", "en"},
  };
  for (const auto& [tag, parent] : cases) EXPECT_EQ(i18n::ParentTag(tag), parent) << tag;
}

TEST(Registry, BuildsFromSpansInIdOrder) {
  Bytes bytes;
  auto spans = Twelve(bytes);
  // Reversed so the test proves Build orders catalogs by resource id rather than by span order.
  std::reverse(spans.begin(), spans.end());
  i18n::Registry r;
  r.Build(spans);
  ASSERT_EQ(r.size(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(r[i].tag, kTwelve[i].tag);
    EXPECT_EQ(r[i].resourceId, 130 + i);
    // Build runs only the header pass, so no catalog is loaded and body keys stay absent until
    // loading.
    EXPECT_FALSE(r.IsLoaded(i));
    EXPECT_EQ(r[i].entries.count("test.jazyk"), 0u) << "header pass only";
  }
  EXPECT_EQ(r[10].aliases, (std::vector<std::string>{"zh-CN", "zh-SG"}));
  EXPECT_EQ(S(r[9].uiFontFace), "Yu Gothic UI");
  // Both indexes stay -1 until Init chooses a language.
  EXPECT_EQ(r.CurrentIndex(), -1);
  EXPECT_EQ(r.SystemDefaultIndex(), -1);
}

TEST(Registry, SkipsBadHeadersAndIdsOutsideTheRange) {
  Bytes bytes;
  const Header& de = kTwelve[2];
  // Only ids 130 to 329 are accepted, so 129 and 330 are skipped. Spans whose header fails and the
  // span with a null data pointer are skipped as well.
  std::vector<i18n::ResourceSpan> spans = {
      bytes.Span(129, CatalogText(kTwelve[0], "")),
      bytes.Span(130, CatalogText(kTwelve[1], "")),
      bytes.Span(131, "katalog.znacka=xx\n"),                                           // missing keys
      bytes.Span(132, "katalog.znacka=de\nkatalog.znacka=de\n"),                        // header fault
      bytes.Span(133, std::string("katalog.znacka=d\xFF\n")),                          // invalid UTF-8
      bytes.Span(134, ""),                                                               // empty
      bytes.Span(135, CatalogText(de, "broken body line\nx.y=1\nx.y=2\n")),             // full pass fails later
      bytes.Span(136, CatalogText(de, "")),                                              // same tag again
      bytes.Span(329, CatalogText(kTwelve[3], "")),
      bytes.Span(330, CatalogText(kTwelve[4], "")),
      {137, nullptr, 5},
  };
  i18n::Registry r;
  r.Build(spans);
  // Four catalogs remain: en (130), both de catalogs (135 and 136) and fr (329). 135 stays because
  // its body faults only in the full pass, and a repeated tag is not rejected.
  ASSERT_EQ(r.size(), 4);
  EXPECT_EQ(r[0].resourceId, 130);
  EXPECT_EQ(r[1].resourceId, 135);
  EXPECT_EQ(r[2].resourceId, 136);
  EXPECT_EQ(r[3].resourceId, 329);
  // With two de catalogs, the lower index wins.
  EXPECT_EQ(r.MatchLanguage({"de"}), 1);
}

struct MatchCase {
  std::vector<std::string> preferred;
  std::string want;  // tag of the match, or "(none)"
};

TEST(Registry, MatchLanguage) {
  Bytes bytes;
  i18n::Registry r;
  r.Build(Twelve(bytes));
  // Each preferred tag is tried in list order and cut down through its parents until a primary tag
  // or alias matches, ignoring case. A more general tag never matches a more specific catalog, so
  // 'zh' finds nothing, and empty tags are passed over.
  const MatchCase cases[] = {
      {{"de-AT", "en-US"}, "de"},
      {{"de-CH-1996"}, "de"},
      {{"zh-CN"}, "zh-Hans"},
      {{"zh-SG"}, "zh-Hans"},
      {{"zh-Hans-CN"}, "zh-Hans"},
      {{"ZH-hans"}, "zh-Hans"},
      {{"zh-TW", "fr-FR"}, "fr"},
      {{"zh-TW"}, "(none)"},
      {{"zh"}, "(none)"},
      {{"pt-PT"}, "pt"},
      {{"pt-BR"}, "pt"},
      {{"EN-us"}, "en"},
      {{"sv-SE", "nb-NO"}, "(none)"},
      {{"sv-SE", "cs-CZ", "de"}, "cs"},
      {{}, "(none)"},
      {{""}, "(none)"},
      {{"", "ko-KR"}, "ko"},
  };
  for (const MatchCase& c : cases) {
    std::string list;
    for (const auto& t : c.preferred) list += t + " ";
    EXPECT_EQ(TagAt(r, r.MatchLanguage(c.preferred)), c.want) << list;
  }
}

TEST(Registry, MatchTakesTheFirstCatalogByPrimaryOrAlias) {
  Bytes bytes;
  i18n::Registry r;
  r.Build({bytes.Span(130, "katalog.znacka=aa\nkatalog.dalsi_znacky=bb\nkatalog.nazev=A\nkatalog.smer=ltr\n"
                           "katalog.mnozna_cisla=\nkatalog.oddelovac_tisicu=\nkatalog.skupiny_od=0\n"),
           bytes.Span(131, CatalogText({"bb", nullptr, ",", "4", nullptr, ""}, ""))});
  // Catalog 0 lists bb as an alias and comes first, so it wins both exact and parent matches over
  // the catalog whose own tag is bb.
  EXPECT_EQ(r.MatchLanguage({"bb"}), 0);
  EXPECT_EQ(r.MatchLanguage({"bb-XX"}), 0);
  EXPECT_EQ(r.IndexOfTag(std::string("bb")), 0);
  // FirstWithPrimaryTag ignores aliases and case.
  EXPECT_EQ(r.FirstWithPrimaryTag("BB"), 1);
}

TEST(Registry, IndexOfTag) {
  Bytes bytes;
  i18n::Registry r;
  r.Build(Twelve(bytes));
  // nullopt yields -2, distinct from the -1 for a tag not found. Other tags need an exact tag or
  // alias, compared without case, and are not cut down to their parents.
  EXPECT_EQ(r.IndexOfTag(std::nullopt), -2);
  EXPECT_EQ(r.IndexOfTag(std::string("de")), 2);
  EXPECT_EQ(r.IndexOfTag(std::string("DE")), 2);
  EXPECT_EQ(r.IndexOfTag(std::string("zh-sg")), 10);
  EXPECT_EQ(r.IndexOfTag(std::string("de-AT")), -1) << "no truncation";
  EXPECT_EQ(r.IndexOfTag(std::string("")), -1);
}

TEST(Registry, FallbackChains) {
  Bytes bytes;
  // Every catalog here shares one header apart from its tag.
  auto header = [](const char* tag) { return Header{tag, nullptr, ",", "4", nullptr, ""}; };
  i18n::Registry r;
  r.Build({bytes.Span(130, CatalogText(header("zh-Hans-SG"), "")), bytes.Span(131, CatalogText(header("de"), "")),
           bytes.Span(132, CatalogText(header("ZH-hans"), "")), bytes.Span(133, CatalogText(header("zh"), "")),
           bytes.Span(134, CatalogText(header("en"), "")), bytes.Span(135, CatalogText(header("zh-Hans"), ""))});
  using V = std::vector<std::string>;
  // The chain holds the catalog itself, then the first catalog for each parent tag compared
  // without case, then English last. So ZH-hans at index 2 is chosen over zh-Hans at index 5.
  EXPECT_EQ(ChainTags(r, 0), (V{"zh-Hans-SG", "ZH-hans", "zh", "en"}));
  EXPECT_EQ(ChainTags(r, 1), (V{"de", "en"}));
  // English appears twice, once as the catalog itself and once as the fallback.
  EXPECT_EQ(ChainTags(r, 4), (V{"en", "en"}));
  // An index outside the registry gives a chain of just English.
  EXPECT_EQ(ChainTags(r, -1), (V{"en"}));
  EXPECT_EQ(ChainTags(r, 6), (V{"en"}));
}

TEST(Registry, EnglishFallbackNeedsTheExactTagEn) {
  Bytes bytes;
  i18n::Registry r;
  // The English fallback needs the tag spelled en exactly. With only EN and no match for sv-SE,
  // nothing becomes current and de's chain ends with de.
  r.Init({bytes.Span(130, CatalogText({"de", nullptr, ".", "4", nullptr, ""}, "")),
          bytes.Span(131, CatalogText({"EN", nullptr, ",", "4", nullptr, ""}, ""))},
         {"sv-SE"});
  EXPECT_EQ(r.CurrentIndex(), -1);
  EXPECT_EQ(r.SystemDefaultIndex(), -1);
  EXPECT_EQ(ChainTags(r, 0), (std::vector<std::string>{"de"}));
  // Init may run again on the same registry. Matching ignores case, so en-GB now finds EN.
  r.Init({bytes.Span(130, CatalogText({"EN", nullptr, ",", "4", nullptr, ""}, ""))}, {"en-GB"});
  EXPECT_EQ(r.CurrentIndex(), 0) << "matching ignores case";
}

struct InitCase {
  std::vector<std::string> preferred;
  std::string want;
};

TEST(Registry, InitChoosesTheSystemDefault) {
  // When no preferred tag matches, including an empty list, Init falls back to en. The chosen
  // catalog also becomes the system default.
  const InitCase cases[] = {
      {{"de-AT", "en-US"}, "de"}, {{"zh-CN"}, "zh-Hans"}, {{"zh-TW", "ja-JP"}, "ja"},
      {{"zh-TW"}, "en"},          {{"pt-PT"}, "pt"},      {{"EN-us"}, "en"},
      {{"sv-SE"}, "en"},          {{}, "en"},
  };
  for (const InitCase& c : cases) {
    Bytes bytes;
    i18n::Registry r;
    r.Init(Twelve(bytes), c.preferred);
    EXPECT_EQ(TagAt(r, r.CurrentIndex()), c.want) << (c.preferred.empty() ? "" : c.preferred[0]);
    EXPECT_EQ(r.SystemDefaultIndex(), r.CurrentIndex());
    // Every catalog on the current chain has been fully loaded by Init.
    for (int i : r.ChainIndexes(r.CurrentIndex())) EXPECT_TRUE(r.IsLoaded(i)) << r[i].tag;
    EXPECT_EQ(r.size(), 12);
  }
}

TEST(Registry, LoadsOnlyTheChainAndOnlyOnce) {
  Bytes bytes;
  i18n::Registry r;
  // Init loads only de and its English fallback.
  r.Init(Twelve(bytes), {"de-AT"});
  EXPECT_TRUE(r.IsLoaded(2));
  EXPECT_TRUE(r.IsLoaded(1));
  EXPECT_FALSE(r.IsLoaded(0));
  EXPECT_EQ(r[2].entries.count("test.jazyk"), 1u);
  EXPECT_EQ(r[0].entries.count("test.jazyk"), 0u);
  // The full pass keeps header lines among the entries alongside the body.
  EXPECT_EQ(r[2].entries.count("katalog.znacka"), 1u) << "header lines are entries too";
  EXPECT_TRUE(r.EnsureLoaded(2));
  // Indexes outside the registry report success, and an unloaded catalog is loaded on demand.
  EXPECT_TRUE(r.EnsureLoaded(-1));
  EXPECT_TRUE(r.EnsureLoaded(12));
  EXPECT_TRUE(r.EnsureLoaded(0));
  EXPECT_TRUE(r.IsLoaded(0));
}

// The header is valid but the body repeats test.jazyk on its third line. So the full pass fails
// after the 'half' values were read, and the tests check those values never become visible.
const char kBrokenBody[] = "test.jazyk=half\ntest.pocet.other=half {n}\ntest.jazyk=duplicate\n";

TEST(Registry, CatalogWhoseFullPassFailsIsRemovedAtInit) {
  Bytes bytes;
  i18n::Registry r;
  r.Init(Twelve(bytes, "cs", kBrokenBody), {"cs-CZ", "de"});
  // cs is removed rather than kept half-loaded, and Init moves on to the next preferred tag.
  ASSERT_EQ(r.size(), 11);
  EXPECT_EQ(r.IndexOfTag(std::string("cs")), -1);
  EXPECT_EQ(TagAt(r, r.CurrentIndex()), "de") << "the next preferred language";
  // Removing index 0 shifts de from 2 to 1.
  EXPECT_EQ(r.CurrentIndex(), 1) << "positions moved down";
  EXPECT_EQ(S(i18n::TrIn(r.FallbackChain(r.CurrentIndex()), "test.jazyk")), "de");
}

TEST(Registry, FailingEnglishLeavesTheChainWithoutIt) {
  Bytes bytes;
  i18n::Registry r;
  // English itself fails, so it is removed and no catalog is left to fall back on.
  r.Init(Twelve(bytes, "en", "x.y=1\nx.y=2\n"), {"cs"});
  EXPECT_EQ(r.size(), 11);
  EXPECT_EQ(TagAt(r, r.CurrentIndex()), "cs");
  EXPECT_EQ(ChainTags(r, r.CurrentIndex()), (std::vector<std::string>{"cs"}));
  // With no English catalog, the missing key comes back as itself.
  EXPECT_EQ(S(i18n::TrIn(r.FallbackChain(r.CurrentIndex()), "test.jen_en")), "test.jen_en");
}

TEST(Registry, EverythingBrokenLeavesNoLanguage) {
  Bytes bytes;
  std::vector<i18n::ResourceSpan> spans;
  // Each body's 'bad' line has no '=', so every full pass fails.
  for (int i = 0; i < 3; ++i) spans.push_back(bytes.Span(130 + i, CatalogText(kTwelve[i], "bad\n")));
  i18n::Registry r;
  r.Init(spans, {"de"});
  // de fails its full pass and is removed. Then English, tried as its fallback, fails and is
  // removed too.
  ASSERT_EQ(r.size(), 1) << "cs was never on a chain, so it was never tried";
  EXPECT_EQ(r[0].tag, "cs");
  EXPECT_EQ(r.CurrentIndex(), -1);
  EXPECT_EQ(r.SystemDefaultIndex(), -1);
  // An empty chain makes every lookup return its key.
  EXPECT_EQ(S(i18n::TrIn(r.FallbackChain(-1), "test.jazyk")), "test.jazyk");
}

TEST(Registry, SetLanguageSwitchesAndFallsBack) {
  Bytes bytes;
  i18n::Registry r;
  // it is given the broken body so the test can switch to it later.
  r.Init(Twelve(bytes, "it", kBrokenBody), {"cs-CZ"});
  ASSERT_EQ(TagAt(r, r.CurrentIndex()), "cs");
  // a document stores fr on a system that prefers Czech
  EXPECT_TRUE(r.SetLanguage(std::string("fr")));
  EXPECT_EQ(TagAt(r, r.CurrentIndex()), "fr");
  EXPECT_TRUE(r.IsLoaded(3));
  // FR names the catalog that is already current, so nothing changes and the call returns false.
  EXPECT_FALSE(r.SetLanguage(std::string("FR")));
  // the system-default item
  EXPECT_TRUE(r.SetLanguage(std::nullopt));
  EXPECT_EQ(TagAt(r, r.CurrentIndex()), "cs");
  // Unknown and empty tags change nothing and return false.
  EXPECT_FALSE(r.SetLanguage(std::string("xx-YY")));
  EXPECT_FALSE(r.SetLanguage(std::string("")));
  // Aliases work here just as they do in matching.
  EXPECT_TRUE(r.SetLanguage(std::string("zh-CN")));
  EXPECT_EQ(TagAt(r, r.CurrentIndex()), "zh-Hans");
  // a catalog whose full pass fails is removed and the choice falls back to the system default
  EXPECT_TRUE(r.SetLanguage(std::string("it")));
  // Loading it fails and it is removed, so cs, the system default, becomes current. The call still
  // returns true.
  EXPECT_EQ(TagAt(r, r.CurrentIndex()), "cs");
  EXPECT_EQ(r.size(), 11);
  EXPECT_EQ(r.IndexOfTag(std::string("it")), -1);
  // The tag is now unknown.
  EXPECT_FALSE(r.SetLanguage(std::string("it")));
  EXPECT_EQ(TagAt(r, r.SystemDefaultIndex()), "cs");
}

TEST(Registry, RemovingAdjustsBothIndexes) {
  Bytes bytes;
  i18n::Registry r;
  // de at index 2 is the system default, and fr at index 3 is made current.
  r.Init(Twelve(bytes), {"de"});
  ASSERT_TRUE(r.SetLanguage(std::string("fr")));
  ASSERT_EQ(r.SystemDefaultIndex(), 2);
  ASSERT_EQ(r.CurrentIndex(), 3);
  // Removing a lower index shifts both indexes down by one.
  r.Remove(0);
  EXPECT_EQ(r.SystemDefaultIndex(), 1);
  EXPECT_EQ(r.CurrentIndex(), 2);
  // Index 5 lies above both, so neither moves.
  r.Remove(5);
  EXPECT_EQ(r.SystemDefaultIndex(), 1);
  EXPECT_EQ(r.CurrentIndex(), 2);
  // Removing the current catalog leaves no current language, while the system default stays.
  r.Remove(2);
  EXPECT_EQ(r.SystemDefaultIndex(), 1);
  EXPECT_EQ(r.CurrentIndex(), -1);
  // Removing the system default sets it to -1.
  r.Remove(1);
  EXPECT_EQ(r.SystemDefaultIndex(), -1);
  // Out-of-range removals are ignored, leaving 12 - 4 = 8 catalogs.
  r.Remove(-1);
  r.Remove(100);
  EXPECT_EQ(r.size(), 8);
}

TEST(Registry, UiFontFaceIsLookedUpOncePerLanguage) {
  Bytes bytes;
  i18n::Registry r;
  r.Init(Twelve(bytes), {"ja"});
  int calls = 0;
  std::string asked;
  // Stands for a font query that finds the face installed and returns it. The lambda below finds
  // nothing.
  auto installed = [&](const i18n::String& face) {
    ++calls;
    asked = S(face);
    return face;
  };
  auto missing = [&](const i18n::String&) {
    ++calls;
    return i18n::String();
  };
  // The callback runs only on the first query for a language. Its result, even an empty one, is
  // cached, so later callbacks are not asked.
  EXPECT_EQ(S(r.UiFontFace(installed)), "Yu Gothic UI");
  EXPECT_EQ(asked, "Yu Gothic UI");
  EXPECT_EQ(S(r.UiFontFace(missing)), "Yu Gothic UI") << "cached";
  EXPECT_EQ(calls, 1);
  r.SetLanguage(std::string("ko"));
  EXPECT_EQ(S(r.UiFontFace(missing)), "");
  EXPECT_EQ(S(r.UiFontFace(installed)), "") << "an absent font is cached as empty";
  EXPECT_EQ(calls, 2);
  r.SetLanguage(std::string("cs"));
  // A catalog without katalog.pismo yields an empty face without calling the callback.
  EXPECT_EQ(S(r.UiFontFace(installed)), "") << "no katalog.pismo";
  EXPECT_EQ(calls, 2);
  r.SetLanguage(std::string("ja"));
  r.Remove(11);  // clears the cache
  // After the cache is cleared, the callback runs again.
  EXPECT_EQ(S(r.UiFontFace(installed)), "Yu Gothic UI");
  EXPECT_EQ(calls, 3);
}

// ---- the process-wide API (one registry per process; each test re-initialises it) ----

TEST(Global, LookupsFollowTheCurrentLanguage) {
  Bytes bytes;
  // InitWith sets up the single process-wide registry, and de-AT finds de at index 2.
  i18n::InitWith(Twelve(bytes), {"de-AT", "en-US"});
  EXPECT_EQ(i18n::Catalogs().size(), 12);
  EXPECT_EQ(i18n::CurrentIndex(), 2);
  EXPECT_EQ(i18n::SystemDefaultIndex(), 2);
  EXPECT_EQ(S(i18n::Tr("test.jazyk")), "de");
  // A key that only English has comes through the fallback chain.
  EXPECT_EQ(S(i18n::Tr("test.jen_en")), "only English");
  EXPECT_EQ(S(i18n::Tr("test.nic")), "test.nic");
  EXPECT_EQ(S(i18n::TrCount("test.pocet", 1)), "1 one-de");
  EXPECT_EQ(S(i18n::TrCount("test.pocet", 1000)), "1000 other-de");
  // German groups with '.' from four digits.
  EXPECT_EQ(S(i18n::FormatNumber(-1234)), "-1.234");
  EXPECT_EQ(S(i18n::Isolate(U("a"))), "a");
  EXPECT_FALSE(i18n::IsRtl());
  EXPECT_EQ(S(i18n::LanguageName(0)), "Name of cs");
  // Out-of-range indexes give an empty name.
  EXPECT_EQ(S(i18n::LanguageName(12)), "");
  EXPECT_EQ(S(i18n::LanguageName(-1)), "");
  EXPECT_EQ(i18n::IndexOfTag(std::nullopt), -2);
  EXPECT_EQ(i18n::IndexOfTag(std::string("zh-CN")), 10);
  EXPECT_EQ(i18n::MatchLanguage({"pt-PT"}), 5);
  EXPECT_EQ(i18n::FallbackChain(2).size(), 2u);

  EXPECT_TRUE(i18n::SetLanguage(std::string("cs")));
  EXPECT_EQ(S(i18n::Tr("test.jazyk")), "cs");
  // Czech rules make 3 few, but the body has no few form, so Czech's own other form is used.
  EXPECT_EQ(S(i18n::TrCount("test.pocet", 3)), "3 other-cs");
  EXPECT_EQ(S(i18n::FormatNumber(12345)), "12\xC2\xA0" "345");
  // nullopt returns to the system default chosen at init.
  EXPECT_TRUE(i18n::SetLanguage(std::nullopt));
  EXPECT_EQ(S(i18n::Tr("test.jazyk")), "de");
}

TEST(Global, AFailingCatalogIsNeverShownHalfParsed) {
  Bytes bytes;
  // cs fails and is removed. With no other preferred tag, English becomes current.
  i18n::InitWith(Twelve(bytes, "cs", kBrokenBody), {"cs-CZ"});
  EXPECT_EQ(i18n::Catalogs().size(), 11);
  EXPECT_EQ(i18n::Catalogs()[i18n::CurrentIndex()].tag, "en");
  EXPECT_EQ(S(i18n::Tr("test.jazyk")), "en") << "not the value before the fault";
  EXPECT_EQ(S(i18n::TrCount("test.pocet", 2)), "2 other-en");
}

TEST(Global, WithoutCatalogsEveryLookupIsItsKey) {
  // With no spans there is no catalog, so there is no current language.
  i18n::InitWith({}, {"en"});
  EXPECT_EQ(i18n::CurrentIndex(), -1);
  EXPECT_EQ(S(i18n::Tr("hlaska.spatne_heslo")), "hlaska.spatne_heslo");
  EXPECT_EQ(S(i18n::Tr("lista.poloha", {{"r", U("1")}})), "lista.poloha");
  EXPECT_EQ(S(i18n::TrCount("pico.hotovo", 2)), "pico.hotovo");
  EXPECT_EQ(S(i18n::FormatNumber(-1234567)), "-1234567");
  EXPECT_FALSE(i18n::IsRtl());
  // No current catalog means no font face, whatever the callback returns.
  EXPECT_EQ(S(i18n::UiFontFaceWith([](const i18n::String& f) { return f; })), "");
  EXPECT_FALSE(i18n::SetLanguage(std::string("de")));
}

TEST(Global, RightToLeftCatalogIsolatesNames) {
  Bytes bytes;
  // An empty separator and threshold 0 mean this catalog never groups.
  i18n::InitWith({bytes.Span(130, "katalog.znacka=ar\nkatalog.nazev=A\nkatalog.smer=rtl\nkatalog.mnozna_cisla=\n"
                                  "katalog.oddelovac_tisicu=\nkatalog.skupiny_od=0\n")},
                 {"ar-EG"});
  EXPECT_TRUE(i18n::IsRtl());
  EXPECT_EQ(S(i18n::Isolate(U("x.exe"))), "\xE2\x81\xA8x.exe\xE2\x81\xA9");
}

TEST(Global, LookupsOnOtherThreadsDuringLanguageChanges) {
  Bytes bytes;
  auto spans = Twelve(bytes);
  // Four bodies are swapped for the broken one while ids and headers stay, so each fails the first
  // time SetLanguage tries it.
  for (const char* broken : {"it", "pl", "ru", "ko"})
    for (std::size_t i = 0; i < std::size(kTwelve); ++i)
      if (std::string(kTwelve[i].tag) == broken) spans[i] = bytes.Span(spans[i].id, CatalogText(kTwelve[i], kBrokenBody));
  i18n::InitWith(spans, {"cs"});
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    // Each reader keeps looking up while the main thread switches languages.
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string lang = S(i18n::Tr("test.jazyk"));
        // 'half' would mean a partly parsed catalog was visible. The key would mean no catalog
        // answered, although English is always on the chain here.
        if (lang == "half" || lang == "test.jazyk") ++bad;
        if (S(i18n::TrCount("test.pocet", 2)).find("half") != std::string::npos) ++bad;
        (void)i18n::FormatNumber(123456);
        (void)i18n::IsRtl();
      }
    });
  }
  // Twenty rounds go over all twelve tags. After the first round the four broken tags are gone,
  // and calls naming them return false.
  for (int round = 0; round < 20; ++round)
    for (const Header& s : kTwelve) i18n::SetLanguage(std::string(s.tag));
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
  // Only the four broken catalogs were removed.
  EXPECT_EQ(i18n::Catalogs().size(), 8);
}

}  // namespace

// The Win32 pieces of the registry under Wine, with the real catalogs linked in as resources.
#include <windows.h>

#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "ids.h"

namespace {

// Init must register the linked catalog resources in strictly ascending resource ID order inside
// the IDR_CATALOG_FIRST..IDR_CATALOG_LAST range. It must also select the system default: the first
// catalog matching the preferred UI languages, or English when none matches.
TEST(I18nWin, InitRegistersTheCatalogResourcesOnce) {
  i18n::Init();
  const i18n::Registry& r = i18n::Catalogs();
  ASSERT_GT(r.size(), 0);
  int previous = 0;
  for (int i = 0; i < r.size(); ++i) {
    EXPECT_GE(r[i].resourceId, IDR_CATALOG_FIRST);
    EXPECT_LE(r[i].resourceId, IDR_CATALOG_LAST);
    EXPECT_GT(r[i].resourceId, previous) << "ascending resource order";
    previous = r[i].resourceId;
  }
  ASSERT_GE(r.EnglishIndex(), 0) << "the English catalog is linked in";
  EXPECT_GE(i18n::CurrentIndex(), 0);
  EXPECT_EQ(i18n::CurrentIndex(), i18n::SystemDefaultIndex());
  EXPECT_EQ(i18n::CurrentIndex(), [] {
    const int m = i18n::MatchLanguage(i18n::PreferredUiLanguages());
    return m >= 0 ? m : i18n::Catalogs().EnglishIndex();
  }());

  // Once English is chosen explicitly, the plain string, the counted string with 12, and the
  // grouped negative number all come from the English catalog, which names no font face.
  i18n::SetLanguage(std::string("en"));
  EXPECT_EQ(i18n::Tr("tlacitko.ano"), L"&Yes");
  EXPECT_EQ(i18n::TrCount(std::string("nabidka.velikost_bodu"), 12), L"12 pt");
  EXPECT_EQ(i18n::FormatNumber(-1234), L"-1,234");
  EXPECT_EQ(i18n::UiFontFace(), L"");
  i18n::Init();  // does nothing once a current language exists
  // The tag check shows that the second Init kept the explicit English choice instead of returning
  // to the system default.
  EXPECT_EQ(i18n::Catalogs()[i18n::CurrentIndex()].tag, "en");
}

TEST(I18nWin, PreferredUiLanguagesGivesAtLeastOneTag) {
  const std::vector<std::string> tags = i18n::PreferredUiLanguages();
  ASSERT_FALSE(tags.empty());
  for (const std::string& t : tags) EXPECT_FALSE(t.empty());
}

TEST(I18nWin, UiFontFaceLooksForTheCatalogsFont) {
  i18n::Init();
  if (i18n::IndexOfTag(std::string("ja")) < 0) GTEST_SKIP() << "no Japanese catalog yet";
  i18n::SetLanguage(std::string("ja"));
  const std::wstring face = i18n::UiFontFace();
  // The face is either empty or the font the Japanese catalog names. The second call must return
  // the same string.
  EXPECT_TRUE(face.empty() || face == L"Yu Gothic UI") << i18n::ToUtf8(face);
  EXPECT_EQ(i18n::UiFontFace(), face) << "cached";
  // Switches back to English so the tests that follow do not run under Japanese.
  i18n::SetLanguage(std::string("en"));
}

}  // namespace

// The check of the shipped catalogs (resources/catalogs/*.txt, whatever files exist when the
// test runs; the English one must exist). Each catalog must:
//  - pass the program's own header pass, header check and full pass;
//  - carry its own tag as file name and the header values of the language table (with the
//    plural rules) when its tag is one of the twelve;
//  - hold the English key set in the English order, plural keys expanded by its own rules:
//    exactly the categories its rules produce for integers, plus ".other";
//  - use the same placeholder names as English in every key;
//  - have a heading ("\n\n") exactly where English has one;
//  - have exactly one mnemonic "&" in every label whose English text has one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "i18n_test_util.h"

#ifndef QC_CATALOG_DIR
#error "QC_CATALOG_DIR must name resources/catalogs"
#endif

namespace {

using i18ntest::S;

namespace fs = std::filesystem;

const char* const kCategoryOrder[] = {"zero", "one", "two", "few", "many", "other"};

struct Expected {
  const char* aliases;  // katalog.dalsi_znacky ("" when absent)
  const char* name;
  const char* separator;  // UTF-8
  unsigned grouping;
  const char* font;
  const char* rules;
};

const char kRomance[] = "e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5";
const std::map<std::string, Expected>& SpecTable() {
  static const std::map<std::string, Expected> table = {
      {"cs", {"", "\xC4\x8C" "e\xC5\xA1tina", "\xC2\xA0", 5, "",
              "one: i = 1 and v = 0; few: i = 2..4 and v = 0; many: v != 0"}},
      {"en", {"", "English", ",", 4, "", "one: i = 1 and v = 0"}},
      {"de", {"", "Deutsch", ".", 4, "", "one: i = 1 and v = 0"}},
      {"fr", {"", "Fran\xC3\xA7" "ais", "\xE2\x80\xAF", 4, "", nullptr}},
      {"es", {"", "Espa\xC3\xB1ol", ".", 5, "", nullptr}},
      {"pt", {"", "Portugu\xC3\xAAs (Brasil)", ".", 4, "", nullptr}},
      {"it", {"", "Italiano", ".", 5, "", nullptr}},
      {"pl", {"", "Polski", "\xC2\xA0", 5, "",
              "one: i = 1 and v = 0; few: v = 0 and i % 10 = 2..4 and i % 100 != 12..14; many: v = 0 and "
              "i != 1 and i % 10 = 0..1 or v = 0 and i % 10 = 5..9 or v = 0 and i % 100 = 12..14"}},
      {"ru", {"", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", "\xC2\xA0", 4, "",
              "one: v = 0 and i % 10 = 1 and i % 100 != 11; few: v = 0 and i % 10 = 2..4 and i % 100 != "
              "12..14; many: v = 0 and i % 10 = 0 or v = 0 and i % 10 = 5..9 or v = 0 and i % 100 = 11..14"}},
      {"ja", {"", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", ",", 4, "Yu Gothic UI", ""}},
      {"zh-Hans", {"zh-CN zh-SG", "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87", ",", 4,
                   "Microsoft YaHei UI", ""}},
      {"ko", {"", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", ",", 4, "Malgun Gothic", ""}},
  };
  return table;
}

std::string ExpectedRules(const std::string& tag, const Expected& e) {
  if (e.rules) return e.rules;
  if (tag == "fr") return std::string("one: i = 0,1; many: ") + kRomance;
  if (tag == "es") return std::string("one: n = 1; many: ") + kRomance;
  if (tag == "pt") return std::string("one: i = 0..1; many: ") + kRomance;
  return std::string("one: i = 1 and v = 0; many: ") + kRomance;  // it
}

struct Loaded {
  std::string file;
  std::string bytes;
  i18n::Catalog catalog;
  bool ok = false;
  std::string problem;  // why a pass failed
};

// QC_CATALOG_DIR, or the folder named by the environment variable of that name (to check
// catalogs that are not in the tree yet).
std::string CatalogDir() {
  const char* dir = std::getenv("QC_CATALOG_DIR");
  return dir && *dir ? dir : QC_CATALOG_DIR;
}

std::vector<fs::path> CatalogFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(CatalogDir()))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The program's own passes: header pass + check, then the full pass. A failure is kept in
// `problem` and reported by the first test (a failure here would skip the whole suite).
void LoadCatalog(const fs::path& path, Loaded& out) {
  out.file = path.filename().string();
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  out.bytes = ss.str();
  i18n::ParseError error;
  auto fail = [&](const char* stage) {
    out.problem = std::string(stage) + " fails at line " + std::to_string(error.line) + " (" + error.key +
                  "): " + error.message;
  };
  if (!i18n::ParseCatalog(out.bytes.data(), out.bytes.size(), true, out.catalog.entries, error))
    return fail("header pass");
  if (!i18n::ValidateHeader(out.catalog, error)) return fail("header check");
  i18n::EntryMap full;
  if (!i18n::ParseCatalog(out.bytes.data(), out.bytes.size(), false, full, error)) return fail("full pass");
  out.catalog.entries = std::move(full);
  out.ok = true;
}

// The categories the rules can give an integer (besides "other", which is always added).
std::set<std::string> IntegerCategories(const std::vector<i18n::PluralRule>& rules) {
  std::set<std::string> cats{"other"};
  std::vector<std::int64_t> samples;
  for (std::int64_t n = 0; n <= 100000; ++n) samples.push_back(n);
  for (std::int64_t p = 1000000; p <= 100000000000000000; p *= 10)
    for (std::int64_t k = 1; k <= 20; ++k) samples.push_back(p * k / 10 * 10), samples.push_back(p * k + 1);
  for (const auto& rule : rules)
    for (const auto& clause : rule.condition)
      for (const auto& rel : clause) {
        for (const auto& [lo, hi] : rel.ranges)
          for (std::uint64_t v : {lo, hi, lo + 1, hi + 1})
            if (v < static_cast<std::uint64_t>(INT64_MAX)) samples.push_back(static_cast<std::int64_t>(v));
        if (rel.modulus != 0 && rel.modulus < static_cast<std::uint64_t>(INT64_MAX / 4))
          for (std::int64_t k = 1; k <= 3; ++k)
            for (std::int64_t d = -2; d <= 2; ++d) samples.push_back(static_cast<std::int64_t>(rel.modulus) * k + d);
      }
  for (std::int64_t n : samples) cats.insert(i18n::PluralCategory(rules, n));
  return cats;
}

std::vector<std::string> KeysInFileOrder(const i18n::EntryMap& entries) {
  std::vector<std::pair<std::uint32_t, std::string>> lines;
  for (const auto& [key, e] : entries) lines.emplace_back(e.line, key);
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> keys;
  for (auto& [line, key] : lines) keys.push_back(key);
  return keys;
}

bool IsOptionalHeader(const std::string& key) { return key == "katalog.dalsi_znacky" || key == "katalog.pismo"; }

std::set<std::string> Placeholders(const i18n::Entry& e) {
  std::set<std::string> names;
  for (const auto& s : e.segments)
    if (s.placeholder) names.insert(s.name);
  return names;
}

std::string Join(const std::set<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += "{" + n + "}";
  return out.empty() ? "(none)" : out;
}

int Mnemonics(const i18n::String& text) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;  // "&&" is a literal ampersand
      continue;
    }
    ++count;
  }
  return count;
}

bool HasHeading(const i18n::String& text) {
  return text.find(i18n::String(2, static_cast<i18n::Char>('\n'))) != i18n::String::npos;
}

class ShippedCatalogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const fs::path& path : CatalogFiles()) {
      auto loaded = std::make_unique<Loaded>();
      LoadCatalog(path, *loaded);
      all_.push_back(std::move(loaded));
    }
  }
  static void TearDownTestSuite() { all_.clear(); }

  static const Loaded* English() {
    for (const auto& l : all_)
      if (l->file == "en.txt" && l->ok) return l.get();
    return nullptr;
  }

  // English plural bases: keys "<base>.other" of the English catalog.
  static std::set<std::string> PluralBases(const Loaded& en) {
    std::set<std::string> bases;
    for (const auto& [key, e] : en.catalog.entries)
      if (key.size() > 6 && key.compare(key.size() - 6, 6, ".other") == 0) bases.insert(key.substr(0, key.size() - 6));
    return bases;
  }

  // The base of a plural key ("" when the key is no plural form of an English plural base).
  static std::string BaseOf(const std::string& key, const std::set<std::string>& bases) {
    const std::size_t dot = key.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string base = key.substr(0, dot), cat = key.substr(dot + 1);
    if (!bases.count(base)) return {};
    for (const char* c : kCategoryOrder)
      if (cat == c) return base;
    return {};
  }

  static std::vector<std::unique_ptr<Loaded>> all_;
};

std::vector<std::unique_ptr<Loaded>> ShippedCatalogs::all_;

TEST_F(ShippedCatalogs, EnglishExistsAndAllPassTheProgramsOwnParse) {
  ASSERT_FALSE(all_.empty()) << "no catalogs in " << CatalogDir();
  ASSERT_NE(English(), nullptr) << "en.txt missing or invalid in " << CatalogDir();
  for (const auto& l : all_) EXPECT_TRUE(l->ok) << l->file << ": " << l->problem;
  EXPECT_EQ(English()->catalog.entries.size(), 291u) << "the English catalog has 291 keys";
}

TEST_F(ShippedCatalogs, HeadersMatchTheSpecTable) {
  for (const auto& l : all_) {
    if (!l->ok) continue;
    const i18n::Catalog& c = l->catalog;
    EXPECT_EQ(c.tag + ".txt", l->file) << "katalog.znacka must match the file name";
    auto it = SpecTable().find(c.tag);
    if (it == SpecTable().end()) {
      ADD_FAILURE() << l->file << ": tag " << c.tag << " is not one of the twelve languages";
      continue;
    }
    const Expected& e = it->second;
    std::string aliases;
    for (const auto& a : c.aliases) aliases += (aliases.empty() ? "" : " ") + a;
    EXPECT_EQ(aliases, e.aliases) << l->file;
    EXPECT_EQ(S(c.name), e.name) << l->file;
    EXPECT_FALSE(c.rtl) << l->file;
    EXPECT_EQ(S(c.thousandsSeparator), e.separator) << l->file;
    EXPECT_EQ(c.groupingFrom, e.grouping) << l->file;
    EXPECT_EQ(S(c.uiFontFace), e.font) << l->file;
    EXPECT_EQ(S(i18n::RenderPlain(c.entries.at("katalog.mnozna_cisla"))), ExpectedRules(c.tag, e)) << l->file;
  }
}

TEST_F(ShippedCatalogs, EveryCatalogHasTheEnglishKeysInOrder) {
  const Loaded* en = English();
  ASSERT_NE(en, nullptr);
  const std::set<std::string> bases = PluralBases(*en);
  EXPECT_EQ(bases, (std::set<std::string>{"pico.hotovo", "nabidka.zamek.z_dokumentu", "nabidka.velikost_bodu",
                                          "nabidka.velikost_z_dokumentu"}));
  for (const auto& l : all_) {
    if (!l->ok) continue;
    const std::set<std::string> cats = IntegerCategories(l->catalog.pluralRules);
    // English order, each plural group replaced by this language's forms in CLDR order.
    std::vector<std::string> want;
    std::set<std::string> done;
    for (const std::string& key : KeysInFileOrder(en->catalog.entries)) {
      if (IsOptionalHeader(key)) continue;
      const std::string base = BaseOf(key, bases);
      if (base.empty()) {
        want.push_back(key);
      } else if (done.insert(base).second) {
        for (const char* cat : kCategoryOrder)
          if (cats.count(cat)) want.push_back(base + "." + cat);
      }
    }
    std::vector<std::string> got;
    for (const std::string& key : KeysInFileOrder(l->catalog.entries))
      if (!IsOptionalHeader(key)) got.push_back(key);
    const std::set<std::string> wantSet(want.begin(), want.end()), gotSet(got.begin(), got.end());
    for (const auto& k : wantSet)
      if (!gotSet.count(k)) ADD_FAILURE() << l->file << ": missing key " << k;
    for (const auto& k : gotSet)
      if (!wantSet.count(k)) ADD_FAILURE() << l->file << ": unexpected key " << k;
    if (wantSet == gotSet) {
      for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] != got[i]) {
          ADD_FAILURE() << l->file << ": key " << got[i] << " (line " << l->catalog.entries.at(got[i]).line
                        << ") stands where English order has " << want[i];
          break;
        }
      }
    }
  }
}

TEST_F(ShippedCatalogs, PlaceholdersHeadingsAndMnemonicsFollowEnglish) {
  const Loaded* en = English();
  ASSERT_NE(en, nullptr);
  const std::set<std::string> bases = PluralBases(*en);
  for (const auto& l : all_) {
    if (!l->ok) continue;
    for (const auto& [key, entry] : l->catalog.entries) {
      if (key.rfind("katalog.", 0) == 0) continue;
      // the English counterpart: the same key, or for a plural form the same category or ".other"
      const i18n::Entry* ref = nullptr;
      if (auto it = en->catalog.entries.find(key); it != en->catalog.entries.end()) {
        ref = &it->second;
      } else if (const std::string base = BaseOf(key, bases); !base.empty()) {
        ref = &en->catalog.entries.at(base + ".other");
      }
      if (ref == nullptr) continue;  // reported by the key-set test
      const i18n::String text = i18n::RenderPlain(entry), enText = i18n::RenderPlain(*ref);
      EXPECT_EQ(Join(Placeholders(entry)), Join(Placeholders(*ref))) << l->file << ": " << key;
      EXPECT_EQ(HasHeading(text), HasHeading(enText))
          << l->file << ": " << key << (HasHeading(enText) ? " needs" : " must not have")
          << " a heading (a blank line \\n\\n) like English";
      if (Mnemonics(enText) > 0)
        EXPECT_EQ(Mnemonics(text), 1) << l->file << ": " << key << " needs exactly one mnemonic &: " << S(text);
    }
  }
}

TEST_F(ShippedCatalogs, EnglishLabelsHaveOneMnemonic) {
  const Loaded* en = English();
  ASSERT_NE(en, nullptr);
  for (const auto& [key, entry] : en->catalog.entries) {
    const int n = Mnemonics(i18n::RenderPlain(entry));
    EXPECT_LE(n, 1) << key;
    if (key.rfind("nabidka.", 0) == 0 && key.find("z_dokumentu") == std::string::npos &&
        key.find("velikost_bodu") == std::string::npos && key != "nabidka.pismo.z_dokumentu_chybi")
      EXPECT_EQ(n, 1) << "menu item without a mnemonic: " << key;
  }
}

TEST_F(ShippedCatalogs, RegistryOfTheShippedCatalogsChoosesAndLoadsEach) {
  // The files in the resource order (cs en de fr es pt it pl ru ja zh-Hans ko), ids from 130.
  const char* const order[] = {"cs", "en", "de", "fr", "es", "pt", "it", "pl", "ru", "ja", "zh-Hans", "ko"};
  std::vector<i18n::ResourceSpan> spans;
  int id = 130;
  for (const char* tag : order) {
    for (const auto& l : all_)
      if (l->file == std::string(tag) + ".txt") spans.push_back({id, l->bytes.data(), l->bytes.size()});
    ++id;
  }
  i18n::Registry r;
  r.Init(spans, {"xx"});
  ASSERT_EQ(r.size(), static_cast<int>(spans.size()));
  ASSERT_GE(r.CurrentIndex(), 0);
  EXPECT_EQ(r[r.CurrentIndex()].tag, "en");
  for (int i = 0; i < r.size(); ++i) {
    const std::string tag = r[i].tag;
    r.SetLanguage(tag);
    if (r.size() != static_cast<int>(spans.size())) {
      ADD_FAILURE() << tag << ": the registry removed a catalog while loading it";
      break;
    }
    EXPECT_EQ(r[r.CurrentIndex()].tag, tag);
    const i18n::Chain chain = r.FallbackChain(r.CurrentIndex());
    EXPECT_EQ(S(i18n::TrIn(chain, "katalog.znacka")), tag);
    for (std::int64_t n : {0, 1, 2, 5, 22, 1000000})
      EXPECT_EQ(S(i18n::TrCountIn(chain, "pico.hotovo", n)).find("pico.hotovo"), std::string::npos) << tag << " " << n;
  }
  EXPECT_EQ(r.size(), static_cast<int>(spans.size())) << "no shipped catalog was removed";
}

}  // namespace

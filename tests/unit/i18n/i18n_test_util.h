// Helpers shared by the localisation tests: UTF-8 literals in, UTF-8 out (so the same tests
// build where i18n::String is std::u16string and where it is std::wstring), and small
// synthetic catalogs.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "i18n/i18n.h"

namespace i18ntest {

// UTF-8 literal -> i18n::String (the literal must be valid UTF-8).
inline i18n::String U(std::string_view utf8) {
  i18n::String out;
  EXPECT_TRUE(i18n::DecodeUtf8(utf8, out)) << "test literal is not UTF-8";
  return out;
}

// i18n::String -> UTF-8, for comparisons and readable failure messages.
inline std::string S(i18n::StringView text) { return i18n::ToUtf8(text); }

// A header for a synthetic catalog; `extra` lines (already with "\n") follow the six keys.
inline std::string Header(const std::string& tag, const std::string& rules = "one: i = 1 and v = 0",
                          const std::string& separator = ",", const std::string& groupingFrom = "4",
                          const std::string& extra = "") {
  return "katalog.znacka=" + tag + "\nkatalog.nazev=Name " + tag + "\nkatalog.smer=ltr\n" +
         "katalog.mnozna_cisla=" + rules + "\nkatalog.oddelovac_tisicu=" + separator +
         "\nkatalog.skupiny_od=" + groupingFrom + "\n" + extra;
}

// Keeps catalog bytes alive for registries that point into them.
class Bytes {
 public:
  i18n::ResourceSpan Span(int id, std::string text) {
    store_.push_back(std::move(text));
    return i18n::ResourceSpan{id, store_.back().data(), store_.back().size()};
  }

 private:
  std::deque<std::string> store_;
};

// A fully parsed and validated catalog from text (test fails if it is not valid).
inline std::unique_ptr<i18n::Catalog> Load(const std::string& text) {
  auto c = std::make_unique<i18n::Catalog>();
  i18n::ParseError error;
  EXPECT_TRUE(i18n::ParseCatalog(text.data(), text.size(), false, c->entries, error))
      << error.line << " " << error.key << " " << error.message;
  EXPECT_TRUE(i18n::ValidateHeader(*c, error)) << error.key << " " << error.message;
  return c;
}

}  // namespace i18ntest

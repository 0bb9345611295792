// The plural-rule grammar and the category of integer counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/plural.h"

namespace {

// The katalog.mnozna_cisla values of the shipped catalogs.
const char kCs[] = "one: i = 1 and v = 0; few: i = 2..4 and v = 0; many: v != 0";
// Only the integer 1, with no visible fraction digits, is one.
const char kEn[] = "one: i = 1 and v = 0";
const char kFr[] = "one: i = 0,1; many: e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5";
// A last digit of 2 to 4 is few unless the last two digits are 12 to 14. Those numbers, last
// digits 5 to 9, and last digits 0 and 1 (other than the number 1 itself) are many. So 22 is few
// while 12 and 25 are many.
const char kPl[] =
    "one: i = 1 and v = 0; few: v = 0 and i % 10 = 2..4 and i % 100 != 12..14; many: v = 0 and "
    "i != 1 and i % 10 = 0..1 or v = 0 and i % 10 = 5..9 or v = 0 and i % 100 = 12..14";
// A last digit of 1 is one unless the number ends in 11, so 21 is one and 11 is many. A last digit
// of 2 to 4 is few unless the number ends in 12 to 14.
const char kRu[] =
    "one: v = 0 and i % 10 = 1 and i % 100 != 11; few: v = 0 and i % 10 = 2..4 and i % 100 != "
    "12..14; many: v = 0 and i % 10 = 0 or v = 0 and i % 10 = 5..9 or v = 0 and i % 100 = 11..14";
// An empty rule list is valid and puts every count in other.
const char kJa[] = "";

// The counts are picked to reach each branch: 0 and 1, the few range, the teens that Polish and
// Russian treat apart, the twenties where only the last digit counts, and a million for the French
// many rule.
const std::int64_t kCounts[] = {0, 1, 2, 5, 11, 12, 21, 22, 25, 1000000};

struct Language {
  const char* tag;
  const char* rules;
  // categories of kCounts, in order
  std::vector<std::string> want;
};

// Expected categories line up with kCounts by position. French 1000000 is many because its i is a
// nonzero multiple of 1000000 with e = 0.
const Language kLanguages[] = {
    {"en", kEn, {"other", "one", "other", "other", "other", "other", "other", "other", "other", "other"}},
    {"cs", kCs, {"other", "one", "few", "other", "other", "other", "other", "other", "other", "other"}},
    {"ru", kRu, {"many", "one", "few", "many", "many", "many", "one", "few", "many", "many"}},
    {"fr", kFr, {"one", "one", "other", "other", "other", "other", "other", "other", "other", "many"}},
    {"pl", kPl, {"many", "one", "few", "many", "many", "many", "many", "few", "many", "many"}},
    {"ja", kJa, {"other", "other", "other", "other", "other", "other", "other", "other", "other", "other"}},
};

TEST(PluralCategory, SpecLanguagesOverTheTestCounts) {
  for (const Language& lang : kLanguages) {
    std::vector<i18n::PluralRule> rules;
    ASSERT_TRUE(i18n::ParsePluralRules(lang.rules, rules)) << lang.tag;
    for (std::size_t k = 0; k < std::size(kCounts); ++k) {
      EXPECT_EQ(i18n::PluralCategory(rules, kCounts[k]), lang.want[k]) << lang.tag << " " << kCounts[k];
      // A negative count must give the same category as its magnitude.
      EXPECT_EQ(i18n::PluralCategory(rules, -kCounts[k]), lang.want[k]) << lang.tag << " -" << kCounts[k];
    }
  }
}

TEST(PluralCategory, CzechNeverGivesManyForIntegers) {
  std::vector<i18n::PluralRule> rules;
  ASSERT_TRUE(i18n::ParsePluralRules(kCs, rules));
  // Czech many needs v != 0, and an integer has no fraction digits, so no integer count may reach
  // it.
  for (std::int64_t n = 0; n < 2000; ++n) EXPECT_NE(i18n::PluralCategory(rules, n), "many") << n;
}

TEST(PluralCategory, ExtremeCounts) {
  std::vector<i18n::PluralRule> rules;
  // 9223372036854775808 is the magnitude of INT64_MIN, which n must reach without overflow.
  // INT64_MAX ends in 7, so it is two.
  ASSERT_TRUE(i18n::ParsePluralRules("one: n = 9223372036854775808; two: n % 10 = 7", rules));
  EXPECT_EQ(i18n::PluralCategory(rules, INT64_MIN), "one");
  EXPECT_EQ(i18n::PluralCategory(rules, INT64_MAX), "two");
}

TEST(PluralCategory, FirstMatchingRuleWins) {
  std::vector<i18n::PluralRule> rules;
  // Categories may repeat, and rules are tried in their written order. So 1 matches the first few
  // before one, and 3 reaches the last rule because f, t, w and c are all zero for an integer.
  ASSERT_TRUE(i18n::ParsePluralRules("few: n = 1; one: n = 1; few: n = 2; two: f = 0 and t = 0 and w = 0 and c = 0", rules));
  EXPECT_EQ(i18n::PluralCategory(rules, 1), "few");
  EXPECT_EQ(i18n::PluralCategory(rules, 2), "few");
  EXPECT_EQ(i18n::PluralCategory(rules, 3), "two");
}

struct Grammar {
  const char* text;
  bool valid;
  // Invalid rows leave this at zero, which is also what a failed parse must leave in the vector.
  std::size_t rules = 0;
};

// Blanks, tabs and empty rules between semicolons are ignored. other is never written as a rule
// and names must be lowercase. Numbers are unsigned, a range may not run backwards and the modulus
// may not be zero. A 19-digit literal is accepted while a 20-digit one is not.
const Grammar kGrammar[] = {
    {"", true, 0},
    {" ; ;\t", true, 0},
    {kCs, true, 3},
    {kFr, true, 2},
    {kPl, true, 3},
    {kRu, true, 3},
    {"one:n=1", true, 1},
    {"one: n = 1;", true, 1},
    {"zero: n = 0; one: n = 1; two: n = 2; few: n = 3; many: n = 4", true, 5},
    {"one: n % 1 0 = 1", true, 1},  // blanks inside a relation are removed
    {"one: n = 1,2,5..9", true, 1},
    {"one: n = 1..1", true, 1},
    {"one: n != 0..5", true, 1},
    {"one: n = 1 andx v = 0", false},  // "andx" is no word: the relation is "n=1andxv=0"
    {"one: i = 1 and\tv = 0", true, 1},
    {"one: n = 9999999999999999999", true, 1},
    {"one: n % 9999999999999999999 = 1", true, 1},
    {"other: n = 1", false},
    {"One: n = 1", false},
    {"one n = 1", false},
    {"one:", false},
    {"one: ", false},
    {": n = 1", false},
    {"one: x = 1", false},
    {"one: N = 1", false},
    {"one: n == 1", false},
    {"one: n 1", false},
    {"one: n =", false},
    {"one: n = 1,", false},
    {"one: n = ,1", false},
    {"one: n = 5..2", false},
    {"one: n = 1...2", false},
    {"one: n = 1..", false},
    {"one: n % 0 = 1", false},
    {"one: n % = 1", false},
    {"one: n = 10000000000000000000", false},
    {"one: n = 1 and", false},
    {"one: or n = 1", false},
    {"one: n = 1 or or n = 2", false},
    {"one: n = 1 and and v = 0", false},
    {"one: n = 1; few", false},
    {"one: n = -1", false},
    {"one: n = 1 ; many: v = 0 @", false},
};

TEST(ParsePluralRules, Grammar) {
  for (const Grammar& g : kGrammar) {
    // Starting with two rules shows that a failed parse clears the vector and a good one replaces
    // its contents.
    std::vector<i18n::PluralRule> rules(2);
    EXPECT_EQ(i18n::ParsePluralRules(g.text, rules), g.valid) << g.text;
    EXPECT_EQ(rules.size(), g.valid ? g.rules : 0u) << g.text;
  }
}

// A condition is a list of alternatives joined by or, and each alternative is a list of relations
// joined by and. '0,1' becomes two one-value ranges, modulus 0 means no %, and != sets negated.
TEST(ParsePluralRules, Structure) {
  std::vector<i18n::PluralRule> rules;
  ASSERT_TRUE(i18n::ParsePluralRules(kFr, rules));
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].category, "one");
  ASSERT_EQ(rules[0].condition.size(), 1u);
  ASSERT_EQ(rules[0].condition[0].size(), 1u);
  const i18n::Relation& one = rules[0].condition[0][0];
  EXPECT_EQ(one.operand, 'i');
  EXPECT_EQ(one.modulus, 0u);
  EXPECT_FALSE(one.negated);
  EXPECT_EQ(one.ranges, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {1, 1}}));
  EXPECT_EQ(rules[1].category, "many");
  ASSERT_EQ(rules[1].condition.size(), 2u);
  ASSERT_EQ(rules[1].condition[0].size(), 4u);
  const i18n::Relation& mod = rules[1].condition[0][2];
  EXPECT_EQ(mod.operand, 'i');
  EXPECT_EQ(mod.modulus, 1000000u);
  // The second relation, i != 0, is the negated one.
  EXPECT_EQ(rules[1].condition[0][1].negated, true);
  ASSERT_EQ(rules[1].condition[1].size(), 1u);
  EXPECT_EQ(rules[1].condition[1][0].operand, 'e');
  EXPECT_TRUE(rules[1].condition[1][0].negated);
  EXPECT_EQ(rules[1].condition[1][0].ranges, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 5}}));
}

}  // namespace

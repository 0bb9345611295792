// Plural rules: the grammar of katalog.mnozna_cisla and the choice of a category
// for an integer count. Pure: no windows.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace i18n {

struct Relation {
  char operand = 'n';           // one of "niftvwce"
  std::uint64_t modulus = 0;    // 0: none
  bool negated = false;         // the operator was "!="
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // inclusive low..high
};

struct PluralRule {
  std::string category;                        // "zero", "one", "two", "few" or "many"
  std::vector<std::vector<Relation>> condition;  // or-clauses of and-ed relations
};

// Parses the rules (UTF-8 text). Clears `rules` first; on invalid rules returns false (the
// list is then cleared again). An empty text is valid and gives no rules.
bool ParsePluralRules(std::string_view text, std::vector<PluralRule>& rules);

// The category of an integer count: the first rule with a matching or-clause, or "other".
// n and i are the absolute value of the count; f, t, v, w, c and e are 0.
std::string PluralCategory(const std::vector<PluralRule>& rules, std::int64_t count);

}  // namespace i18n

/*
 * Parses plural-rule text into PluralRule lists and picks a category for an integer count. The
 * text is split at ';' into "category: condition" pieces. Each condition is split at the word
 * "or", then at "and", and each relation is compiled into an operand, an optional modulus, an
 * operator and inclusive ranges. PluralCategory walks the rules in order and returns the first
 * category with a clause whose relations all hold, else "other".
 */
#include "i18n/plural.h"

namespace i18n {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Cuts `text` at every occurrence of `word` that has a blank or the start/end of the text on
// both sides.
std::vector<std::string_view> SplitAtWord(std::string_view text, std::string_view word) {
  std::vector<std::string_view> parts;
  std::size_t start = 0, pos = 0;
  while ((pos = text.find(word, pos)) != std::string_view::npos) {
    const std::size_t end = pos + word.size();
    const bool before = pos == 0 || IsBlank(text[pos - 1]);
    const bool after = end == text.size() || IsBlank(text[end]);
    if (before && after) {
      parts.push_back(text.substr(start, pos - start));
      start = end;
      pos = end;
    } else {
      // A match without word boundaries advances by only one position, so overlapping candidates
      // are still checked.
      ++pos;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

// 1 to 19 decimal digits at s[pos...]; advances pos.
bool ReadNumber(const std::string& s, std::size_t& pos, std::uint64_t& value) {
  std::size_t digits = 0;
  value = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    // The cap is 19 digits: 9999999999999999999 still fits in uint64_t, but a twentieth digit
    // could overflow it.
    if (++digits > 19) return false;
    value = value * 10 + static_cast<std::uint64_t>(s[pos] - '0');
    ++pos;
  }
  return digits > 0;
}

bool ParseRelation(std::string_view text, Relation& rel) {
  std::string s;
  // Blanks are dropped everywhere, so "n % 10 = 1" and "n%10=1" parse the same.
  for (char c : text)
    if (!IsBlank(c)) s.push_back(c);
  if (s.empty() || std::string_view("niftvwce").find(s[0]) == std::string_view::npos) return false;
  rel = Relation{};
  rel.operand = s[0];
  std::size_t pos = 1;
  if (pos < s.size() && s[pos] == '%') {
    ++pos;
    // A modulus of 0 is refused because 0 is the value Relation reserves for no modulus.
    if (!ReadNumber(s, pos, rel.modulus) || rel.modulus == 0) return false;
  }
  // "!=" is tried before "=". With pos at the end, compare sees an empty tail, so a missing
  // operator fails here instead of throwing.
  if (s.compare(pos, 2, "!=") == 0) {
    rel.negated = true;
    pos += 2;
  } else if (pos < s.size() && s[pos] == '=') {
    pos += 1;
  } else {
    return false;
  }
  // This reads a comma list of values or low..high ranges: "2..4,22..24" gives (2,4) and (22,24).
  // A trailing comma fails in ReadNumber, and a reversed range like 5..3 is refused.
  for (;;) {
    std::uint64_t low, high;
    if (!ReadNumber(s, pos, low)) return false;
    high = low;
    if (s.compare(pos, 2, "..") == 0) {
      pos += 2;
      if (!ReadNumber(s, pos, high) || high < low) return false;
    }
    rel.ranges.emplace_back(low, high);
    if (pos == s.size()) return true;
    if (s[pos] != ',') return false;
    ++pos;
  }
}

bool ParseRules(std::string_view text, std::vector<PluralRule>& rules) {
  std::size_t start = 0;
  // The <= lets the piece after the last ';' be read. Empty pieces, from an empty text or doubled
  // ';', are skipped.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = Trim(text.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view category = Trim(piece.substr(0, colon));
    // "other" is not accepted as a category; it is only the result when no rule matches.
    if (category != "zero" && category != "one" && category != "two" && category != "few" &&
        category != "many")
      return false;
    const std::string_view condition = Trim(piece.substr(colon + 1));
    if (condition.empty()) return false;
    PluralRule rule;
    rule.category = std::string(category);
    for (std::string_view clause : SplitAtWord(condition, "or")) {
      std::vector<Relation> relations;
      for (std::string_view relText : SplitAtWord(clause, "and")) {
        Relation rel;
        if (!ParseRelation(relText, rel)) return false;
        relations.push_back(std::move(rel));
      }
      rule.condition.push_back(std::move(relations));
    }
    rules.push_back(std::move(rule));
  }
  return true;
}

bool Holds(const Relation& rel, std::uint64_t absCount) {
  // Only n and i see the count; every other operand evaluates as 0, so "v = 0" always holds and "v
  // = 1" never does.
  std::uint64_t value = (rel.operand == 'n' || rel.operand == 'i') ? absCount : 0;
  if (rel.modulus != 0) value %= rel.modulus;
  bool inRange = false;
  for (const auto& [low, high] : rel.ranges) {
    if (value >= low && value <= high) {
      inRange = true;
      break;
    }
  }
  // Comparing with negated inverts the result for "!=". For "n % 10 = 1" and count 21, 21 % 10 = 1
  // is in range, giving true; with "!=" it gives false.
  return inRange != rel.negated;
}

}  // namespace

bool ParsePluralRules(std::string_view text, std::vector<PluralRule>& rules) {
  rules.clear();
  if (ParseRules(text, rules)) return true;
  // Clearing again on failure means no rules parsed before the faulty piece are kept.
  rules.clear();
  return false;
}

std::string PluralCategory(const std::vector<PluralRule>& rules, std::int64_t count) {
  // Unsigned negation gives the magnitude even for INT64_MIN, so -1 and 1 fall into the same
  // category.
  const std::uint64_t absCount =
      count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  for (const PluralRule& rule : rules) {
    for (const std::vector<Relation>& clause : rule.condition) {
      bool all = true;
      for (const Relation& rel : clause) {
        if (!Holds(rel, absCount)) {
          all = false;
          break;
        }
      }
      if (all) return rule.category;
    }
  }
  return "other";
}

}  // namespace i18n

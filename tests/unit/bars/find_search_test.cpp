/*
 * Checks FindInText over a table of cases covering direction, wrap-around, case, CR LF line
 * breaks, clamped selections and empty input, and checks ShownNeedle's 40-unit cut with an
 * ellipsis. Each case is written in ASCII and widened by U. When a case does not match case, Lower
 * lowers both the text and the needle before the call, so FindInText itself compares units
 * exactly. The found position is checked only when the outcome is not NotFound, because a NotFound
 * result carries no position worth comparing.
 */
#include "bars/find_search.h"

#include <gtest/gtest.h>

#include <cwctype>

namespace {

using bars::FindInText;
using bars::FindOutcome;
using bars::ShownNeedle;

// Widens each byte to one i18n::Char, so only ASCII maps correctly, and the offsets in the case
// table count bytes and units alike.
i18n::String U(const char* ascii) {
  i18n::String out;
  for (const char* p = ascii; *p; ++p) out.push_back(static_cast<i18n::Char>(*p));
  return out;
}

// Stands in for the lower-casing the Win32 side does before a search without match case.
i18n::String Lower(i18n::String text) {
  // Lowers each unit on its own with towlower; for these ASCII cases only A to Z change.
  for (auto& c : text) c = static_cast<i18n::Char>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

TEST(FindInText, ForwardBackwardWrapCaseAndLineBreaks) {
  struct Case {
    const char* what;
    const char* text;
    const char* needle;
    // The selection the search starts from. Forward searching begins at selEnd, so a selected
    // match is not found again; backward searching takes a match that starts before selStart.
    std::size_t selStart, selEnd;
    bool forward;
    bool matchCase;
    FindOutcome outcome;
    // Expected start offset of the match; it is ignored for NotFound cases.
    std::size_t position;
  };
  // abc at 0, 8 and 21, the line break at 11-12, ABC at 13, end at 17; 24 units.
  const char* kText = "abc xyz abc\r\nABC end abc";
  // Traced examples: a caret at 5 going backward finds xyz at 4, although that match runs past the
  // caret. A selection of 0 to 3 going backward finds no start before 0 and wraps to 21. A
  // selection of 9 to 99 in "abc" is clamped to 3, so the forward search wraps to 0. In "aaaa", a
  // caret at 1 finds the overlapping "aa" at 1, not at 2.
  const Case cases[] = {
      {"forward from the start", kText, "abc", 0, 0, true, true, FindOutcome::Found, 0},
      {"forward skips the selected match", kText, "abc", 0, 3, true, true, FindOutcome::Found, 8},
      {"forward from after the last wraps to the first", kText, "abc", 21, 24, true, true, FindOutcome::Wrapped, 0},
      {"forward at the very end wraps", kText, "end", 24, 24, true, true, FindOutcome::Wrapped, 17},
      {"backward from 0 wraps to the last", kText, "abc", 0, 0, false, true, FindOutcome::Wrapped, 21},
      {"backward before the selected match", kText, "abc", 8, 11, false, true, FindOutcome::Found, 0},
      {"backward finds a match just before the caret", kText, "xyz", 5, 5, false, true, FindOutcome::Found, 4},
      {"backward from inside the first match wraps", kText, "abc", 0, 3, false, true, FindOutcome::Wrapped, 21},
      {"match case skips other case", kText, "ABC", 0, 0, true, true, FindOutcome::Found, 13},
      {"match case: none in lower case", kText, "END", 0, 0, true, true, FindOutcome::NotFound, 0},
      {"without match case ABC finds abc", kText, "ABC", 0, 0, true, false, FindOutcome::Found, 0},
      {"without match case END is found", kText, "END", 0, 0, true, false, FindOutcome::Found, 17},
      {"needle spanning the line break", kText, "abc\r\nABC", 0, 0, true, true, FindOutcome::Found, 8},
      {"needle spanning the line break, backward", kText, "c\r\nA", 0, 0, false, true, FindOutcome::Wrapped, 10},
      {"half a line end", kText, "\nABC", 12, 12, true, true, FindOutcome::Found, 12},
      {"not found", kText, "nothing", 0, 0, true, false, FindOutcome::NotFound, 0},
      {"needle longer than the text", "ab", "abc", 0, 0, false, true, FindOutcome::NotFound, 0},
      {"empty needle finds nothing", kText, "", 0, 0, true, true, FindOutcome::NotFound, 0},
      {"empty text", "", "a", 0, 0, true, true, FindOutcome::NotFound, 0},
      {"selection past the end is clamped", "abc", "a", 9, 99, true, true, FindOutcome::Wrapped, 0},
      {"only occurrence is the selected one (forward wraps onto it)", "one", "one", 0, 3, true, true,
       FindOutcome::Wrapped, 0},
      {"only occurrence is the selected one (backward wraps onto it)", "one", "one", 0, 3, false, true,
       FindOutcome::Wrapped, 0},
      {"overlapping occurrences advance by one", "aaaa", "aa", 1, 1, true, true, FindOutcome::Found, 1},
  };
  for (const Case& c : cases) {
    i18n::String text = U(c.text);
    i18n::String needle = U(c.needle);
    if (!c.matchCase) {
      text = Lower(text);
      needle = Lower(needle);
    }
    // The needle and text reaching FindInText are already lowered when the case does not match
    // case, which is how "END" finds "end" at 17.
    const auto result = FindInText(text, needle, c.selStart, c.selEnd, c.forward);
    EXPECT_EQ(result.outcome, c.outcome) << c.what;
    if (result.outcome != FindOutcome::NotFound) {
      EXPECT_EQ(result.position, c.position) << c.what;
    }
  }
}

// 40 units pass through unchanged. Fifty units become the first 40 followed by U+2026, so the
// shown form is never more than 41 units long.
TEST(ShownNeedle, FortyUnitsThenAnEllipsisNeverHalfAPair) {
  const i18n::String forty(40, u'x');
  EXPECT_EQ(ShownNeedle(forty), forty);
  const i18n::String fifty(50, u'y');
  i18n::String want(40, u'y');
  want.push_back(0x2026);
  EXPECT_EQ(ShownNeedle(fifty), want);

  // The 40th unit is the high half of a surrogate pair: the pair goes entirely.
  i18n::String paired(39, u'z');
  // The high half lands at index 39, the 40th unit. Keeping it would split the pair, so the cut
  // moves back to 39 units before the ellipsis.
  paired.push_back(0xD83D);
  paired.push_back(0xDE00);
  paired.append(5, u'z');
  i18n::String cut(39, u'z');
  cut.push_back(0x2026);
  EXPECT_EQ(ShownNeedle(paired), cut);

  // A pair that ends at the 40th unit stays whole.
  i18n::String whole(38, u'z');
  // Here the pair sits at indices 38 and 39 and ends exactly at the 40th unit, so all 40 units are
  // kept before the ellipsis.
  whole.push_back(0xD83D);
  whole.push_back(0xDE00);
  whole.append(3, u'z');
  i18n::String kept = whole.substr(0, 40);
  kept.push_back(0x2026);
  EXPECT_EQ(ShownNeedle(whole), kept);
  // An empty needle stays empty and gets no ellipsis.
  EXPECT_EQ(ShownNeedle(i18n::String()), i18n::String());
}

}  // namespace

/*
 * Checks the new-password helpers: counting code points in UTF-16 text where lone surrogates count
 * as one each, choosing both the live check line and the final verdict from the same state of the
 * two boxes, and turning a strength list index into memory, pass and lane costs, with -1 treated
 * as the middle entry.
 */
#include "pwd/new_password_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace pwd {
namespace {

// Copies each UTF-16 unit into one wchar_t, so the counter sees the same surrogate units whatever
// the width of wchar_t.
std::size_t Count(const std::u16string& s) {
  std::wstring w(s.begin(), s.end());
  return CountCodePoints(w.c_str(), w.size());
}

TEST(NewPasswordRules, SurrogatePairsCountOnceAndLoneSurrogatesCountToo) {
  EXPECT_EQ(Count(u""), 0u);
  EXPECT_EQ(Count(u"abc"), 3u);
  EXPECT_EQ(Count(u"\U0001F600\U0001F601"), 2u);
  EXPECT_EQ(Count(u"a\xD83D"), 2u);           // a high surrogate at the end
  EXPECT_EQ(Count(u"\xDE00\xD83D" u"b"), 3u);  // reversed halves are two lone ones
}

struct CheckCase {
  const char* name;
  BoxesState boxes;
  CheckLine line;
  FinalCheck final;
};

// The two decisions can differ for one state: a long password with an empty confirmation shows
// Clear while typing but is refused as Mismatch at the end.
TEST(NewPasswordRules, CheckLineAndFinalCheckFollowTheBoxes) {
  const CheckCase cases[] = {
      {"both empty", {0, 0, false, true, false}, CheckLine::Clear, FinalCheck::Empty},
      {"confirmation typed first", {0, 3, false, false, false}, CheckLine::TooShort, FinalCheck::Mismatch},
      {"short and equal", {5, 5, false, true, false}, CheckLine::TooShort, FinalCheck::TooShort},
      {"long, confirmation empty", {12, 0, true, false, false}, CheckLine::Clear, FinalCheck::Mismatch},
      {"long, different", {12, 12, true, false, false}, CheckLine::Mismatch, FinalCheck::Mismatch},
      {"long, equal", {14, 14, true, true, false}, CheckLine::Meets, FinalCheck::Valid},
      {"generated", {40, 40, true, true, true}, CheckLine::Passphrase, FinalCheck::Valid},
  };
  for (const CheckCase& c : cases) {
    EXPECT_EQ(DecideCheckLine(c.boxes), c.line) << c.name;
    EXPECT_EQ(DecideFinalCheck(c.boxes), c.final) << c.name;
  }
}

TEST(NewPasswordRules, StrengthListCostsWithStandardForNoSelection) {
  EXPECT_EQ(CostOfStrength(0).memoryKiB, 262144u);
  EXPECT_EQ(CostOfStrength(1).memoryKiB, 1048576u);
  EXPECT_EQ(CostOfStrength(2).memoryKiB, 2097152u);
  // An index of -1, meaning nothing is selected, costs the same as index 1, 1048576 KiB.
  EXPECT_EQ(CostOfStrength(-1).memoryKiB, 1048576u);
  for (int i = -1; i < kStrengthCount; ++i) {
    EXPECT_EQ(CostOfStrength(i).passes, 3u);
    EXPECT_EQ(CostOfStrength(i).lanes, 4u);
  }
}

}  // namespace
}  // namespace pwd

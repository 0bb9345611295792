// Where the progress window puts its heading, text and bar, and how the bar moves.
#include "pwd/progress_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressLayout, ShortTextsFitTheBaseWindow) {
  // One heading line and two text lines at 96 DPI fit in 104 pixels.
  const auto l = pwd::LayOutProgress(358, 20, 30, 96);
  EXPECT_EQ(l.heading.left, 64);
  EXPECT_EQ(l.heading.right, 358 - 16);
  EXPECT_EQ(l.text.top, 44);
  EXPECT_EQ(l.track.top, 84);
  EXPECT_EQ(l.track.bottom - l.track.top, 3);
  EXPECT_EQ(l.heightNeeded, 104);
}

TEST(ProgressLayout, ALongHeadingPushesTheTextAndBarDown) {
  const auto l = pwd::LayOutProgress(358, 60, 30, 96);  // three heading lines
  EXPECT_EQ(l.text.top, 18 + 60 + 4);
  EXPECT_EQ(l.track.top, l.text.bottom + 6);
  EXPECT_EQ(l.heightNeeded, l.track.bottom + 17);
  EXPECT_GT(l.heightNeeded, 104);
}

TEST(ProgressLayout, ScalesWithTheWindowDpi) {
  const auto l = pwd::LayOutProgress(540, 30, 45, 144);
  EXPECT_EQ(l.icon.left, 30);
  EXPECT_EQ(l.icon.right - l.icon.left, 48);
  EXPECT_EQ(l.text.top, 66);
  EXPECT_EQ(l.heightNeeded, 126 + 5 + 26);  // 3 and 17 pixels round up to 5 and 26
}

TEST(ProgressLayout, TheSegmentEntersAtTheLeftAndLeavesAtTheRight) {
  const pwd::ProgressBox track{20, 84, 420, 87};  // 400 wide
  struct Case {
    int phase, left, right;
  };
  const Case cases[] = {
      {0, 20, 20},      // not yet in
      {10, 20, 70},     // entering: right edge at 20 + 500 * 10 / 100
      {50, 170, 270},   // a quarter of the track wide
      {80, 320, 420},   // reaching the right end
      {98, 410, 420},   // almost out
  };
  for (const auto& c : cases) {
    const auto s = pwd::ProgressSegment(track, c.phase);
    EXPECT_EQ(s.left, c.left) << c.phase;
    EXPECT_EQ(s.right, c.right) << c.phase;
  }
}

}  // namespace

/*
 * Tests LayOut, which turns a LayoutInput into one FieldPlace per Field. The input gives the bar
 * width and, for each field, a shown flag, full, short and compact widths, and whether the field
 * may compact. The Usual input gives a 96 DPI bar. The tests narrow it and check the order in
 * which detail is given up: the size field is hidden first, then capture goes compact, then
 * position uses its short width. The right group is placed from the right edge, the left group
 * from the left, and a long left field stops before the right group.
 */
#include "bars/status_layout.h"

#include <gtest/gtest.h>

namespace {

using bars::Field;
using bars::LayOut;

// Indexes the layout by the enum's underlying value.
bars::FieldPlace At(const bars::Layout& l, Field f) { return l[static_cast<std::size_t>(f)]; }

// A bar at 96 DPI with the usual fields: position, size, capture (with a symbol font) and lock.
bars::LayoutInput Usual(int width) {
  bars::LayoutInput in;
  in.barWidth = width;
  // A short or compact width given as 0 falls back to the full width. So only Position has a real
  // short width (40), and only Capture has a compact width (30) and may compact.
  auto set = [&](Field f, bool shown, int w, int shortW = 0, int compactW = 0, bool canCompact = false) {
    in.fields[static_cast<std::size_t>(f)] = {shown, w, shortW ? shortW : w, compactW ? compactW : w, canCompact};
  };
  set(Field::Message, false, 0);
  set(Field::Position, true, 100, 40);
  set(Field::Size, true, 150);
  set(Field::Clipboard, false, 120);
  set(Field::Desktop, false, 200);
  set(Field::Capture, true, 170, 0, 30, true);
  set(Field::Lock, true, 110);
  return in;
}

// Traced thresholds: everything fits at 602. Hiding size saves 150 plus one 16 gap, which gives
// 436. Compacting capture saves 140, which gives 296. Below that, position goes short, which saves
// 60.
TEST(StatusLayout, NarrowingGivesUpDetailInOrder) {
  // Everything: 24 + 100 + 150 + 170 + 110 + 3 gaps of 16 = 602.
  struct Case {
    int width;
    bool sizeVisible, captureCompact, positionShort;
  };
  const Case cases[] = {
      {700, true, false, false}, {602, true, false, false}, {601, false, false, false},
      {436, false, false, false}, {435, false, true, false}, {296, false, true, false},
      {295, false, true, true},  {100, false, true, true},
  };
  for (const Case& c : cases) {
    const bars::Layout l = LayOut(Usual(c.width));
    EXPECT_EQ(At(l, Field::Size).visible, c.sizeVisible) << c.width;
    EXPECT_EQ(At(l, Field::Capture).compact, c.captureCompact) << c.width;
    EXPECT_EQ(At(l, Field::Position).useShort, c.positionShort) << c.width;
    EXPECT_TRUE(At(l, Field::Position).visible && At(l, Field::Capture).visible && At(l, Field::Lock).visible);
  }
}

TEST(StatusLayout, CaptureThatMustKeepItsTextNeverShrinks) {
  bars::LayoutInput in = Usual(300);
  // At 300 this capture stays full width, and the narrowing goes on to the position field.
  in.fields[static_cast<std::size_t>(Field::Capture)].canCompact = false;  // failure or no symbol font
  const bars::Layout l = LayOut(in);
  EXPECT_FALSE(At(l, Field::Capture).compact);
  EXPECT_TRUE(At(l, Field::Position).useShort) << "the next step still applies";
}

// With message and clipboard added, all fields would need 844 units, more than 800, so the size
// field is hidden. Lock sits at 800 minus the 12 margin minus 110, which is 678. Each field to its
// left then starts 16 before its neighbour minus its own width. Message starts at the 12 margin,
// and position follows it after a 16 gap.
TEST(StatusLayout, RightGroupFromTheRightEdgeLeftGroupFromTheLeft) {
  bars::LayoutInput in = Usual(800);
  in.fields[static_cast<std::size_t>(Field::Clipboard)].shown = true;
  in.fields[static_cast<std::size_t>(Field::Message)] = {true, 90, 90, 90, false};
  const bars::Layout l = LayOut(in);
  EXPECT_EQ(At(l, Field::Lock).x, 800 - 12 - 110);
  EXPECT_EQ(At(l, Field::Capture).x, 678 - 16 - 170);
  EXPECT_EQ(At(l, Field::Clipboard).x, 492 - 16 - 120);
  EXPECT_EQ(At(l, Field::Message).x, 12);
  EXPECT_EQ(At(l, Field::Position).x, 12 + 90 + 16);
  // Too narrow for all six fields: the size field goes first.
  EXPECT_FALSE(At(l, Field::Size).visible);
}

// A 5000-wide message is clipped so it ends at least one 16 gap before capture. Position is still
// marked visible, but with width 0.
TEST(StatusLayout, LeftFieldsStopShortOfTheRightGroup) {
  bars::LayoutInput in = Usual(1000);
  in.fields[static_cast<std::size_t>(Field::Message)] = {true, 5000, 5000, 5000, false};  // a long notice
  const bars::Layout l = LayOut(in);
  const auto message = At(l, Field::Message);
  EXPECT_LE(message.x + message.width, At(l, Field::Capture).x - 16);
  EXPECT_TRUE(At(l, Field::Position).visible);
  EXPECT_EQ(At(l, Field::Position).width, 0) << "no space left for it";
}

// A message that is not shown takes no gap either, so position starts right at the 12 margin.
TEST(StatusLayout, EmptyMessageTakesNoRoom) {
  const bars::Layout l = LayOut(Usual(700));
  EXPECT_FALSE(At(l, Field::Message).visible);
  EXPECT_EQ(At(l, Field::Position).x, 12);
}

}  // namespace

/*
 * Checks the pure rules behind a message dialog. msg::FromFlags turns a packed flag word into a
 * kind, an ordered button list, a default id and a bring-to-front bit. Separate helpers pick the
 * result of closing the window without a button, supply a lone OK button for an empty list, pick a
 * default that is actually shown, decide when a body scrolls, choose a width and name each kind's
 * icon. Most cases are tables walked in loops, and each failure reports its own input.
 */
#include "msg/message_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using msg::Kind;

// One row of the flag table: the input word, then the kind, the button ids in display order, the
// default id and the front flag that FromFlags must produce for it.
struct FlagsCase {
  unsigned flags;
  Kind kind;
  std::vector<int> buttons;
  int defaultId;
  bool front;
};

// Rows come in pairs that differ only in the 0x100 bit, such as 0x24 and 0x124: the buttons stay
// the same and the default moves from the first id to the second. With a single button, as for
// 0x100, the default stays on that button. Words 0x00, 0x40 and 0x50 all give Information.
const FlagsCase kFlags[] = {
    {0x00, Kind::Information, {1}, 1, false},
    {0x10, Kind::Error, {1}, 1, false},
    {0x20, Kind::Question, {1}, 1, false},
    {0x30, Kind::Warning, {1}, 1, false},
    {0x40, Kind::Information, {1}, 1, false},
    {0x50, Kind::Information, {1}, 1, false},
    {0x24, Kind::Question, {6, 7}, 6, false},
    {0x124, Kind::Question, {6, 7}, 7, false},
    {0x33, Kind::Warning, {6, 7, 2}, 6, false},
    {0x133, Kind::Warning, {6, 7, 2}, 7, false},
    {0x101, Kind::Information, {1}, 1, false},  // OKCANCEL is not offered: a plain OK
    {0x100, Kind::Information, {1}, 1, false},  // second-button default with one button
    {0x10014, Kind::Error, {6, 7}, 6, true},
};

// Only the ids are collected, so whole vectors compare in one check; streaming the word in hex
// makes each failure name the row it came from.
TEST(MessageFlags, MapToKindButtonsDefaultAndFront) {
  for (const FlagsCase& c : kFlags) {
    const msg::FlagsRequest r = msg::FromFlags(c.flags);
    std::vector<int> ids;
    for (const msg::Button& b : r.buttons) ids.push_back(b.id);
    EXPECT_EQ(r.kind, c.kind) << std::hex << c.flags;
    EXPECT_EQ(ids, c.buttons) << std::hex << c.flags;
    EXPECT_EQ(r.defaultId, c.defaultId) << std::hex << c.flags;
    EXPECT_EQ(r.bringToFront, c.front) << std::hex << c.flags;
  }
}

// Word 0x23 yields three buttons whose catalog keys follow the same order as their ids, and word 0
// yields a single button carrying the OK key.
TEST(MessageFlags, ButtonsCarryTheCatalogLabels) {
  const msg::FlagsRequest r = msg::FromFlags(0x23);
  ASSERT_EQ(r.buttons.size(), 3u);
  EXPECT_EQ(r.buttons[0].key, "tlacitko.ano");
  EXPECT_EQ(r.buttons[1].key, "tlacitko.ne");
  EXPECT_EQ(r.buttons[2].key, "tlacitko.storno");
  EXPECT_EQ(msg::FromFlags(0).buttons[0].key, "tlacitko.ok");
}

// Without the 0x20000 bit no button has byPerson set. With it, on 0x134, only the first of the two
// buttons does, and the default still comes from the 0x100 bit, so it is kNo.
TEST(MessageFlags, OnlyYesCanBeLeftToThePerson) {
  for (const msg::Button& b : msg::FromFlags(0x24).buttons) EXPECT_FALSE(b.byPerson) << b.id;
  const msg::FlagsRequest r = msg::FromFlags(0x20000u | 0x134u);
  ASSERT_EQ(r.buttons.size(), 2u);
  EXPECT_TRUE(r.buttons[0].byPerson);
  EXPECT_FALSE(r.buttons[1].byPerson);
  EXPECT_EQ(r.defaultId, msg::kNo);
}

// A close case: the ids shown and the id that CloseResult must return when the window is closed
// without pressing a button.
struct CloseCase {
  std::vector<int> buttons;
  int closeResult;
};

// Position does not matter, only presence: {2, 6} gives 2 just as {6, 7, 2} does, because 2 is
// preferred to 7 and 7 to 1.
const CloseCase kClose[] = {
    {{1}, 1},
    {{6, 7}, 7},
    {{6, 7, 2}, 2},
    {{2, 6}, 2},
    {{6}, 1},  // neither Cancel nor No: OK stands in
};

TEST(MessageResults, ClosingPrefersCancelThenNoThenOk) {
  for (const CloseCase& c : kClose) {
    std::vector<msg::Button> buttons;
    // Only the ids take part in the choice, so every button gets the same placeholder key.
    for (int id : c.buttons) buttons.push_back({id, "k"});
    EXPECT_EQ(msg::CloseResult(buttons), c.closeResult) << c.buttons.size() << " buttons";
  }
}

// DefaultButton returns the requested id only when it is among the shown buttons; 0, or an id such
// as 2 that is not shown, falls back to the first one listed, 6.
TEST(MessageResults, EmptyListShowsOkAndDefaultFallsBackToTheFirstListed) {
  const std::vector<msg::Button> ok = msg::ButtonsOrOk({});
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].id, msg::kOk);
  EXPECT_EQ(ok[0].key, "tlacitko.ok");

  const std::vector<msg::Button> yesNo{{6, "tlacitko.ano"}, {7, "tlacitko.ne"}};
  EXPECT_EQ(msg::DefaultButton(yesNo, 0), 6);
  EXPECT_EQ(msg::DefaultButton(yesNo, 7), 7);
  EXPECT_EQ(msg::DefaultButton(yesNo, 2), 6) << "a default that is not shown cannot be the default";
}

// Only the boundary is pinned: 0 and 11 stay static, and 12 already scrolls.
TEST(MessageLayout, TwelveLinesStayStaticThirteenScroll) {
  EXPECT_FALSE(msg::IsLongBody(0));
  EXPECT_FALSE(msg::IsLongBody(11));  // 12 lines
  EXPECT_TRUE(msg::IsLongBody(12));   // 13 lines
}

// The step is sharp rather than gradual: every width up to and including 200 gives 268, and 201
// already gives 320.
TEST(MessageLayout, WidthGrowsAbove200Units) {
  EXPECT_EQ(msg::LayoutWidth(0), 268);
  EXPECT_EQ(msg::LayoutWidth(200), 268);
  EXPECT_EQ(msg::LayoutWidth(201), 320);
}

// KindNameKey returns a C string, so EXPECT_STREQ compares the characters rather than the
// pointers.
TEST(MessageKinds, IconNamesComeFromTheCatalog) {
  EXPECT_STREQ(msg::KindNameKey(Kind::Error), "hlaska.typ_chyba");
  EXPECT_STREQ(msg::KindNameKey(Kind::Warning), "hlaska.typ_upozorneni");
  EXPECT_STREQ(msg::KindNameKey(Kind::Information), "hlaska.typ_informace");
  EXPECT_STREQ(msg::KindNameKey(Kind::Question), "hlaska.typ_otazka");
}

}  // namespace

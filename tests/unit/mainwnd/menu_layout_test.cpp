/*
 * Checks the menu item layout helpers by calling them with plain values, so no window or menu is
 * needed. MeasureMenuItem turns already measured text and shortcut widths into an item size,
 * SplitMenuText cuts a menu text at its first tab, and ItemForMnemonic picks the item whose
 * ampersand letter matches a typed character.
 */
#include "mainwnd/menu_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mainwnd::ItemForMnemonic;
using mainwnd::MeasureMenuItem;
using mainwnd::MenuItemKind;
using mainwnd::SplitMenuText;

// text and shortcut are pixel widths already measured, and barHeight is the menu bar's height in
// pixels.
struct SizeCase {
  const char* what;
  MenuItemKind kind;
  int text;
  bool hasShortcut;
  int shortcut;
  int dpi;
  int barHeight;
  int wantWidth;
  int wantHeight;
};

// At 96 dpi a popup item has 28 pixels on each side of its text, 24 more before a shortcut and a
// height of 30; at 144 dpi these scale by 1.5 to 42, 36 and 45. A bar item is as wide as its text
// and one pixel lower than the bar, but at least 1: bar heights 19, 1 and 0 give 18, 1 and 1. A
// separator's 9 pixels become 13.5 at 144 dpi, which is taken as 14.
const SizeCase kSizes[] = {
    {"separator", MenuItemKind::Separator, 50, false, 0, 96, 19, 8, 9},
    {"separator at 144 dpi", MenuItemKind::Separator, 50, false, 0, 144, 28, 12, 14},  // 13.5 rounds up
    {"bar item: its text, one pixel under the bar", MenuItemKind::BarItem, 31, false, 0, 96, 19, 31, 18},
    {"bar item of a bar one pixel high", MenuItemKind::BarItem, 31, false, 0, 96, 1, 31, 1},
    {"bar item of no height", MenuItemKind::BarItem, 31, false, 0, 96, 0, 31, 1},
    {"popup item without shortcut", MenuItemKind::PopupItem, 40, false, 0, 96, 19, 28 + 40 + 28, 30},
    {"popup item with shortcut", MenuItemKind::PopupItem, 40, true, 30, 96, 19, 28 + 40 + 28 + 24 + 30, 30},
    {"popup item at 144 dpi", MenuItemKind::PopupItem, 60, true, 45, 144, 28, 42 + 60 + 42 + 36 + 45, 45},
    {"popup item with an empty shortcut still has the gap", MenuItemKind::PopupItem, 40, true, 0, 96, 19,
     28 + 40 + 28 + 24, 30},
};

TEST(MenuLayout, ItemSizesFollowTheirTextsAndTheDpi) {
  for (const SizeCase& c : kSizes) {
    const auto size = MeasureMenuItem(c.kind, c.text, c.hasShortcut, c.shortcut, c.dpi, c.barHeight);
    EXPECT_EQ(size.width, c.wantWidth) << c.what;
    EXPECT_EQ(size.height, c.wantHeight) << c.what;
  }
}

TEST(MenuLayout, TextSplitsAtTheFirstTab) {
  auto text = SplitMenuText(L"&Save\tCtrl+S");
  EXPECT_EQ(text.label, L"&Save");
  EXPECT_EQ(text.shortcut, L"Ctrl+S");
  EXPECT_TRUE(text.hasShortcut);
  text = SplitMenuText(L"Find &next");
  EXPECT_EQ(text.label, L"Find &next");
  EXPECT_FALSE(text.hasShortcut);
  text = SplitMenuText(L"A\tB\tC");
  EXPECT_EQ(text.label, L"A");
  EXPECT_EQ(text.shortcut, L"B\tC");
}

// The window passes the system's upper-casing; ASCII and one Czech letter stand in for it here.
wchar_t Upper(wchar_t c) {
  // Only a to z and the small č change; every other character comes back unchanged.
  if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - L'a' + L'A');
  return c == L'\u010D' ? L'\u010C' : c;
}

// Upper-casing both sides makes u and U find the same item. The empty entry at index 1 has no
// mnemonic, and a typed 0 finds nothing.
TEST(MenuLayout, TypedCharacterChoosesTheItemWithThatMnemonic) {
  const std::vector<std::wstring> edit = {L"&Undo\tCtrl+Z", L"", L"Cu&t\tCtrl+X", L"&Copy\tCtrl+C",
                                          L"&Paste\tCtrl+V", L"Select &all\tCtrl+A", L"Fish && chips",
                                          L"Save\tCtrl+&S"};
  struct Case {
    wchar_t typed;
    int want;
  };
  const Case cases[] = {
      {L'u', 0}, {L'U', 0}, {L't', 2}, {L'c', 3}, {L'A', 5},
      {L'x', -1},  // the shortcut's letters are no mnemonic
      {L'h', -1},  // "&&" is a literal ampersand
      {L's', -1},  // an ampersand after the tab belongs to the shortcut text
      {0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemForMnemonic(edit, c.typed, &Upper), c.want) << char(c.typed);
  // The first of two items with the same mnemonic; non-ASCII letters compare upper-cased.
  const std::vector<std::wstring> languages = {L"&System default", L"&\u010Ce\u0161tina", L"\u010Ce&sky", L"&Deutsch"};
  // s matches both &System default (index 0) and Če&sky (index 2), and the lower index wins.
  EXPECT_EQ(ItemForMnemonic(languages, L's', &Upper), 0);
  EXPECT_EQ(ItemForMnemonic(languages, L'\u010D', &Upper), 1);
}

}  // namespace

/*
 * Checks the rules for the main window's geometry and state by calling each with plain numbers,
 * with the expected values worked out by hand. The rules cover where the window opens, the
 * editor's text column and font height, and which title key is shown. They also cover when a
 * resize marks the settings, which start page keys are used, and which commands need physical
 * input.
 */
#include "mainwnd/window_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "ids.h"

namespace {

using dlg::Rect;
using mainwnd::Size;

// work is the area the window must fit in, document an optional stored size, and want the
// resulting outer rectangle.
struct WindowCase {
  const char* what;
  Rect work;
  int dpi;
  std::optional<Size> document;
  Rect want;
};

// The default 780×580 in a 1600×1000 area starts at (1600-780)/2 = 410, (1000-580)/2 = 210. At 144
// dpi it is 1170×870, which gives 695, 265. In an 800×600 area, 9/10 gives 720×540 at 40, 30. With
// the area starting at y 40 the top is 40+(960-580)/2 = 230. On the second monitor
// 1600+(1920-800)/2 = 2160.
const WindowCase kWindows[] = {
    {"default size centred", {0, 0, 1600, 1000}, 96, std::nullopt, {410, 210, 1190, 790}},
    {"default size scales with the DPI", {0, 0, 2560, 1400}, 144, std::nullopt, {695, 265, 1865, 1135}},
    {"small screen: 9/10 of the work area", {0, 0, 800, 600}, 96, std::nullopt, {40, 30, 760, 570}},
    {"work area with a taskbar at the top", {0, 40, 1600, 1000}, 96, std::nullopt, {410, 230, 1190, 810}},
    {"document size kept", {0, 0, 1600, 1000}, 96, Size{1000, 700}, {300, 150, 1300, 850}},
    {"document size clamped to the work area", {0, 0, 1600, 1000}, 96, Size{3000, 2000}, {0, 0, 1600, 1000}},
    {"document size on a second monitor", {1600, 0, 3520, 1040}, 96, Size{800, 600}, {2160, 220, 2960, 820}},
};

TEST(WindowRules, InitialWindowRectangle) {
  for (const WindowCase& c : kWindows) {
    EXPECT_EQ(mainwnd::InitialWindowRect(c.work, c.dpi, c.document), c.want) << c.what;
  }
}

struct FormatCase {
  const char* what;
  int width, height, average, dpi;
  Rect want;
};

// At 96 dpi the margins are 32 on each side, 20 at the top and 12 at the bottom, and all of them
// double at 192 dpi. A wide editor centres the 756-pixel column: (1380-756)/2 = 312. In the tiny
// editor the right and bottom edges are held one pixel past the left and top.
const FormatCase kFormats[] = {
    // 84 × 9 = 756 pixels of text; a wide editor centres that column.
    {"wide editor: centred column", 1380, 700, 9, 96, {312, 20, 1068, 688}},
    {"narrow editor: margins of 32", 760, 500, 9, 96, {32, 20, 728, 488}},
    {"margins scale with the DPI, the column does not", 760, 500, 9, 192, {64, 40, 696, 476}},
    {"tiny editor keeps a valid rectangle", 40, 10, 9, 96, {32, 20, 33, 21}},
};

TEST(WindowRules, FormattingRectangleIsAColumnOf84Characters) {
  for (const FormatCase& c : kFormats) {
    EXPECT_EQ(mainwnd::FormattingRect(c.width, c.height, c.average, c.dpi), c.want) << c.what;
  }
}

TEST(WindowRules, EditorFontHeight) {
  EXPECT_EQ(mainwnd::EditorFontHeight(96, 11), -15);   // (1056 + 36) / 72
  EXPECT_EQ(mainwnd::EditorFontHeight(144, 11), -22);  // (1584 + 36) / 72
  EXPECT_EQ(mainwnd::EditorFontHeight(96, 0), -15) << "0 means the default 11 pt";
  // A negative size also takes the 11 pt default.
  EXPECT_EQ(mainwnd::EditorFontHeight(96, -3), -15);
  // Sizes above 1638 give the same height as 1638.
  EXPECT_EQ(mainwnd::EditorFontHeight(96, 5000), mainwnd::EditorFontHeight(96, 1638));
}

TEST(WindowRules, TitleShowsTheModifiedMark) {
  EXPECT_STREQ(mainwnd::TitleKey(false, false, false), "okno.titulek");
  // A text change selects okno.titulek_zmeny, while a settings change in the second argument does
  // so only when the third argument is true.
  EXPECT_STREQ(mainwnd::TitleKey(true, false, false), "okno.titulek_zmeny");
  // Settings count only for a document with a password: without one nothing is stored.
  EXPECT_STREQ(mainwnd::TitleKey(false, false, true), "okno.titulek");
  EXPECT_STREQ(mainwnd::TitleKey(false, true, true), "okno.titulek_zmeny");
  EXPECT_STREQ(mainwnd::TitleKey(false, true, false), "okno.titulek");
}

TEST(WindowRules, OnlyTheUsersOwnResizeMarksTheSettings) {
  const Size recorded{780, 580};
  // Only a size that differs from the recorded one, and is not flagged as the program's own, marks
  // the settings.
  EXPECT_TRUE(mainwnd::SizeChangeMarksSettings(recorded, {900, 580}, false));
  EXPECT_FALSE(mainwnd::SizeChangeMarksSettings(recorded, {900, 580}, true)) << "DPI change or the program's own";
  EXPECT_FALSE(mainwnd::SizeChangeMarksSettings(recorded, recorded, false)) << "moved, not resized";
}

TEST(WindowRules, StartPageTextsDependOnThePassword) {
  const mainwnd::HintKeys fresh = mainwnd::StartPageKeys(false);
  EXPECT_STREQ(fresh.heading, "list.a.nadpis");
  ASSERT_EQ(fresh.paragraphCount, 5u);
  EXPECT_STREQ(fresh.paragraphs[0], "list.a.odstavec_1");
  EXPECT_STREQ(fresh.paragraphs[4], "list.a.odstavec_5");
  const mainwnd::HintKeys locked = mainwnd::StartPageKeys(true);
  EXPECT_STREQ(locked.heading, "list.b.nadpis");
  ASSERT_EQ(locked.paragraphCount, 1u);
  EXPECT_STREQ(locked.paragraphs[0], "list.b.odstavec");
}

TEST(WindowRules, CommandsThatRevealTextOrChooseProtectionNeedPhysicalInput) {
  const int physical[] = {IDM_SAVE_COPY, IDM_EXPORT, IDM_CUT, IDM_COPY, IDM_SELECT_ALL,
                          IDM_FIND, IDM_FIND_NEXT, IDM_FIND_PREVIOUS, IDM_HIDE_CAPTURE,
                          IDM_CHANGE_PASSWORD, IDM_PREPARE_PICO, IDM_LOCK_5, IDM_LOCK_10,
                          IDM_LOCK_30, IDM_LOCK_NEVER, IDM_LOCK_FROM_DOCUMENT};
  const int any[] = {IDM_IMPORT, IDM_EXIT, IDM_UNDO, IDM_PASTE, IDM_INSERT_PASSWORD,
                     IDM_LOCK_NOW, IDM_SWITCH_FOCUS, IDM_CLOSE_FIND};
  // Every command in both lists gets the same answer with and without a password; IDM_SAVE below
  // is the tested case that differs.
  for (bool hasPassword : {false, true}) {
    for (int id : physical) EXPECT_TRUE(mainwnd::CommandNeedsPhysicalInput(id, hasPassword)) << id;
    for (int id : any) EXPECT_FALSE(mainwnd::CommandNeedsPhysicalInput(id, hasPassword)) << id;
  }
  // Save asks for the first password when there is none; with one it decides nothing.
  EXPECT_TRUE(mainwnd::CommandNeedsPhysicalInput(IDM_SAVE, false));
  EXPECT_FALSE(mainwnd::CommandNeedsPhysicalInput(IDM_SAVE, true));
}

}  // namespace

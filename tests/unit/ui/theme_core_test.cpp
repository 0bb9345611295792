/*
 * Unit tests for the theme core, all pure functions fed fixed inputs: palette and high-contrast
 * colour lookup, mode detection, Win32-style scaling arithmetic, per-role font specs, symbol font
 * fallback and title-bar frame decisions. Font-face strings are built with the local helper S, and
 * several expectations are written in terms of PaletteColor itself, so those checks compare
 * functions against each other rather than against literals.
 */
#include "ui/theme_core.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using theme::Mode;

// Widens each byte to one i18n::Char with no decoding, so it only gives the right text for ASCII
// input; an empty literal yields an empty string, which the font tables use to mean no language
// face.
i18n::String S(const char* ascii) {
  i18n::String out;
  for (; *ascii; ++ascii) out.push_back(static_cast<i18n::Char>(*ascii));
  return out;
}

// A sample of roles across the table, one row per role: light, dark, high-contrast colour.
struct PaletteCase {
  // Index passed unchanged to PaletteColor and SystemColorOf.
  int role;
  theme::ColorRef light, dark;
  // The system colour constant the role maps to in high contrast, compared against SystemColorOf.
  int system;
};
const PaletteCase kPalette[] = {
    {0, theme::Rgb(0xFB, 0xFA, 0xF7), theme::Rgb(0x1C, 0x1D, 0x1F), theme::kSysWindow},
    {1, theme::Rgb(0xF3, 0xF1, 0xEC), theme::Rgb(0x24, 0x25, 0x28), theme::kSysBtnFace},
    {4, theme::Rgb(0xC9, 0xC3, 0xB8), theme::Rgb(0x4A, 0x4D, 0x52), theme::kSysWindowText},
    {7, theme::Rgb(0x1F, 0x1E, 0x1C), theme::Rgb(0xE6, 0xE3, 0xDD), theme::kSysWindowText},
    {9, theme::Rgb(0x8C, 0x87, 0x7E), theme::Rgb(0x6F, 0x6B, 0x65), theme::kSysGrayText},
    {12, theme::Rgb(0x2F, 0x5F, 0x8F), theme::Rgb(0x8A, 0xB4, 0xE8), theme::kSysHighlight},
    {15, theme::Rgb(0xFF, 0xFF, 0xFF), theme::Rgb(0x10, 0x23, 0x3A), theme::kSysHighlightText},
    {18, theme::Rgb(0xDC, 0xE6, 0xF0), theme::Rgb(0x23, 0x35, 0x48), theme::kSysHighlight},
    {21, theme::Rgb(0xFF, 0xF3, 0xD6), theme::Rgb(0x3A, 0x2E, 0x16), theme::kSysWindow},
    {22, theme::Rgb(0xB3, 0x26, 0x1E), theme::Rgb(0xFF, 0x8A, 0x7A), theme::kSysWindowText},
    {25, theme::Rgb(0xFB, 0xFA, 0xF7), theme::Rgb(0x2A, 0x2B, 0x2E), theme::kSysMenu},
    {27, theme::Rgb(0x61, 0x5D, 0x56), theme::Rgb(0xA8, 0xA4, 0x9C), theme::kSysMenuText},
};

TEST(Palette, RolesHaveTheirLightDarkAndSystemColours) {
  for (const PaletteCase& c : kPalette) {
    // Tags any failure inside this iteration with the role number, since the same three
    // expectations repeat for every row.
    SCOPED_TRACE(c.role);
    EXPECT_EQ(theme::PaletteColor(Mode::Light, c.role), c.light);
    EXPECT_EQ(theme::PaletteColor(Mode::Dark, c.role), c.dark);
    EXPECT_EQ(theme::SystemColorOf(c.role), c.system);
  }
  // COLORREF byte order: red in the low byte.
  EXPECT_EQ(theme::PaletteColor(Mode::Light, theme::kError), 0x001E26B3u);
  // Out-of-range roles fall back to primary text instead of reading past the table.
  EXPECT_EQ(theme::PaletteColor(Mode::Dark, 28), theme::PaletteColor(Mode::Dark, theme::kText));
  // A negative index takes the same fallback as 28 past the end, so both bounds of the table are
  // checked.
  EXPECT_EQ(theme::PaletteColor(Mode::Light, -1), theme::PaletteColor(Mode::Light, theme::kText));
}

TEST(Palette, TextOnButtonFaceInHighContrast) {
  // Disabled text maps to the grey system colour, while both primary and secondary text collapse
  // to the single button-text colour.
  EXPECT_EQ(theme::FaceTextSystemColor(theme::kDisabledText), theme::kSysGrayText);
  EXPECT_EQ(theme::FaceTextSystemColor(theme::kText), theme::kSysBtnText);
  EXPECT_EQ(theme::FaceTextSystemColor(theme::kSecondaryText), theme::kSysBtnText);
}

TEST(Mode, HighContrastThenAppsSetting) {
  struct Case {
    bool hc, read;
    unsigned value;
    Mode want;
  };
  // High contrast wins whatever the other inputs are; otherwise a failed read gives Light, and a
  // read value of 0 gives Dark while any nonzero value, including 7, gives Light.
  const Case cases[] = {
      {false, true, 1, Mode::Light},  {false, true, 0, Mode::Dark},       {false, false, 0, Mode::Light},
      {false, true, 7, Mode::Light},  {true, true, 0, Mode::HighContrast}, {true, false, 1, Mode::HighContrast},
  };
  for (const Case& c : cases) {
    // Streams the three inputs so a failing row can be identified without a trace.
    EXPECT_EQ(theme::DetectMode(c.hc, c.read, c.value), c.want) << c.hc << c.read << c.value;
  }
}

TEST(Scaling, MulDivRoundsLikeWin32) {
  struct Case {
    int a, b, c, want;
  };
  // Rounds half away from zero: 1*144/96 = 1.5 gives 2, 7/2 = 3.5 gives 4 and -7/2 gives -4, while
  // 110*96/720 = 14.67 gives 15; a zero divisor returns -1.
  const Case cases[] = {
      {32, 144, 96, 48}, {1, 144, 96, 2},   {3, 120, 96, 4},     {-90, 144, 720, -18}, {110, 96, 720, 15},
      {135, 144, 720, 27}, {5, 5, 0, -1},   {7, 1, 2, 4},        {-7, 1, 2, -4},       {7, -1, -2, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(theme::MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
  // 12 at 144 dpi is 12*144/96 = 18.
  EXPECT_EQ(theme::Scale(12, 144), 18);
  // Tenths of a point become negative pixel heights: 90*96/720 = 12, so -12; at 144 dpi,
  // 90*144/720 = 18, so -18.
  EXPECT_EQ(theme::FontHeight(90, 96), -12);
  EXPECT_EQ(theme::FontHeight(90, 144), -18);
}

TEST(Fonts, FacesSizesAndWeightsPerRole) {
  struct Case {
    int role;
    const char* uiFace;  // the language's UI font, "" for none
    const char* face;
    int tenths, weight;
  };
  // A language face replaces the default text faces, but the monospace recovery-code face stays
  // Consolas even when a language face is given.
  const Case cases[] = {
      {theme::kDialogFont, "", "Segoe UI", 90, 400},
      {theme::kDialogHeadingFont, "", "Segoe UI Semibold", 135, 600},
      {theme::kDialogHeadingFont, "Yu Gothic UI", "Yu Gothic UI", 135, 600},
      {theme::kMessageHeadingFont, "", "Segoe UI Semibold", 110, 600},
      {theme::kHelpHeadingFont, "", "Segoe UI Semibold", 150, 600},
      {theme::kProgressHeadingFont, "", "Segoe UI Semibold", 120, 600},
      {theme::kHintHeadingFont, "Malgun Gothic", "Malgun Gothic", 140, 600},
      {theme::kHintFont, "", "Segoe UI", 100, 400},
      {theme::kPasswordFont, "Yu Gothic UI", "Yu Gothic UI", 110, 400},
      {theme::kPassphraseFont, "", "Segoe UI Semibold", 100, 600},
      {theme::kRecoveryCodeFont, "Yu Gothic UI", "Consolas", 140, 600},
      {theme::kRecoveryEntryFont, "", "Consolas", 110, 400},
      {theme::kSymbolSmallFont, "", "Segoe Fluent Icons", 100, 400},
      {theme::kSymbolTextFont, "", "Segoe Fluent Icons", 120, 400},
      {theme::kSymbolLargeFont, "", "Segoe Fluent Icons", 160, 400},
      // The kind-icon character never takes the language's face.
      {theme::kKindIconFont, "Yu Gothic UI", "Segoe UI Semibold", 140, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    // Every row passes the same symbol face, so the symbol roles are expected to take exactly that
    // face.
    const theme::FontSpec spec = theme::FontSpecFor(c.role, S(c.uiFace), S("Segoe Fluent Icons"));
    EXPECT_EQ(spec.face, S(c.face));
    EXPECT_EQ(spec.tenths, c.tenths);
    EXPECT_EQ(spec.weight, c.weight);
    // None of these roles is backed by a system metrics font.
    EXPECT_EQ(spec.system, theme::SystemFont::None);
  }
}

TEST(Fonts, SystemRolesReplaceOnlyTheFaceAndSymbolRolesNeedASymbolFont) {
  const theme::FontSpec status = theme::FontSpecFor(theme::kStatusFont, {}, {});
  EXPECT_EQ(status.system, theme::SystemFont::Status);
  // Status keeps the fallback face, whereas Menu takes the language face when one is supplied.
  EXPECT_FALSE(status.replaceFace);
  EXPECT_EQ(status.face, S("Segoe UI"));  // the fallback when the metrics cannot be read
  const theme::FontSpec menu = theme::FontSpecFor(theme::kMenuFont, S("Yu Gothic UI"), {});
  EXPECT_EQ(menu.system, theme::SystemFont::Menu);
  EXPECT_TRUE(menu.replaceFace);
  EXPECT_EQ(menu.face, S("Yu Gothic UI"));
  EXPECT_EQ(theme::FontSpecFor(theme::kMessageFont, {}, {}).system, theme::SystemFont::Message);
  // With an empty symbol face the symbol roles get an empty face rather than a text fallback.
  EXPECT_TRUE(theme::FontSpecFor(theme::kSymbolSmallFont, {}, {}).face.empty());
  // An unknown role still yields the default face.
  EXPECT_EQ(theme::FontSpecFor(99, {}, {}).face, S("Segoe UI"));
}

TEST(Fonts, SymbolFaceFallsBackInOrder) {
  auto pick = [](std::initializer_list<const char*> installed) {
    // The callback stands in for an installed-font check, answering true only for names in the
    // list.
    return theme::PickSymbolFace([&](const i18n::String& face) {
      for (const char* f : installed)
        if (face == S(f)) return true;
      return false;
    });
  };
  EXPECT_EQ(pick({"Segoe MDL2 Assets", "Segoe Fluent Icons"}), S("Segoe Fluent Icons"));
  EXPECT_EQ(pick({"Segoe MDL2 Assets"}), S("Segoe MDL2 Assets"));
  // A font outside the two candidates is never chosen, and the result is then empty.
  EXPECT_EQ(pick({"Segoe UI Symbol"}), i18n::String());
}

TEST(Frame, DarkTitleAndCaptionColours) {
  // With the second flag false, dark mode still asks for a dark title but sets no caption colour.
  const theme::FrameDecision dialog = theme::DecideFrame(Mode::Dark, false, false);
  EXPECT_TRUE(dialog.darkTitle);
  EXPECT_FALSE(dialog.setCaption);

  const theme::FrameDecision light = theme::DecideFrame(Mode::Light, true, false);
  EXPECT_FALSE(light.darkTitle);
  EXPECT_TRUE(light.setCaption);
  EXPECT_FALSE(light.systemCaption);
  EXPECT_EQ(light.caption, theme::PaletteColor(Mode::Light, theme::kWindow));
  EXPECT_EQ(light.border, theme::PaletteColor(Mode::Light, theme::kSeparator));
  EXPECT_EQ(light.text, theme::PaletteColor(Mode::Light, theme::kText));

  const theme::FrameDecision dark = theme::DecideFrame(Mode::Dark, true, false);
  EXPECT_EQ(dark.caption, theme::PaletteColor(Mode::Dark, theme::kWindow));

  // Coloured captions chosen by the user, and high contrast, keep the system's caption.
  EXPECT_TRUE(theme::DecideFrame(Mode::Dark, true, true).systemCaption);
  // When the system caption is kept in dark mode, the dark title is still requested, unlike high
  // contrast below.
  EXPECT_TRUE(theme::DecideFrame(Mode::Dark, true, true).darkTitle);
  EXPECT_TRUE(theme::DecideFrame(Mode::HighContrast, true, false).systemCaption);
  EXPECT_FALSE(theme::DecideFrame(Mode::HighContrast, true, false).darkTitle);
}

}  // namespace

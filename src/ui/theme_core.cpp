/*
 * Computes the theme's values without any window. A palette table indexed by colour role gives
 * each role's light and dark colour and its high-contrast system colour. FontSpecFor maps font
 * roles to faces, sizes and weights, and DecideFrame turns a mode into window-frame attributes.
 * DetectMode and PickSymbolFace take the system's answers as arguments, so tests can feed them.
 * MulDiv rounds like the Win32 function and underlies Scale and FontHeight.
 */
#include "ui/theme_core.h"

#include <cstdlib>

namespace theme {

namespace {

// One palette row: the light value, the dark value and the system colour index used in high
// contrast.
struct RoleColors {
  ColorRef light;
  ColorRef dark;
  int system;
};

// Row n is role n, so the order must follow the Role enum and there must be exactly kRoleCount
// rows.
constexpr RoleColors kPalette[kRoleCount] = {
    {Rgb(0xFB, 0xFA, 0xF7), Rgb(0x1C, 0x1D, 0x1F), kSysWindow},         // 0
    {Rgb(0xF3, 0xF1, 0xEC), Rgb(0x24, 0x25, 0x28), kSysBtnFace},        // 1
    {Rgb(0xF6, 0xF4, 0xEF), Rgb(0x26, 0x28, 0x2B), kSysWindow},         // 2
    {Rgb(0xFF, 0xFF, 0xFF), Rgb(0x14, 0x15, 0x17), kSysWindow},         // 3
    {Rgb(0xC9, 0xC3, 0xB8), Rgb(0x4A, 0x4D, 0x52), kSysWindowText},     // 4
    {Rgb(0x8C, 0x87, 0x7E), Rgb(0x8A, 0x8D, 0x92), kSysWindowText},     // 5
    {Rgb(0xE3, 0xDF, 0xD7), Rgb(0x34, 0x36, 0x3A), kSysWindowText},     // 6
    {Rgb(0x1F, 0x1E, 0x1C), Rgb(0xE6, 0xE3, 0xDD), kSysWindowText},     // 7
    {Rgb(0x61, 0x5D, 0x56), Rgb(0xA8, 0xA4, 0x9C), kSysWindowText},     // 8
    {Rgb(0x8C, 0x87, 0x7E), Rgb(0x6F, 0x6B, 0x65), kSysGrayText},       // 9
    {Rgb(0x57, 0x53, 0x4D), Rgb(0xB5, 0xB1, 0xAA), kSysGrayText},       // 10
    {Rgb(0x6A, 0x66, 0x5F), Rgb(0xA3, 0x9F, 0x98), kSysGrayText},       // 11
    {Rgb(0x2F, 0x5F, 0x8F), Rgb(0x8A, 0xB4, 0xE8), kSysHighlight},      // 12
    {Rgb(0x28, 0x4F, 0x77), Rgb(0x9D, 0xC1, 0xEC), kSysHighlight},      // 13
    {Rgb(0x20, 0x40, 0x5F), Rgb(0x7A, 0xA4, 0xD8), kSysHighlight},      // 14
    {Rgb(0xFF, 0xFF, 0xFF), Rgb(0x10, 0x23, 0x3A), kSysHighlightText},  // 15
    {Rgb(0xEC, 0xE8, 0xE0), Rgb(0x2E, 0x30, 0x34), kSysHighlight},      // 16
    {Rgb(0xE2, 0xDD, 0xD3), Rgb(0x38, 0x3A, 0x3F), kSysHighlight},      // 17
    {Rgb(0xDC, 0xE6, 0xF0), Rgb(0x23, 0x35, 0x48), kSysHighlight},      // 18
    {Rgb(0x1F, 0x1E, 0x1C), Rgb(0xF2, 0xF0, 0xEB), kSysWindowText},     // 19
    {Rgb(0x8A, 0x5A, 0x00), Rgb(0xE8, 0xA9, 0x4C), kSysWindowText},     // 20
    {Rgb(0xFF, 0xF3, 0xD6), Rgb(0x3A, 0x2E, 0x16), kSysWindow},         // 21
    {Rgb(0xB3, 0x26, 0x1E), Rgb(0xFF, 0x8A, 0x7A), kSysWindowText},     // 22
    {Rgb(0xFB, 0xE9, 0xE7), Rgb(0x3B, 0x21, 0x1F), kSysWindow},         // 23
    {Rgb(0x2E, 0x6B, 0x3F), Rgb(0x7F, 0xC9, 0x8F), kSysWindowText},     // 24
    {Rgb(0xFB, 0xFA, 0xF7), Rgb(0x2A, 0x2B, 0x2E), kSysMenu},           // 25
    {Rgb(0xEC, 0xE8, 0xE0), Rgb(0x3A, 0x3C, 0x40), kSysHighlight},      // 26
    {Rgb(0x61, 0x5D, 0x56), Rgb(0xA8, 0xA4, 0x9C), kSysMenuText},       // 27
};

// An out-of-range role reads the kText row (role 7), so the lookup never leaves the table.
const RoleColors& Entry(int role) { return kPalette[role >= 0 && role < kRoleCount ? role : kText]; }

i18n::String Ascii(const char* text) {
  i18n::String out;
  // Widens each byte to one character, which suits the ASCII literals passed here.
  for (; *text != '\0'; ++text) out.push_back(static_cast<i18n::Char>(*text));
  return out;
}

}  // namespace

ColorRef PaletteColor(Mode mode, int role) {
  // Every mode other than Dark, HighContrast included, answers the light value.
  return mode == Mode::Dark ? Entry(role).dark : Entry(role).light;
}

int SystemColorOf(int role) { return Entry(role).system; }

int FaceTextSystemColor(int role) { return role == kDisabledText ? kSysGrayText : kSysBtnText; }

Mode DetectMode(bool highContrastOn, bool appsValueRead, std::uint32_t appsUseLightTheme) {
  if (highContrastOn) return Mode::HighContrast;
  // An unread value counts as light, whatever appsUseLightTheme holds.
  if (appsValueRead && appsUseLightTheme == 0) return Mode::Dark;
  return Mode::Light;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product is taken in 64 bits so that large values such as 100000 * 100000 do not overflow
  // int.
  const long long product = static_cast<long long>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  const long long num = std::llabs(product);
  const long long den = std::llabs(static_cast<long long>(c));
  // Rounds the absolute values and then restores the sign. For example, MulDiv(3, 120, 96) is (360
  // + 48) / 96 = 4, and MulDiv(-5, 1, 2) is -((5 + 1) / 2) = -3.
  const long long q = (num + den / 2) / den;
  return static_cast<int>(negative ? -q : q);
}

FontSpec FontSpecFor(int role, const i18n::String& uiFace, const i18n::String& symbolFace) {
  // Without a language face, the defaults are Segoe UI and Segoe UI Semibold. With one, headings
  // use that same face, and their weight of 600 sets them apart.
  const i18n::String ui = uiFace.empty() ? Ascii("Segoe UI") : uiFace;
  const i18n::String heading = uiFace.empty() ? Ascii("Segoe UI Semibold") : uiFace;
  FontSpec spec;
  auto set = [&spec](i18n::String face, int tenths, int weight) {
    spec.face = std::move(face);
    spec.tenths = tenths;
    spec.weight = weight;
  };
  switch (role) {
    case kDialogHeadingFont: set(heading, 135, 600); break;
    case kMessageHeadingFont: set(heading, 110, 600); break;
    case kHelpHeadingFont: set(heading, 150, 600); break;
    case kProgressHeadingFont: set(heading, 120, 600); break;
    case kHintHeadingFont: set(heading, 140, 600); break;
    case kHintFont: set(ui, 100, 400); break;
    case kPasswordFont: set(ui, 110, 400); break;
    case kPassphraseFont: set(heading, 100, 600); break;
    // The recovery fonts use Consolas whatever the language.
    case kRecoveryCodeFont: set(Ascii("Consolas"), 140, 600); break;
    case kRecoveryEntryFont: set(Ascii("Consolas"), 110, 400); break;
    // Symbol roles take symbolFace, which may be empty; Font then gives null.
    case kSymbolSmallFont: set(symbolFace, 100, 400); break;
    case kSymbolTextFont: set(symbolFace, 120, 400); break;
    case kSymbolLargeFont: set(symbolFace, 160, 400); break;
    // The kind-icon character keeps a fixed face whatever the language.
    case kKindIconFont: set(Ascii("Segoe UI Semibold"), 140, 600); break;
    case kMessageFont:
    case kStatusFont:
    case kMenuFont:
      // The system's own font for the DPI; only the face follows the language. The size and
      // weight here are the fallback when the system metrics cannot be read.
      set(ui, 90, 400);
      spec.system = role == kMessageFont ? SystemFont::Message : role == kStatusFont ? SystemFont::Status : SystemFont::Menu;
      // The system face is replaced only when the language has a face of its own.
      spec.replaceFace = !uiFace.empty();
      break;
    // Covers kDialogFont and every role outside 0..17.
    default: set(ui, 90, 400); break;
  }
  return spec;
}

i18n::String PickSymbolFace(const std::function<bool(const i18n::String&)>& familyExists) {
  // Order of preference; the first family that exists wins, and none gives an empty name.
  for (const char* face : {"Segoe Fluent Icons", "Segoe MDL2 Assets"}) {
    const i18n::String name = Ascii(face);
    if (familyExists(name)) return name;
  }
  return {};
}

FrameDecision DecideFrame(Mode mode, bool withCaptionColors, bool colorPrevalence) {
  FrameDecision frame;
  // Only Dark gets a dark title; high contrast does not.
  frame.darkTitle = mode == Mode::Dark;
  frame.setCaption = withCaptionColors;
  if (!withCaptionColors) return frame;
  // High contrast, or a system that colours captions, hands all three colours back to the system.
  if (mode == Mode::HighContrast || colorPrevalence) {
    frame.systemCaption = true;
    return frame;
  }
  // Otherwise, caption, border and text take the window, separator and text roles of the current
  // palette.
  frame.caption = PaletteColor(mode, kWindow);
  frame.border = PaletteColor(mode, kSeparator);
  frame.text = PaletteColor(mode, kText);
  return frame;
}

}  // namespace theme

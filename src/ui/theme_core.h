// The look's numbers, computed from plain data: the three modes, the 28 colour roles with their
// light and dark values and the system colour each takes in high contrast, the font roles with
// their faces, sizes and weights, the DPI scaling rule and the window-frame decision. Pure: no
// windows.h, so the tables are unit-tested natively. theme.h wraps this for windows.
#pragma once

#include <cstdint>
#include <functional>

#include "i18n/text.h"

namespace theme {

enum class Mode : int { Light = 0, Dark = 1, HighContrast = 2 };

// Colour roles. The numbers are fixed: callers and the dialog parts refer to them by number.
enum Role : int {
  kWindow = 0,           // window and dialog background; caption colour
  kFooter = 1,           // footer band of dialogs; disabled control fill
  kPanel = 2,            // panel fill
  kControl = 3,          // control fill (edits, lists, buttons, check boxes)
  kBorder = 4,           // control border
  kBorderHot = 5,        // control border when focused or hot; check-box outline
  kSeparator = 6,        // separators, progress track, panel border; window border
  kText = 7,             // primary text; caption text
  kSecondaryText = 8,    // secondary text
  kDisabledText = 9,     // disabled text
  kHintHeading = 10,     // heading of the editor's start-page hints
  kHintText = 11,        // body of the editor's start-page hints
  kAccent = 12,          // default button, focus marks, progress, ticked boxes
  kAccentHot = 13,       //
  kAccentPressed = 14,   //
  kOnAccent = 15,        // text and marks on the accent
  kButtonHot = 16,       // button fill, hot
  kButtonPressed = 17,   // button fill, pressed
  kToggleOn = 18,        // fill of a ticked push-like toggle button
  kSpare = 19,           // nothing is drawn with it
  kWarning = 20,         //
  kWarningBack = 21,     //
  kError = 22,           //
  kErrorBack = 23,       //
  kSuccess = 24,         //
  kMenu = 25,            // menu background
  kMenuHot = 26,         // menu item highlight
  kMenuSecondary = 27,   // menu secondary text (shortcuts)
};
inline constexpr int kRoleCount = 28;

// Win32 COLORREF layout (0x00BBGGRR) and system colour indexes, kept here so that the pure
// code needs no windows.h; theme.cpp checks them against the real constants.
using ColorRef = std::uint32_t;
constexpr ColorRef Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) | (static_cast<ColorRef>(b) << 16);
}
enum SysColor : int {
  kSysMenu = 4,
  kSysWindow = 5,
  kSysMenuText = 7,
  kSysWindowText = 8,
  kSysHighlight = 13,
  kSysHighlightText = 14,
  kSysBtnFace = 15,
  kSysGrayText = 17,
  kSysBtnText = 18,
};

// The role's light or dark value (any role outside 0..27 gives primary text). Not for
// HighContrast, where SystemColorOf applies; asked for HighContrast it answers the light value.
ColorRef PaletteColor(Mode mode, int role);
// The system colour a role takes in high contrast.
int SystemColorOf(int role);
// The system colour of text drawn on a button-face surface in high contrast: COLOR_GRAYTEXT
// for disabled text, COLOR_BTNTEXT for every other role.
int FaceTextSystemColor(int role);

// The mode from what Windows reports: high contrast wins; dark when "AppsUseLightTheme"
// could be read and is 0; light otherwise.
Mode DetectMode(bool highContrastOn, bool appsValueRead, std::uint32_t appsUseLightTheme);

// MulDiv as Win32 computes it: a * b / c rounded half away from zero; c == 0 gives -1.
int MulDiv(int a, int b, int c);
// A length given at 96 DPI at `dpi`.
inline int Scale(int value, int dpi) { return MulDiv(value, dpi, 96); }
// LOGFONT height of a font of `tenths` tenths of a point at `dpi`.
inline int FontHeight(int tenths, int dpi) { return -MulDiv(tenths, dpi, 720); }

// Font roles.
enum FontRole : int {
  kDialogFont = 0,          // dialog text when the language has its own UI font
  kDialogHeadingFont = 1,   // dialog headings
  kMessageHeadingFont = 2,  // message-box heading
  kHelpHeadingFont = 3,     // help-window heading
  kProgressHeadingFont = 4, // progress-window heading
  kHintHeadingFont = 5,     // headings of the drop hint and the start-page hints
  kHintFont = 6,            // texts of the drop hint and the start-page hints
  kPasswordFont = 7,        // password edits
  kPassphraseFont = 8,      // passphrase display
  kRecoveryCodeFont = 9,    // recovery code display
  kRecoveryEntryFont = 10,  // recovery code entry
  kSymbolSmallFont = 11,    // check marks, chevrons
  kSymbolTextFont = 12,     // glyphs beside text
  kSymbolLargeFont = 13,    // large glyphs
  kKindIconFont = 14,       // the character on a message-kind icon
  kMessageFont = 15,        // the system message font
  kStatusFont = 16,         // the system status font
  kMenuFont = 17,           // the system menu font
};
inline constexpr int kFontRoleCount = 18;

// Which of the system's non-client fonts a role starts from.
enum class SystemFont : int { None = 0, Message = 1, Status = 2, Menu = 3 };

struct FontSpec {
  i18n::String face;  // empty: a symbol role without a symbol font (no font at all)
  int tenths = 90;    // size in tenths of a point (system roles: the fallback size)
  int weight = 400;
  SystemFont system = SystemFont::None;  // system roles replace only the face, and only when
  bool replaceFace = true;               // the language sets one (replaceFace)
};

// The font of a role. `uiFace` is the language's own UI face (empty: none); `symbolFace` the
// installed symbol font (empty: none). Roles outside 0..17 answer role 0.
FontSpec FontSpecFor(int role, const i18n::String& uiFace, const i18n::String& symbolFace);

// "Segoe Fluent Icons", else "Segoe MDL2 Assets", else empty, by which families exist.
i18n::String PickSymbolFace(const std::function<bool(const i18n::String&)>& familyExists);

// What ApplyFrame gives the window manager.
struct FrameDecision {
  bool darkTitle = false;       // DWMWA_USE_IMMERSIVE_DARK_MODE
  bool setCaption = false;      // caption colours are set at all (asked for by the window)
  bool systemCaption = false;   // caption, border and text back to DWMWA_COLOR_DEFAULT
  ColorRef caption = 0, border = 0, text = 0;
};
FrameDecision DecideFrame(Mode mode, bool withCaptionColors, bool colorPrevalence);

}  // namespace theme

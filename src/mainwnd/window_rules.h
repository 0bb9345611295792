// The main window's decisions as plain arithmetic and choices, without windows.h: window
// size and place, the editor's formatting rectangle and font height, the title, the
// start-page texts and when a size change counts as the user's.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "ui/placement.h"

namespace mainwnd {

// MulDiv(value, dpi, 96) with rounding half away from zero, as Win32 MulDiv does.
int Scale(int value, int dpi);

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The first outer rectangle of the main window: the document's size when it has one,
// otherwise 780 × 580 at 96 DPI but at most 9/10 of the work area; clamped to the work area
// and centred in it.
dlg::Rect InitialWindowRect(const dlg::Rect& workArea, int dpi, const std::optional<Size>& documentSize);

// The editor's formatting rectangle for a client area of width × height pixels: a centred
// column of at most 84 average characters, with margins of at least 32 (scaled) at the
// sides, 20 at the top and 12 at the bottom.
dlg::Rect FormattingRect(int width, int height, int averageCharWidth, int dpi);

// The font size actually used: 11 for 0 or less, at most 1638.
int EffectiveFontSize(int points);
// LOGFONT height of the editor font: -((dpi × size + 36) / 72).
int EditorFontHeight(int dpi, int points);

// okno.titulek_zmeny when the text is modified, or when the document has a password and its
// settings are modified; otherwise okno.titulek.
const char* TitleKey(bool textModified, bool hasPassword, bool settingsModified);

// The start-page texts shown in an empty editor: heading first, then the paragraphs.
struct HintKeys {
  const char* heading;
  std::array<const char*, 5> paragraphs;  // unused slots are null
  std::size_t paragraphCount;
};
HintKeys StartPageKeys(bool hasPassword);

// A new outer size marks the settings modified (so it is stored in the document) only when
// it differs from the recorded one and the program did not cause it.
bool SizeChangeMarksSettings(const Size& recorded, const Size& now, bool programmatic);

// Commands that copy, reveal or select text, the capture toggle, and the commands that choose or
// change how the document is protected (its password, the hardware key, the automatic lock,
// and Save while there is no password yet, which asks for the first one): they run only for
// input from the person at the keyboard or mouse. Save of a document with a password decides
// nothing and runs for anyone.
bool CommandNeedsPhysicalInput(int id, bool hasPassword);

}  // namespace mainwnd

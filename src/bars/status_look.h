// The colours and fonts the status bar draws with: the light palette (system colours in high
// contrast), the system status font and the symbol font for the field icons. Fonts are created
// once per DPI and kept for the life of the process; everything here runs on the UI thread.
#pragma once

#include <windows.h>

#include <string>

namespace bars::look {

// Colour roles the bar uses.
enum Role {
  kBackground = 0,
  kSeparator = 6,
  kSecondaryText = 8,
  kHotFill = 16,
  kWarning = 20,
  kError = 22,
  kSuccess = 24,
};

bool HighContrast();
COLORREF Color(int role);
// The status font for the DPI, with the language's interface face when it sets one.
HFONT StatusFont(int dpi);
// The symbol font (10 pt), or null when no symbol font is installed.
HFONT SymbolFont(int dpi);
bool HasSymbolFace();
int Scale(int value, int dpi);
int WindowDpi(HWND window);
// Drops the cached fonts (language or system settings changed).
void Reset();

}  // namespace bars::look

/*
 * Supplies colours by role and fonts by DPI. Color looks up the role in a table and returns the
 * system colour when high contrast is on; unknown roles get a dark default or the window-text
 * colour. Fonts are cached in a map keyed by kind (0 status, 1 symbol) and DPI, and live until
 * Reset or process exit. The symbol face is picked once from two candidate families.
 */
#include "bars/status_look.h"

#include <map>
#include <utility>

#include "i18n/i18n.h"

namespace bars::look {
namespace {

struct Palette {
  int role;
  COLORREF light;
  int highContrast;  // system colour index
};

constexpr Palette kPalette[] = {
    {kBackground, RGB(0xFB, 0xFA, 0xF7), COLOR_WINDOW},    {kSeparator, RGB(0xE3, 0xDF, 0xD7), COLOR_WINDOWTEXT},
    {kSecondaryText, RGB(0x61, 0x5D, 0x56), COLOR_WINDOWTEXT}, {kHotFill, RGB(0xEC, 0xE8, 0xE0), COLOR_HIGHLIGHT},
    {kWarning, RGB(0x8A, 0x5A, 0x00), COLOR_WINDOWTEXT},    {kError, RGB(0xB3, 0x26, 0x1E), COLOR_WINDOWTEXT},
    {kSuccess, RGB(0x2E, 0x6B, 0x3F), COLOR_WINDOWTEXT},
};

struct FontCache {
  std::map<std::pair<int, int>, HFONT> fonts;  // (kind, dpi)
  ~FontCache() { Clear(); }
  void Clear() {
    for (auto& [key, font] : fonts) ::DeleteObject(font);
    fonts.clear();
  }
};

FontCache& Fonts() {
  static FontCache cache;
  return cache;
}

std::wstring FindSymbolFace() {
  HDC dc = ::GetDC(nullptr);
  std::wstring found;
  // The first installed face in this list wins; the result is empty if neither exists.
  for (const wchar_t* face : {L"Segoe Fluent Icons", L"Segoe MDL2 Assets"}) {
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    ::wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
    bool exists = false;
    ::EnumFontFamiliesExW(
        dc, &query, [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM flag) -> int {
          *reinterpret_cast<bool*>(flag) = true;
          return 0;
        },
        reinterpret_cast<LPARAM>(&exists), 0);
    if (exists) {
      found = face;
      break;
    }
  }
  ::ReleaseDC(nullptr, dc);
  return found;
}

const std::wstring& SymbolFace() {
  // Computed on first use only; a font installed later is not seen.
  static const std::wstring face = FindSymbolFace();
  return face;
}

}  // namespace

bool HighContrast() {
  HIGHCONTRASTW hc{sizeof hc};
  // Reports false when the query itself fails.
  return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON);
}

COLORREF Color(int role) {
  // The high-contrast state is queried on every call, so colours follow a mode switch without any
  // reset.
  const bool hc = HighContrast();
  for (const Palette& p : kPalette)
    if (p.role == role) return hc ? ::GetSysColor(p.highContrast) : p.light;
  return hc ? ::GetSysColor(COLOR_WINDOWTEXT) : RGB(0x1F, 0x1E, 0x1C);
}

// MulDiv rounds: 12 at 120 DPI gives 15.
int Scale(int value, int dpi) { return ::MulDiv(value, dpi, 96); }

int WindowDpi(HWND window) {
  // GetDpiForWindow yields 0 for an invalid window, which falls back to the system DPI.
  const UINT dpi = window ? ::GetDpiForWindow(window) : 0;
  return dpi ? static_cast<int>(dpi) : static_cast<int>(::GetDpiForSystem());
}

HFONT StatusFont(int dpi) {
  // operator[] inserts a null entry on first use. A failed CreateFontIndirectW leaves it null, so
  // the next call tries again.
  HFONT& font = Fonts().fonts[{0, dpi}];
  if (font) return font;
  NONCLIENTMETRICSW metrics{sizeof metrics};
  LOGFONTW logFont{};
  if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    logFont = metrics.lfStatusFont;
  } else {
    // 9 point fallback, as a negative character height; at 96 DPI -MulDiv(90, 96, 720) is -12.
    logFont.lfHeight = -::MulDiv(90, dpi, 720);
    logFont.lfWeight = FW_NORMAL;
    logFont.lfCharSet = DEFAULT_CHARSET;
    ::wcscpy(logFont.lfFaceName, L"Segoe UI");
  }
  const std::wstring face = i18n::UiFontFace();
  // The language's interface face, when set, replaces the face from the system metrics.
  if (!face.empty()) ::wcsncpy(logFont.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  logFont.lfQuality = CLEARTYPE_QUALITY;
  font = ::CreateFontIndirectW(&logFont);
  return font;
}

HFONT SymbolFont(int dpi) {
  if (!HasSymbolFace()) return nullptr;
  HFONT& font = Fonts().fonts[{1, dpi}];
  if (font) return font;
  LOGFONTW logFont{};
  // 10 point: at 96 DPI MulDiv(100, 96, 720) rounds 13.33 to 13, giving -13.
  logFont.lfHeight = -::MulDiv(100, dpi, 720);
  logFont.lfWeight = FW_NORMAL;
  logFont.lfCharSet = DEFAULT_CHARSET;
  logFont.lfQuality = CLEARTYPE_QUALITY;
  ::wcsncpy(logFont.lfFaceName, SymbolFace().c_str(), LF_FACESIZE - 1);
  font = ::CreateFontIndirectW(&logFont);
  return font;
}

bool HasSymbolFace() { return !SymbolFace().empty(); }

// Deletes every cached font; handles returned earlier become invalid, so callers must fetch them
// again.
void Reset() { Fonts().Clear(); }

}  // namespace bars::look

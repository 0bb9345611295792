// Helpers the parts of the dialog look share: window classes and texts, the area a control
// stands on, and small GDI drawing.
#include <algorithm>
#include <string>

#include "base/unique_handle.h"
#include "i18n/i18n.h"
#include "ui/look_internal.h"

namespace dlg::detail {

// The record lives in a window property, so any window that never had it attached yields nullptr,
// and callers test for that before using it.
Look* Get(HWND dialog) { return static_cast<Look*>(::GetPropW(dialog, kLookProperty)); }

std::wstring WindowText(HWND hwnd) {
  const int length = ::GetWindowTextLengthW(hwnd);
  // The buffer has one slot more than the reported length for the terminator, and a negative
  // length is clamped to 0; for example, a length of 5 allocates 6.
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  // Shrinks to the count GetWindowTextW actually copied, so the terminator and any unused slots
  // are dropped; a text of 5 characters ends with size 5.
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

// The characters are overwritten in place before clear(), because clear() keeps the buffer and
// would otherwise leave the old content in memory.
void Wipe(std::wstring& text) {
  if (!text.empty()) ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
  text.clear();
}

std::wstring ClassOf(HWND hwnd) {
  // GetClassNameW truncates names longer than 31 characters to fit this buffer; the names compared
  // in these files fit.
  wchar_t name[32] = {};
  ::GetClassNameW(hwnd, name, 32);
  return name;
}

LONG_PTR Style(HWND hwnd) { return ::GetWindowLongPtrW(hwnd, GWL_STYLE); }

// The comparison ignores case, so "edit" matches "Edit".
bool IsClass(HWND hwnd, const wchar_t* name) { return ::lstrcmpiW(ClassOf(hwnd).c_str(), name) == 0; }

bool IsSingleLineEdit(HWND hwnd) { return IsClass(hwnd, L"Edit") && !(Style(hwnd) & ES_MULTILINE); }

ButtonType TypeOf(HWND button) {
  switch (Style(button) & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: return ButtonType::Push;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    // A check box with BS_PUSHLIKE is drawn as a toggle push button, so it is reported as Push;
    // radio buttons are Radio whatever their BS_PUSHLIKE bit.
    case BS_AUTO3STATE: return (Style(button) & BS_PUSHLIKE) ? ButtonType::Push : ButtonType::Check;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return ButtonType::Radio;
    default: return ButtonType::Other;
  }
}

// GetWindowRect gives screen coordinates; MapWindowPoints from the desktop (nullptr) converts both
// corners, which a RECT holds as two POINTs, into the dialog's client coordinates.
RECT ChildRect(HWND dialog, HWND child) {
  RECT r{};
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int Px(HWND window, int value) { return theme::Scale(value, theme::WindowDpi(window)); }

// ExtTextOutW with ETO_OPAQUE and no characters fills the rectangle with the background colour;
// the previous colour is put back so later text drawing is not affected.
void FillSolid(HDC dc, const RECT& r, COLORREF color) {
  const COLORREF old = ::SetBkColor(dc, color);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  ::SetBkColor(dc, old);
}

// The brush and pen are declared before the Selected guards, so on exit the guards restore the old
// objects first and the GDI objects are deleted only after they are no longer selected.
void RoundFill(HDC dc, const RECT& r, int corner, COLORREF fill, COLORREF outline) {
  base::UniqueGdi brush(::CreateSolidBrush(fill));
  base::UniqueGdi pen(::CreatePen(PS_SOLID, 1, outline));
  Selected b(dc, brush.get());
  Selected p(dc, pen.get());
  ::RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
}

// PS_INSIDEFRAME keeps a wide outline inside r, and the null brush leaves the interior as it was.
void RoundOutline(HDC dc, const RECT& r, int corner, int width, COLORREF color) {
  base::UniqueGdi pen(::CreatePen(PS_INSIDEFRAME, width, color));
  Selected p(dc, pen.get());
  Selected b(dc, ::GetStockObject(NULL_BRUSH));
  ::RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
}

UINT RtlFlags() { return i18n::IsRtl() ? DT_RTLREADING : 0; }

int AreaRole(HWND dialog, const Look& look, HWND control) {
  if (!look.enabled) return theme::kWindow;
  const RECT r = ChildRect(dialog, control);
  // The control's centre decides the area; panel right and bottom edges are exclusive, so a
  // control whose midpoint sits on a panel's right edge is not on that panel.
  const long cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (const Rect& panel : look.panels) {
    if (cx >= panel.left && cx < panel.right && cy >= panel.top && cy < panel.bottom) return theme::kPanel;
  }
  // Becomes the top of the highest visible footer button; -1 means no footer button is visible.
  long footerTop = -1;
  for (int id : look.footerButtons) {
    HWND button = ::GetDlgItem(dialog, id);
    if (button == nullptr || !(Style(button) & WS_VISIBLE)) continue;
    const RECT b = ChildRect(dialog, button);
    footerTop = footerTop < 0 ? b.top : std::min(footerTop, b.top);
  }
  if (footerTop >= 0) {
    RECT units{0, 0, 4, 8};
    ::MapDialogRect(dialog, &units);
    // MulDiv(8, units.bottom, 8) equals units.bottom, which is 8 vertical dialog units in pixels;
    // with units.bottom 16 and footerTop 400, controls centred at y 384 or lower on screen are in
    // the footer band.
    if (cy >= footerTop - ::MulDiv(8, units.bottom, 8)) return theme::kFooter;
  }
  return theme::kWindow;
}

void DrawSymbol(HDC dc, wchar_t symbol, int fontRole, int dpi, RECT box, COLORREF color) {
  HFONT font = theme::Font(fontRole, dpi);
  // Without a font for the role nothing is drawn. The text colour is set and not restored.
  if (font == nullptr) return;
  Selected f(dc, font);
  ::SetTextColor(dc, color);
  ::DrawTextW(dc, &symbol, 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace dlg::detail

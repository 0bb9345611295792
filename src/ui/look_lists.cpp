// Drop-down lists: the selection field is painted by a subclass of the combo box; the list
// items come through WM_DRAWITEM (the template gives them CBS_OWNERDRAWFIXED | CBS_HASSTRINGS).
#include <algorithm>
#include <new>
#include <string>

#include "base/unique_handle.h"
#include "ui/look_internal.h"

namespace dlg::detail {

namespace {

// Drawn with the symbol font only when theme::HasSymbolFace reports one; otherwise a stroked
// chevron is drawn.
constexpr wchar_t kChevron = 0xE70D;

void PaintComboField(HWND combo, HDC dc) {
  HWND dialog = ::GetParent(combo);
  Look* look = Get(dialog);
  RECT rc{};
  ::GetClientRect(combo, &rc);
  const int dpi = theme::WindowDpi(combo);
  // The area's background is filled first so the rounded corners blend into the panel, footer or
  // window; without a Look record the corners are left as they were.
  if (look != nullptr) ::FillRect(dc, &rc, theme::Brush(AreaRole(dialog, *look, combo)));
  const bool disabled = !::IsWindowEnabled(combo);
  // The field counts as active while it has focus or its list is dropped down; active fields get
  // the hot border and a 2-px accent bar inset 2 px from each side.
  const bool active = ::GetFocus() == combo || ::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0);
  RoundFill(dc, rc, theme::Scale(8, dpi), theme::Color(disabled ? theme::kFooter : theme::kControl),
            theme::Color(active ? theme::kBorderHot : theme::kBorder));
  if (active) {
    const int two = theme::Scale(2, dpi);
    RECT bar{rc.left + two, rc.bottom - two, rc.right - two, rc.bottom};
    FillSolid(dc, bar, theme::Color(theme::kAccent));
  }
  const LRESULT selection = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  Selected font(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(combo, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  // CB_GETCURSEL returns -1 (CB_ERR) when nothing is selected, and then only the face and arrow
  // are drawn.
  if (selection >= 0) {
    const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selection), 0);
    // One extra slot holds the terminator, and the resize drops it; a negative length is clamped
    // to 0.
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(selection), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
    // The text leaves 8 px on the left and the 28-px arrow column on the right, the same column
    // the arrow uses below.
    RECT textRect{rc.left + theme::Scale(8, dpi), rc.top, rc.right - theme::Scale(28, dpi), rc.bottom};
    ::SetTextColor(dc, theme::Color(disabled ? theme::kDisabledText : theme::kText));
    ::DrawTextW(dc, text.c_str(), -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | RtlFlags());
  }
  RECT arrow{rc.right - theme::Scale(28, dpi), rc.top, rc.right, rc.bottom};
  const COLORREF arrowColor = theme::Color(disabled ? theme::kDisabledText : theme::kSecondaryText);
  if (theme::HasSymbolFace()) {
    DrawSymbol(dc, kChevron, theme::kSymbolSmallFont, dpi, arrow, arrowColor);
  } else {
    // Without a symbol font a small chevron is stroked: "▾" is missing from many UI fonts.
    const int half = theme::Scale(4, dpi);
    const int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2;
    base::UniqueGdi pen(::CreatePen(PS_SOLID, std::max(1, theme::Scale(1, dpi)), arrowColor));
    Selected p(dc, pen.get());
    // At 96 DPI with the centre at (100, 12) and half 4, the points are (96, 10), (100, 14) and
    // (105, 9).
    const POINT chevron[] = {{cx - half, cy - half / 2}, {cx, cy + half / 2}, {cx + half + 1, cy - half / 2 - 1}};
    ::Polyline(dc, chevron, 3);
  }
}

LRESULT CALLBACK ComboProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  try {
    Look* look = Get(::GetParent(combo));
    // The record is looked up on every message, so a dialog whose look is turned off falls through
    // to the combo box's default painting.
    if (look != nullptr && look->enabled) {
      switch (message) {
        case WM_PAINT: {
          PAINTSTRUCT ps{};
          HDC dc = ::BeginPaint(combo, &ps);
          PaintComboField(combo, dc);
          ::EndPaint(combo, &ps);
          return 0;
        }
        // Erasing is suppressed because WM_PAINT fills the whole client area, which avoids a flash
        // of the default background.
        case WM_ERASEBKGND: return 1;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
          // The default handler runs first so the focus state is current when the field is
          // invalidated to redraw its active look.
          const LRESULT result = ::DefSubclassProc(combo, message, wParam, lParam);
          ::InvalidateRect(combo, nullptr, FALSE);
          return result;
        }
      }
    }
    // The subclass is removed on WM_NCDESTROY whatever the look's state, before the default
    // processing of that message.
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(combo, &ComboProc, kSubclassId);
  } catch (const std::bad_alloc&) {
  }
  // Out-of-memory during painting is swallowed, and the message then gets default handling.
  return ::DefSubclassProc(combo, message, wParam, lParam);
}

}  // namespace

void DrawListItem(const DRAWITEMSTRUCT& di) {
  const bool selected = (di.itemState & ODS_SELECTED) != 0;
  ::FillRect(di.hDC, &di.rcItem, theme::Brush(selected ? theme::kButtonHot : theme::kControl));
  if (di.itemID == static_cast<UINT>(-1)) return;
  const LRESULT length = ::SendMessageW(di.hwndItem, CB_GETLBTEXTLEN, di.itemID, 0);
  // A negative length (CB_ERR) means the item cannot be read, and only the background stays.
  if (length < 0) return;
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(di.hwndItem, CB_GETLBTEXT, di.itemID, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  RECT r = di.rcItem;
  // The 8-px inset at 96 DPI matches the text inset of the painted field.
  r.left += Px(di.hwndItem, 8);
  ::SetBkMode(di.hDC, TRANSPARENT);
  ::SetTextColor(di.hDC, theme::Color(theme::kText));
  ::DrawTextW(di.hDC, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | RtlFlags());
}

void AttachLists(HWND dialog, Look& look) {
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!IsClass(child, L"ComboBox")) continue;
    const LONG_PTR style = Style(child);
    // Only drop-down lists ((style & 3) equal to CBS_DROPDOWNLIST) that are also owner-drawn fixed
    // are subclassed, and a combo box is recorded only if subclassing succeeds.
    if ((style & 3) != CBS_DROPDOWNLIST || !(style & CBS_OWNERDRAWFIXED)) continue;
    if (::SetWindowSubclass(child, &ComboProc, kSubclassId, 0)) look.ownerDrawnLists.insert(child);
  }
}

void SizeLists(HWND dialog, Look& look) {
  const int dpi = theme::WindowDpi(dialog);
  for (HWND list : look.ownerDrawnLists) {
    ::SendMessageW(list, CB_SETITEMHEIGHT, 0, theme::Scale(24, dpi));
    ::SendMessageW(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), theme::Scale(24, dpi));
  }
}

}  // namespace dlg::detail

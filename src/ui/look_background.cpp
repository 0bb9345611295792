// Painting the dialog itself: background, footer band under the buttons, panels and the
// frames of single-line edits (the edits lose their own borders while the look draws).
#include <algorithm>

#include "ui/look_internal.h"

namespace dlg::detail {

namespace {

// Top of the highest visible footer button less 8 vertical dialog units, or -1 when no footer
// button is visible. MapDialogRect turns the 8 units into pixels in units.bottom, and MulDiv(8,
// bottom, 8) gives that same value: with bottom 13, the band starts 13 px above the buttons.
long FooterTop(HWND dialog, const Look& look) {
  long top = -1;
  for (int id : look.footerButtons) {
    HWND button = ::GetDlgItem(dialog, id);
    if (button == nullptr || !(Style(button) & WS_VISIBLE)) continue;
    const RECT b = ChildRect(dialog, button);
    top = top < 0 ? b.top : std::min(top, b.top);
  }
  if (top < 0) return -1;
  RECT units{0, 0, 4, 8};
  ::MapDialogRect(dialog, &units);
  return top - ::MulDiv(8, units.bottom, 8);
}

}  // namespace

// In high contrast only the panel outlines are drawn, in the system window-text colour.
void PaintBackground(HWND dialog, const Look& look, HDC dc) {
  RECT client{};
  ::GetClientRect(dialog, &client);
  FillSolid(dc, client, theme::Color(theme::kWindow));
  const int dpi = theme::WindowDpi(dialog);
  if (!look.enabled) {
    for (const Rect& p : look.panels) {
      RECT r{p.left, p.top, p.right, p.bottom};
      ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    return;
  }
  const long footer = FooterTop(dialog, look);
  if (footer >= 0) {
    RECT band{client.left, footer, client.right, client.bottom};
    FillSolid(dc, band, theme::Color(theme::kFooter));
    // The separator is 1 px below 192 DPI and dpi/96 from there: 144 gives 1, 192 gives 2, 288
    // gives 3.
    const int line = dpi / 96 >= 2 ? dpi / 96 : 1;
    RECT top{client.left, footer, client.right, footer + line};
    FillSolid(dc, top, theme::Color(theme::kSeparator));
  }
  for (const Rect& p : look.panels) {
    RoundFill(dc, RECT{p.left, p.top, p.right, p.bottom}, theme::Scale(12, dpi), theme::Color(theme::kPanel),
              theme::Color(theme::kSeparator));
  }
  HWND focus = ::GetFocus();
  // Each visible single-line edit gets a rounded frame 3 px wider and 2 px taller on each side,
  // matching the inset Layout::Edit leaves; the focused one also gets a 2 px accent bar along its
  // bottom.
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!IsSingleLineEdit(child) || !(Style(child) & WS_VISIBLE)) continue;
    RECT frame = ChildRect(dialog, child);
    ::InflateRect(&frame, theme::Scale(3, dpi), theme::Scale(2, dpi));
    const bool enabled = ::IsWindowEnabled(child) != FALSE;
    RoundFill(dc, frame, theme::Scale(8, dpi), theme::Color(enabled ? theme::kControl : theme::kFooter),
              theme::Color(child == focus ? theme::kBorderHot : theme::kBorder));
    if (child == focus) {
      const int two = theme::Scale(2, dpi);
      RECT bar{frame.left + two, frame.bottom - two, frame.right - two, frame.bottom};
      FillSolid(dc, bar, theme::Color(theme::kAccent));
    }
  }
}

}  // namespace dlg::detail

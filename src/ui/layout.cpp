#include "ui/layout.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dlg {

namespace {

Rect FromRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

Rect WorkAreaOf(HMONITOR monitor) {
  MONITORINFO info{sizeof info};
  if (monitor != nullptr && ::GetMonitorInfoW(monitor, &info)) return FromRect(info.rcWork);
  RECT work{};
  if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return FromRect(work);
  return Rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

std::wstring WindowText(HWND hwnd) {
  const int length = ::GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

}  // namespace

Layout::Layout(HWND dialog, int widthDlu) : dialog_(dialog) {
  RECT units{0, 0, 4, 8};
  if (::MapDialogRect(dialog, &units)) {
    baseX_ = std::max<int>(1, units.right);
    baseY_ = std::max<int>(1, units.bottom);
  }
  width_ = X(widthDlu);
}

int Layout::X(int dlu) const { return ::MulDiv(dlu, baseX_, 4); }
int Layout::Y(int dlu) const { return ::MulDiv(dlu, baseY_, 8); }

int Layout::TextHeight(int id, int width) const {
  HWND control = ::GetDlgItem(dialog_, id);
  if (control == nullptr) return 0;
  const std::wstring text = WindowText(control);
  HDC dc = ::GetDC(control);
  if (dc == nullptr) return 0;
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT r{0, 0, std::max(width, 1), 0};
  // An empty text still takes one line, as the static draws it.
  const wchar_t* shown = text.empty() ? L" " : text.c_str();
  ::DrawTextW(dc, shown, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return r.bottom - r.top;
}

void Layout::Place(int id, int x, int y, int width, int height) const {
  HWND control = ::GetDlgItem(dialog_, id);
  if (control == nullptr) return;
  ::SetWindowPos(control, nullptr, x, y, std::max(width, 0), std::max(height, 0),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Layout::Text(int id, int gapDlu, int xDlu, int rightMarginDlu, int minHeight) {
  if (!IsItemVisible(dialog_, id)) return;
  y_ += Y(gapDlu);
  const int x = X(xDlu);
  const int width = width_ - X(rightMarginDlu) - x;
  const int height = std::max(TextHeight(id, width), minHeight);
  Place(id, x, y_, width, height);
  y_ += height;
}

void Layout::Fixed(int id, int gapDlu, int xDlu, int rightMarginDlu, int heightDlu) {
  if (!IsItemVisible(dialog_, id)) return;
  y_ += Y(gapDlu);
  const int x = X(xDlu);
  Place(id, x, y_, width_ - X(rightMarginDlu) - x, Y(heightDlu));
  y_ += Y(heightDlu);
}

void Layout::Buttons(int gapDlu, const std::vector<int>& ids) {
  struct Placed {
    int id;
    int width;
  };
  std::vector<Placed> row;
  for (int id : ids) {
    if (!IsItemVisible(dialog_, id)) continue;
    HWND button = ::GetDlgItem(dialog_, id);
    const std::wstring text = WindowText(button);
    int width = X(56);
    if (HDC dc = ::GetDC(button)) {
      HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(button, WM_GETFONT, 0, 0)));
      RECT r{};
      ::DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
      ::SelectObject(dc, old);
      ::ReleaseDC(button, dc);
      width = std::max<int>(width, r.right - r.left + 20);
    }
    row.push_back({id, width});
  }
  y_ += Y(gapDlu) + Y(8);
  if (row.empty()) return;
  int total = 0;
  for (const Placed& p : row) total += p.width;
  total += X(6) * static_cast<int>(row.size() - 1);
  int x = width_ - X(12) - total;
  for (const Placed& p : row) {
    Place(p.id, x, y_, p.width, Y(14));
    x += p.width + X(6);
  }
  y_ += Y(14) + Y(8);
}

void Layout::SizeDialog() const {
  RECT frame{0, 0, width_, y_};
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(dialog_, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(dialog_, GWL_EXSTYLE));
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, ::GetDpiForWindow(dialog_));
  ::SetWindowPos(dialog_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowItem(HWND dialog, int id, bool show) {
  HWND control = ::GetDlgItem(dialog, id);
  if (control == nullptr) return;
  ::ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
  ::EnableWindow(control, show ? TRUE : FALSE);
}

bool IsItemVisible(HWND dialog, int id) {
  HWND control = ::GetDlgItem(dialog, id);
  // The style bit, not IsWindowVisible: a dialog is laid out before it is shown.
  return control != nullptr && (::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

Rect CursorWorkArea() {
  POINT cursor{};
  HMONITOR monitor = ::GetCursorPos(&cursor) ? ::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST)
                                             : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  return WorkAreaOf(monitor);
}

void CenterOnOwner(HWND window, HWND owner) {
  RECT own{};
  ::GetWindowRect(window, &own);
  const long width = own.right - own.left;
  const long height = own.bottom - own.top;

  const bool overOwner = owner != nullptr && ::IsWindow(owner) && !::IsIconic(owner);
  Rect anchor;
  Rect work;
  if (overOwner) {
    RECT ownerRect{};
    ::GetWindowRect(owner, &ownerRect);
    anchor = FromRect(ownerRect);
  } else {
    anchor = CursorWorkArea();
  }
  if (owner != nullptr && ::IsWindow(owner)) {
    work = WorkAreaOf(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST));
  } else {
    work = CursorWorkArea();
  }
  const Rect placed = KeepInside(CentreOver(width, height, anchor), work);
  ::SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace dlg

// The menus of the dark theme, drawn by the program: every item of the menu bar, its popups,
// the editor's context menu and the status bar's lock menu becomes owner-drawn in the dark
// theme and an ordinary item again in the light and high-contrast themes. The records behind
// the owner-drawn items live until their menu is released (ReleaseMenuLook, OwnedMenu).
#pragma once

#include <windows.h>

#include "mainwnd/menu_layout.h"

namespace mainwnd {

// Sets up the items of `menu` and of its submenus for the current theme, and the background
// brush. `menuBar`: the menu is the window's menu bar (its own items are bar items); setting
// up the bar records the metrics it was drawn for.
void ApplyMenuLook(HMENU menu, bool menuBar);
// Forgets the records of `menu` and its submenus; called before the menu is destroyed.
void ReleaseMenuLook(HMENU menu);
// Forgets every record (the window and its menu are gone).
void ReleaseAllMenuLooks();

// The theme mode, DPI and menu font of the window now, and whether they differ from what the
// menu bar was last set up for.
MenuMetrics CurrentMenuMetrics(HWND window);
bool MenuMetricsChanged(HWND window);

// The messages of the main window that serve the owner-drawn menus. Each answers whether it
// handled the message; WM_MENUCHAR also gives its result.
bool OnMeasureMenuItem(HWND window, MEASUREITEMSTRUCT* measure);
bool OnDrawMenuItem(const DRAWITEMSTRUCT* draw);
bool OnMenuChar(wchar_t typed, HMENU menu, LRESULT& result);
// After the system painted the frame (WM_NCPAINT, WM_NCACTIVATE): the line under the menu bar
// in the window's background colour in the dark theme.
void PaintMenuBarLine(HWND window);

// A menu loaded for one showing (the context menu, the lock menu): released with its records.
class OwnedMenu {
 public:
  explicit OwnedMenu(HMENU menu) : menu_(menu) {}
  OwnedMenu(const OwnedMenu&) = delete;
  OwnedMenu& operator=(const OwnedMenu&) = delete;
  ~OwnedMenu() {
    if (menu_ == nullptr) return;
    ReleaseMenuLook(menu_);
    ::DestroyMenu(menu_);
  }
  HMENU get() const { return menu_; }
  explicit operator bool() const { return menu_ != nullptr; }

 private:
  HMENU menu_ = nullptr;
};

}  // namespace mainwnd

// Laying a dialog out from code, top to bottom in dialog units of the dialog's own font, and
// placing the finished dialog. Rows place only visible controls; hidden ones take no room.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/placement.h"

namespace dlg {

class Layout {
 public:
  // A pass over `dialog` with a client area `widthDlu` dialog units wide, starting at y = 0.
  Layout(HWND dialog, int widthDlu);

  // Dialog units to pixels (horizontal and vertical).
  int X(int dlu) const;
  int Y(int dlu) const;
  int ClientWidth() const { return width_; }
  // The running y position in pixels.
  int Top() const { return y_; }
  void Advance(int pixels) { y_ += pixels; }

  // The height of the control's text word-wrapped to `width` pixels, in the control's font.
  int TextHeight(int id, int width) const;
  // Moves a control (pixels, client coordinates).
  void Place(int id, int x, int y, int width, int height) const;

  // A word-wrapped static from x to the right margin, as tall as its text (at least
  // `minHeight` pixels).
  void Text(int id, int gapDlu, int xDlu, int rightMarginDlu, int minHeight = 0);
  // A control of fixed height from x to the right margin.
  void Fixed(int id, int gapDlu, int xDlu, int rightMarginDlu, int heightDlu);
  // The row of buttons: 14 high, its top gap + 8 below y; the visible ones right-aligned
  // against the right margin in the order given, each at least 56 wide, 6 apart. The row
  // ends 8 below the buttons.
  void Buttons(int gapDlu, const std::vector<int>& ids);

  // Gives the dialog a client area of the layout's width and the height reached.
  void SizeDialog() const;

 private:
  HWND dialog_;
  int baseX_ = 4;  // pixels of 4 horizontal dialog units
  int baseY_ = 8;  // pixels of 8 vertical dialog units
  int width_ = 0;
  int y_ = 0;
};

// Shows and enables, or hides and disables, a control.
void ShowItem(HWND dialog, int id, bool show);
bool IsItemVisible(HWND dialog, int id);

// The work area of the monitor under the mouse pointer (nearest monitor).
Rect CursorWorkArea();
// Centred over the owner's window when there is one and it is not minimised, else over the
// work area under the mouse pointer; then kept inside the work area of the owner's monitor
// (or of the pointer's monitor without owner).
void CenterOnOwner(HWND window, HWND owner);

}  // namespace dlg

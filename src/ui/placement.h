// Where a window goes: centred over something, then kept inside a work area. Pure
// arithmetic on rectangles, shared by the dialogs and the main window.
#pragma once

namespace dlg {

// Edges in pixels; right and bottom are exclusive, as in a Win32 RECT.
struct Rect {
  long left = 0;
  long top = 0;
  long right = 0;
  long bottom = 0;

  long Width() const { return right - left; }
  long Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// The window's size centred over the anchor (integer halves, rounding towards the top left).
Rect CentreOver(long width, long height, const Rect& anchor);

// Moved as little as needed to lie inside the work area; when it is wider or taller than the
// work area, its left or top edge is put on the work area's left or top edge.
Rect KeepInside(const Rect& window, const Rect& workArea);

}  // namespace dlg

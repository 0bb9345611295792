#include "ui/placement.h"

namespace dlg {

namespace {

// Floor division, so that a negative offset rounds the same way as a positive one.
long HalfDown(long value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

}  // namespace

Rect CentreOver(long width, long height, const Rect& anchor) {
  Rect r;
  r.left = anchor.left + HalfDown(anchor.Width() - width);
  r.top = anchor.top + HalfDown(anchor.Height() - height);
  r.right = r.left + width;
  r.bottom = r.top + height;
  return r;
}

Rect KeepInside(const Rect& window, const Rect& workArea) {
  Rect r = window;
  long dx = 0;
  long dy = 0;
  if (r.right > workArea.right) dx = workArea.right - r.right;
  if (r.left + dx < workArea.left) dx = workArea.left - r.left;
  if (r.bottom > workArea.bottom) dy = workArea.bottom - r.bottom;
  if (r.top + dy < workArea.top) dy = workArea.top - r.top;
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

}  // namespace dlg

/*
 * Turns measured field widths into positions. The cuts described in the header are tried one after
 * another, and NeededWidth is recomputed after each so a further cut happens only while the fields
 * still overflow.
 */
#include "bars/status_layout.h"

#include <algorithm>

namespace bars {
namespace {

std::size_t Index(Field f) { return static_cast<std::size_t>(f); }

int WidthOf(const FieldMeasure& m, const FieldPlace& p) {
  if (p.compact) return m.compactWidth;
  if (p.useShort) return m.shortWidth;
  return m.width;
}

// Both pads, plus every visible field's width in its chosen form, plus one gap between neighbours.
// With pad 12, gap 16 and two fields of 100 and 50 this is 24 + 150 + 16 = 190.
int NeededWidth(const LayoutInput& in, const Layout& out) {
  int needed = 2 * in.pad;
  int count = 0;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (!out[i].visible) continue;
    needed += WidthOf(in.fields[i], out[i]);
    ++count;
  }
  if (count > 1) needed += (count - 1) * in.gap;
  return needed;
}

}  // namespace

Layout LayOut(const LayoutInput& in) {
  Layout out{};
  for (std::size_t i = 0; i < kFieldCount; ++i) out[i].visible = in.fields[i].shown;

  FieldPlace& size = out[Index(Field::Size)];
  FieldPlace& capture = out[Index(Field::Capture)];
  FieldPlace& position = out[Index(Field::Position)];
  if (NeededWidth(in, out) > in.barWidth) size.visible = false;
  if (NeededWidth(in, out) > in.barWidth && capture.visible && in.fields[Index(Field::Capture)].canCompact)
    capture.compact = true;
  if (NeededWidth(in, out) > in.barWidth && position.visible) position.useShort = true;

  int right = in.barWidth - in.pad;
  bool anyRight = false;
  for (Field f : {Field::Lock, Field::Capture, Field::Desktop, Field::Clipboard}) {
    FieldPlace& p = out[Index(f)];
    if (!p.visible) continue;
    const int width = WidthOf(in.fields[Index(f)], p);
    // x never goes left of the pad; a field wider than the remaining space starts at the pad and
    // has its width clipped.
    p.x = std::max(in.pad, right - width);
    p.width = std::max(0, std::min(width, right - p.x));
    right = p.x - in.gap;
    anyRight = true;
  }

  // The left group stops a gap short of the right group.
  const int limit = anyRight ? right : in.barWidth - in.pad;
  int left = in.pad;
  for (Field f : {Field::Message, Field::Position, Field::Size}) {
    FieldPlace& p = out[Index(f)];
    if (!p.visible) continue;
    p.x = left;
    // Left fields are clipped to the limit, possibly to width 0 while still visible.
    p.width = std::max(0, std::min(WidthOf(in.fields[Index(f)], p), limit - left));
    left = p.x + p.width + in.gap;
  }
  return out;
}

}  // namespace bars

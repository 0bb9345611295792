/*
 * Computes the progress window's pixel boxes from the client width, the measured text heights and
 * the DPI, and the moving segment of the bar.
 */
#include "pwd/progress_layout.h"

#include <algorithm>

namespace pwd {
namespace {

// Rounds to nearest: 20 pixels at 144 DPI is (2880 + 48) / 96 = 30, and at 120 DPI it is 25.
int Scale(int pixels, int dpi) { return (pixels * dpi + 48) / 96; }

}  // namespace

ProgressLayout LayOutProgress(int clientWidth, int headingHeight, int textHeight, int dpi) {
  ProgressLayout l;
  const int r = clientWidth;
  l.icon = {Scale(20, dpi), Scale(20, dpi), Scale(20 + 32, dpi), Scale(20 + 32, dpi)};
  l.heading = {Scale(64, dpi), Scale(18, dpi), r - Scale(16, dpi), Scale(18, dpi) + headingHeight};
  // The text starts at 44, or 4 below the heading when the heading reaches lower.
  const int textTop = std::max(Scale(44, dpi), l.heading.bottom + Scale(4, dpi));
  l.text = {Scale(64, dpi), textTop, r - Scale(16, dpi), textTop + textHeight};
  const int trackTop = std::max(Scale(84, dpi), l.text.bottom + Scale(6, dpi));
  l.track = {Scale(20, dpi), trackTop, r - Scale(20, dpi), trackTop + Scale(3, dpi)};
  l.heightNeeded = l.track.bottom + Scale(17, dpi);
  return l;
}

ProgressBox ProgressSegment(const ProgressBox& track, int phase) {
  const int width = track.right - track.left;
  // The segment is a quarter of the track and travels width + width/4, so it enters from the left
  // and leaves at the right: width 200 at phase 50 gives a segment from 75 to 125.
  const int right = track.left + (width + width / 4) * phase / 100;
  const int left = right - width / 4;
  ProgressBox segment = track;
  segment.left = std::clamp(left, track.left, track.right);
  segment.right = std::clamp(right, track.left, track.right);
  return segment;
}

}  // namespace pwd

// Where the progress window's pieces go, in pixels of the window's DPI. Pure: no windows.h.
#pragma once

namespace pwd {

struct ProgressBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct ProgressLayout {
  ProgressBox icon, heading, text, track;
  int heightNeeded = 0;
};

// `clientWidth` in pixels; the heights of the word-wrapped heading (already limited to three
// lines) and text in pixels; `dpi` the window's DPI.
ProgressLayout LayOutProgress(int clientWidth, int headingHeight, int textHeight, int dpi);

// The animated segment inside the track for a phase of 0..98: it enters at the left and
// leaves at the right. Empty (left == right) while it is outside the track.
ProgressBox ProgressSegment(const ProgressBox& track, int phase);

}  // namespace pwd

// Where the status bar's fields go. When the bar is too narrow for everything, it gives up
// detail in a fixed order: first the lines/characters field disappears, then the capture field
// shrinks to its icon, then the caret position switches to its short form. The right-hand
// fields (lock, capture, desktop warning, clipboard) are placed from the right edge inwards,
// the left-hand ones (message, position, size) from the left. Pure: no windows.h.
#pragma once

#include <array>
#include <cstddef>

namespace bars {

// The fields in the order of their control ids.
enum class Field : std::size_t { Message, Position, Size, Clipboard, Desktop, Capture, Lock, Count };
constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::Count);

struct FieldMeasure {
  bool shown = false;         // the field has something to show
  int width = 0;              // full width (text, icon, padding)
  int shortWidth = 0;         // width with the short text (position only)
  int compactWidth = 0;       // width as an icon only
  bool canCompact = false;    // may shrink to its icon (capture only, with a symbol font)
};

struct LayoutInput {
  int barWidth = 0;
  int pad = 12;  // scaled
  int gap = 16;  // scaled
  std::array<FieldMeasure, kFieldCount> fields{};
};

struct FieldPlace {
  bool visible = false;
  int x = 0;
  int width = 0;
  bool compact = false;
  bool useShort = false;
};

using Layout = std::array<FieldPlace, kFieldCount>;

Layout LayOut(const LayoutInput& in);

}  // namespace bars

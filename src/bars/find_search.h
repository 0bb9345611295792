// The find bar's search and its not-found text. Pure: no windows.h. The texts are compared as
// exact UTF-16 units; a search without match case hands both texts in already lower-cased
// (the Win32 side lower-cases copies in place, which keeps every position valid).
#pragma once

#include <cstddef>

#include "i18n/text.h"

namespace bars {

enum class FindOutcome {
  Found,    // found after (forward) or before (backward) the selection
  Wrapped,  // found only by starting again from the other end of the text
  NotFound,
};

struct FindResult {
  FindOutcome outcome = FindOutcome::NotFound;
  std::size_t position = 0;  // start of the match; meaningful unless NotFound
};

// Forward: the first occurrence at or after selEnd, else the first in the text (wrapped).
// Backward: the last occurrence starting at or before selStart - 1, else the last in the text
// (wrapped). An empty needle finds nothing. Positions past the end of the text are clamped.
FindResult FindInText(i18n::StringView haystack, i18n::StringView needle, std::size_t selStart,
                      std::size_t selEnd, bool forward);

// The needle as the not-found message shows it: up to 40 units, or its first 40 followed by
// "…" when it is longer (39 when the 40th unit would split a surrogate pair).
i18n::String ShownNeedle(i18n::StringView needle);

// The same without a copy of the needle: how many of its units are shown, and whether "…"
// follows them.
struct ShownPart {
  std::size_t length = 0;
  bool ellipsis = false;
};
ShownPart ShownNeedlePart(i18n::StringView needle);

}  // namespace bars

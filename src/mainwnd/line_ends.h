// Text that enters the editor from a document: the edit control shows a line break only for
// CR LF, so every CR LF, lone CR and lone LF becomes CR LF; and it ends its text at the first
// NUL, so a NUL becomes U+FFFD rather than cutting off everything after it.
#pragma once

#include <cstddef>

#include "mainwnd/wiped_text.h"

namespace mainwnd {

// The number of characters before the first NUL, at most `maxUnits` (clipboard data need
// not be terminated within its size).
std::size_t BoundedLength(const TextChar* text, std::size_t maxUnits);

// A copy with every line end written as CR LF and every NUL as U+FFFD. Throws std::bad_alloc.
WipedText ToCrLfLineEnds(const TextChar* text, std::size_t length);

}  // namespace mainwnd

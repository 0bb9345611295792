// What the status bar says about the text: where the caret stands, how much is selected and
// how long the text is. Characters are counted as a person sees them: CR and LF are not
// characters, and a surrogate pair (an emoji) is one. Pure: no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "i18n/text.h"

namespace bars {

struct CaretPlace {
  std::size_t line = 1;    // 1 + line feeds before the caret
  std::size_t column = 1;  // 1 + characters between the line start and the caret
  std::size_t selected = 0;
  bool hasSelection = false;
};

// `selStart`/`selEnd` as the editor reports them (clamped to the text here); the caret stands
// at the start when `caretAtStart`, else at the end.
CaretPlace PlaceOfCaret(i18n::StringView text, std::size_t selStart, std::size_t selEnd, bool caretAtStart);

struct TextSize {
  std::size_t lines = 1;
  std::size_t characters = 0;
};

TextSize SizeOfText(i18n::StringView text);

// Counting a long text on every keystroke would slow typing down: above this length the counts
// are recomputed at most every 250 ms and the last ones are shown meanwhile.
constexpr std::size_t kLongText = 0x100000;
constexpr std::uint64_t kLongTextRecountMs = 250;

class CountCache {
 public:
  // Whether the counts must be taken again for this text (length and change counter).
  bool Stale(std::size_t length, std::uint64_t changeCounter, std::uint64_t now) const;
  void Store(std::size_t length, std::uint64_t changeCounter, std::uint64_t now, TextSize size);
  TextSize size() const { return size_; }
  void Clear() { valid_ = false; }

 private:
  bool valid_ = false;
  std::size_t length_ = 0;
  std::uint64_t changeCounter_ = 0;
  std::uint64_t tick_ = 0;
  TextSize size_;
};

}  // namespace bars

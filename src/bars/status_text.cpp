/*
 * Counts UTF-16 text for the status bar: a surrogate pair counts as one character, CR and LF count
 * as none, and each LF starts a new line. PlaceOfCaret gives the caret's line and 1-based column
 * and the selection size. SizeOfText totals the whole text, and CountCache holds the last totals
 * so large texts are not recounted on every refresh.
 */
#include "bars/status_text.h"

#include <algorithm>

namespace bars {
namespace {

constexpr i18n::Char kCr = 0x0D, kLf = 0x0A;

bool IsHigh(i18n::Char c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(i18n::Char c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether the unit at `i` starts a character: the low half of a pair belongs to its high half.
bool StartsCharacter(i18n::StringView text, std::size_t i) {
  // Only a low half directly after a high half is skipped; a lone low half counts as a character.
  return !(IsLow(text[i]) && i > 0 && IsHigh(text[i - 1]));
}

std::size_t CharactersIn(i18n::StringView text, std::size_t from, std::size_t to) {
  std::size_t count = 0;
  for (std::size_t i = from; i < to; ++i)
    if (text[i] != kCr && text[i] != kLf && StartsCharacter(text, i)) ++count;
  return count;
}

}  // namespace

CaretPlace PlaceOfCaret(i18n::StringView text, std::size_t selStart, std::size_t selEnd, bool caretAtStart) {
  const std::size_t length = text.size();
  // Clamps selection ends beyond the text and orders reversed ends.
  std::size_t start = std::min(selStart, length), end = std::min(selEnd, length);
  if (start > end) std::swap(start, end);
  const std::size_t caret = caretAtStart ? start : end;

  CaretPlace place;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < caret; ++i) {
    if (text[i] == kLf) {
      ++place.line;
      lineStart = i + 1;
    }
  }
  // For "ab\ncd" with the caret at 5 there is one LF, lineStart is 3, and the column is 1 + 2 = 3.
  place.column = 1 + CharactersIn(text, lineStart, caret);
  place.hasSelection = start != end;
  if (place.hasSelection) place.selected = CharactersIn(text, start, end);
  return place;
}

TextSize SizeOfText(i18n::StringView text) {
  TextSize size;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kLf)
      ++size.lines;
    else if (text[i] != kCr && StartsCharacter(text, i))
      ++size.characters;
  }
  return size;
}

bool CountCache::Stale(std::size_t length, std::uint64_t changeCounter, std::uint64_t now) const {
  if (!valid_) return true;
  // An unchanged length and counter means the cached totals still hold.
  if (length == length_ && changeCounter == changeCounter_) return false;
  // Above kLongText, a changed text is recounted at most once per kLongTextRecountMs. The now >=
  // tick_ test keeps the unsigned subtraction from wrapping.
  if (length > kLongText && now >= tick_ && now - tick_ < kLongTextRecountMs) return false;
  return true;
}

void CountCache::Store(std::size_t length, std::uint64_t changeCounter, std::uint64_t now, TextSize size) {
  valid_ = true;
  length_ = length;
  changeCounter_ = changeCounter;
  tick_ = now;
  size_ = size;
}

}  // namespace bars

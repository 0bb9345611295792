/*
 * Finds a needle in text held as UTF-16 units, starting from the selection and wrapping to the
 * other end when needed. It also shortens a long needle for the not-found message. Forward search
 * uses FirstFrom, a Boyer–Moore–Horspool search from a start position; backward search uses the
 * string view's rfind.
 */
#include "bars/find_search.h"

#include <algorithm>
#include <functional>

namespace bars {

namespace {

// The longest needle shown whole; anything longer is cut to this many units or one fewer.
constexpr std::size_t kShownLimit = 40;
// U+2026, the horizontal ellipsis.
constexpr i18n::Char kEllipsis = 0x2026;

// High surrogates, D800 to DBFF, open a pair; cutting right after one would leave half a
// character.
bool IsHighSurrogate(i18n::Char c) { return c >= 0xD800 && c <= 0xDBFF; }

// The first occurrence starting in [from, haystack.size()).
std::size_t FirstFrom(i18n::StringView haystack, i18n::StringView needle, std::size_t from) {
  // No match can fit when from is past the end or fewer units remain than the needle has; checked
  // before the begin iterator is formed.
  if (from > haystack.size() || haystack.size() - from < needle.size()) return i18n::StringView::npos;
  const auto begin = haystack.begin() + static_cast<std::ptrdiff_t>(from);
  const auto found = std::search(begin, haystack.end(), std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  return found == haystack.end() ? i18n::StringView::npos : static_cast<std::size_t>(found - haystack.begin());
}

}  // namespace

// Forward search starts at selEnd, so the selected match itself is skipped. In "abab" with [0, 2)
// selected, the next match is at 2 (Found). With [2, 4) selected nothing follows, and the restart
// finds 0 (Wrapped).
FindResult FindInText(i18n::StringView haystack, i18n::StringView needle, std::size_t selStart,
                      std::size_t selEnd, bool forward) {
  FindResult result;
  if (needle.empty() || needle.size() > haystack.size()) return result;
  selStart = std::min(selStart, haystack.size());
  // Keeps selEnd at or after selStart, and both inside the text.
  selEnd = std::min(std::max(selStart, selEnd), haystack.size());
  if (forward) {
    std::size_t at = FirstFrom(haystack, needle, selEnd);
    result.outcome = FindOutcome::Found;
    if (at == i18n::StringView::npos) {
      at = FirstFrom(haystack, needle, 0);
      result.outcome = FindOutcome::Wrapped;
    }
    // A fresh FindResult resets position to 0 with NotFound.
    if (at == i18n::StringView::npos) return FindResult{};
    result.position = at;
    return result;
  }
  // Backward: rfind(needle, p) gives the last occurrence starting at or before p.
  std::size_t at = selStart > 0 ? haystack.rfind(needle, selStart - 1) : i18n::StringView::npos;
  result.outcome = FindOutcome::Found;
  // With nothing before the selection, including selStart 0, the last occurrence anywhere is
  // taken; in "abab" with selStart 0 that is the match at 2, Wrapped.
  if (at == i18n::StringView::npos) {
    at = haystack.rfind(needle);
    result.outcome = FindOutcome::Wrapped;
  }
  if (at == i18n::StringView::npos) return FindResult{};
  result.position = at;
  return result;
}

ShownPart ShownNeedlePart(i18n::StringView needle) {
  if (needle.size() <= kShownLimit) return {needle.size(), false};
  std::size_t keep = kShownLimit;
  // Index 39 is the 40th unit; a high surrogate there is dropped so its pair isn't split, so a
  // 41-unit needle shows 40 units, or 39, before the ellipsis.
  if (IsHighSurrogate(needle[kShownLimit - 1])) --keep;
  return {keep, true};
}

i18n::String ShownNeedle(i18n::StringView needle) {
  const ShownPart part = ShownNeedlePart(needle);
  i18n::String shown(needle.substr(0, part.length));
  if (part.ellipsis) shown.push_back(kEllipsis);
  return shown;
}

}  // namespace bars

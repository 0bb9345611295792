/*
 * Tells whether text is already its own NFC by one table lookup per code point, normalising
 * nothing. Surrogate pairs are joined first, and any code point outside the sorted ranges of
 * kStable makes the answer false.
 */
#include "crypto/nfc_stable.h"

#include <algorithm>
#include <iterator>

namespace cryptolayer {
namespace {

struct Range {
  std::uint32_t first;
  std::uint32_t last;
};

constexpr Range kStable[] = {
#include "crypto/nfc_stable_table.inc"
};

template <typename Unit>
bool SurelyNfcOf(const Unit* units, std::size_t length) noexcept {
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(units[i]);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= length) return false;
      const auto low = static_cast<std::uint32_t>(units[i + 1]);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (!NfcStableCodePoint(c)) return false;  // a lone low surrogate lands here too
  }
  return true;
}

}  // namespace

bool NfcStableCodePoint(std::uint32_t codePoint) noexcept {
  // The first range holds everything below U+0300, which is nearly every password.
  if (codePoint <= kStable[0].last) return true;
  const Range* end = std::end(kStable);
  // upper_bound finds the first range starting above the code point; only the range before it can
  // hold it.
  const Range* r = std::upper_bound(std::begin(kStable), end, codePoint,
                                    [](std::uint32_t c, const Range& range) { return c < range.first; });
  if (r == std::begin(kStable)) return false;
  --r;
  return codePoint <= r->last;
}

// Both overloads share the template, so 32-bit units above 0xFFFF are looked up as single code
// points.
bool SurelyNfc(const std::uint32_t* units, std::size_t length) noexcept { return SurelyNfcOf(units, length); }

bool SurelyNfc(const wchar_t* units, std::size_t length) noexcept { return SurelyNfcOf(units, length); }

}  // namespace cryptolayer

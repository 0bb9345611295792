#pragma once
// UTF-8 one code point at a time. Decoding is strict: no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut sequences.
#include <cstddef>
#include <cstdint>

namespace base {

// The code point starting at bytes[at]; advances `at` past it. False (and `at` unchanged) when
// the bytes there are not well-formed UTF-8.
inline bool NextUtf8CodePoint(const unsigned char* bytes, std::size_t length, std::size_t& at,
                              std::uint32_t& codePoint) {
  const unsigned b = bytes[at];
  std::size_t extra = 0;
  std::uint32_t c = 0, minimum = 0;
  if (b < 0x80) {
    c = b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    extra = 1, c = b & 0x1F, minimum = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2, c = b & 0x0F, minimum = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3, c = b & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  if (length - at - 1 < extra) return false;
  for (std::size_t k = 1; k <= extra; ++k) {
    const unsigned next = bytes[at + k];
    if ((next & 0xC0) != 0x80) return false;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  codePoint = c;
  at += extra + 1;
  return true;
}

// Bytes of `codePoint` in UTF-8 (1 to 4; the caller has checked it is a scalar value).
inline std::size_t Utf8Length(std::uint32_t codePoint) {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Writes `codePoint` as UTF-8 at `out` (room for Utf8Length bytes); returns how many it wrote.
inline std::size_t PutUtf8(std::uint32_t codePoint, unsigned char* out) {
  const std::size_t length = Utf8Length(codePoint);
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (std::size_t k = length - 1; k > 0; --k) {
    out[k] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    codePoint >>= 6;
  }
  out[0] = static_cast<unsigned char>(kLead[length] | codePoint);
  return length;
}

}  // namespace base

/*
 * Converts between UTF-8 and the UTF-16 String type, and compares language tags ignoring ASCII
 * case. DecodeUtf8 reads one code point at a time with base::NextUtf8CodePoint and splits those
 * above FFFF into surrogate pairs; ToUtf8 joins the pairs again and writes each code point with
 * base::PutUtf8.
 */
#include "i18n/text.h"

#include "base/utf8.h"

namespace i18n {

bool DecodeUtf8(const unsigned char* p, std::size_t n, String& out) {
  for (std::size_t i = 0; i < n;) {
    std::uint32_t cp = 0;
    if (!base::NextUtf8CodePoint(p, n, i, cp)) return false;
    // U+1F600 gives F600 after the subtraction, so D800+3D = D83D, then DC00+200 = DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<Char>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<Char>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<Char>(cp));
    }
  }
  return true;
}

bool DecodeUtf8(std::string_view utf8, String& out) {
  return DecodeUtf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), out);
}

std::string ToUtf8(StringView text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = static_cast<std::uint16_t>(text[i]);
    // A high surrogate joins only a low one that follows it; otherwise it reaches the check below
    // and becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
      const std::uint32_t lo = static_cast<std::uint16_t>(text[i + 1]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    unsigned char bytes[4];
    // Appends as many bytes as PutUtf8 reports it wrote.
    out.append(reinterpret_cast<const char*>(bytes), base::PutUtf8(cp, bytes));
  }
  return out;
}

String FromAscii(std::string_view ascii) {
  String out;
  out.reserve(ascii.size());
  // Going through unsigned char stops a byte above 7F from sign-extending.
  for (char c : ascii) out.push_back(static_cast<Char>(static_cast<unsigned char>(c)));
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Only A to Z fold; every other byte must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace i18n

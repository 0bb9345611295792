/*
 * Decodes the raw bytes of a text file into UTF-8 with CR LF line ends. DetectEncoding picks the
 * encoding from a byte-order mark, or else from a strict UTF-8 check. DecodeTextFile then drops
 * the mark, converts UTF-16LE itself and hands ANSI bytes to the caller's decoder. It refuses NUL
 * characters and ends by normalising line breaks with ToCrLfLines. Every buffer is a
 * CryptoPP::SecByteBlock.
 */
#include "storage/text_decode.h"

namespace storage {

namespace {

// Length of the valid UTF-8 sequence at bytes[i], or 0.
std::size_t Utf8SequenceLength(const std::uint8_t* bytes, std::size_t size, std::size_t i) {
  // Lead bytes 0x80–0xC1 and 0xF5–0xFF reach the final else and give 0; 0xC0 and 0xC1 could only
  // start overlong two-byte forms. Example: E0 9F 80 fails because E0 needs a first continuation
  // byte of at least 0xA0.
  const std::uint8_t lead = bytes[i];
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // Checked before any continuation byte is read, so a sequence cut off at the end of the buffer
  // is invalid rather than read past the end.
  if (size - i < length) return 0;
  if (bytes[i + 1] < low || bytes[i + 1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return 0;
  }
  return length;
}

// UTF-16LE units to UTF-8; false at a lone surrogate.
bool Utf16LeToUtf8(const std::uint8_t* bytes, std::size_t units, CryptoPP::SecByteBlock& out) {
  // Sized for the worst case so the loop never has to grow the buffer; the resize at the end trims
  // it to the bytes written.
  out.New(units * 3);  // at most 3 bytes per unit (a pair of 2 units takes 4)
  std::size_t n = 0;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t c = bytes[2 * i] | (static_cast<std::uint32_t>(bytes[2 * i + 1]) << 8);
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate needs a low one right after it; if it is missing or out of range, the
      // whole decode fails.
      if (i + 1 >= units) return false;
      const std::uint32_t next = bytes[2 * i + 2] | (static_cast<std::uint32_t>(bytes[2 * i + 3]) << 8);
      if (next < 0xDC00 || next > 0xDFFF) return false;
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the last branch
      // writes as four bytes.
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out[n++] = static_cast<std::uint8_t>(c);
    } else if (c < 0x800) {
      out[n++] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
      out[n++] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[n++] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
      out[n++] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
      out[n++] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else {
      out[n++] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
      out[n++] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
      out[n++] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
      out[n++] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    }
  }
  out.resize(n);
  return true;
}

bool HasUtf8Bom(const std::uint8_t* bytes, std::size_t size) {
  return size > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

bool HasUtf16LeBom(const std::uint8_t* bytes, std::size_t size) {
  return size > 1 && bytes[0] == 0xFF && bytes[1] == 0xFE;
}

}  // namespace

bool IsValidUtf8(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size;) {
    const std::size_t length = Utf8SequenceLength(bytes, size, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

TextEncoding DetectEncoding(const std::uint8_t* bytes, std::size_t size) {
  // The marks are tested first, so EF BB BF is never taken as plain UTF-8 and FF FE never as ANSI;
  // unmarked bytes that pass the strict check, pure ASCII included, are UTF-8.
  if (HasUtf8Bom(bytes, size)) return TextEncoding::Utf8Bom;
  if (HasUtf16LeBom(bytes, size)) return TextEncoding::Utf16LeBom;
  return IsValidUtf8(bytes, size) ? TextEncoding::Utf8 : TextEncoding::Ansi;
}

CryptoPP::SecByteBlock ToCrLfLines(const std::uint8_t* text, std::size_t size) {
  // The first pass counts CR and LF bytes to size the output: a lone CR or LF grows by one byte
  // and a CR LF pair by none, so size + breaks is an upper bound.
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '\r' || text[i] == '\n') ++breaks;
  }
  CryptoPP::SecByteBlock out(size + breaks);  // each break grows by at most one byte
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out[n++] = '\r';
      out[n++] = '\n';
      // A CR directly followed by LF is one break, so skipping the LF keeps CR LF from doubling.
      // Example: "a\r\nb\nc" becomes "a\r\nb\r\nc".
      if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
    } else {
      out[n++] = text[i];
    }
  }
  out.resize(n);
  return out;
}

std::uint32_t DecodeTextFile(const std::uint8_t* bytes, std::size_t size, const AnsiDecoder& ansi,
                             CryptoPP::SecByteBlock& utf8) {
  // The output is emptied first, so every error return leaves it empty.
  utf8.New(0);
  CryptoPP::SecByteBlock decoded(0);
  switch (DetectEncoding(bytes, size)) {
    case TextEncoding::Utf8Bom:
      // A file that says it is UTF-8 but is not would be stored garbled: refuse it.
      if (!IsValidUtf8(bytes + 3, size - 3)) return kErrorNoUnicodeTranslation;
      decoded.Assign(bytes + 3, size - 3);
      break;
    case TextEncoding::Utf16LeBom:
      // An odd last byte is ignored; a lone surrogate has no UTF-8 form.
      if (!Utf16LeToUtf8(bytes + 2, (size - 2) / 2, decoded)) return kErrorNoUnicodeTranslation;
      break;
    case TextEncoding::Utf8:
      decoded.Assign(bytes, size);
      break;
    case TextEncoding::Ansi:
      if (!ansi || !ansi(bytes, size, decoded)) return kErrorNoUnicodeTranslation;
      break;
  }
  // Only files of 4 bytes or more that decode to nothing are refused; a smaller file, such as a
  // lone mark, gives empty text.
  if (decoded.empty() && size >= 4) return kErrorNoUnicodeTranslation;
  // A NUL anywhere in the decoded text marks binary data; UTF-16 input is checked here too, since
  // by now it is UTF-8.
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (decoded[i] == 0) return kErrorInvalidData;
  }
  utf8 = ToCrLfLines(decoded.data(), decoded.size());
  return 0;
}

}  // namespace storage

// Any bytes as a text file: decoding never reads out of bounds, and what it accepts is valid
// UTF-8 with CR LF line ends only and no NUL.
#include <cstdlib>

#include "storage/text_decode.h"

namespace {

bool Latin1(const std::uint8_t* bytes, std::size_t size, CryptoPP::SecByteBlock& utf8) {
  utf8.New(size * 2);
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] < 0x80) {
      utf8[n++] = bytes[i];
    } else {
      utf8[n++] = static_cast<std::uint8_t>(0xC0 | (bytes[i] >> 6));
      utf8[n++] = static_cast<std::uint8_t>(0x80 | (bytes[i] & 0x3F));
    }
  }
  utf8.resize(n);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CryptoPP::SecByteBlock text(0);
  if (storage::DecodeTextFile(data, size, Latin1, text) != 0) return 0;
  if (!storage::IsValidUtf8(text.data(), text.size())) std::abort();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 0) std::abort();
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) std::abort();
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) std::abort();
  }
  return 0;
}

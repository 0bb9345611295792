// libFuzzer target: arbitrary device output cut into lines the way the transport cuts it
// (LF ends a line, CR is dropped, 80 characters at most), fed to every reply parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pico/reply.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void ParseOne(const std::string& line) {
  pico::Status status;
  const pico::Error s = pico::ParseStatusLine(line, status);
  if (s == pico::Error::Ok) {
    Check(status.revision >= 2 && status.revision <= 9);
    Check(status.trailingNumber >= 1 && status.trailingNumber <= 999);
    Check(pico::IsIdentificationLine(line));
  }
  CryptoPP::SecByteBlock response;
  if (pico::ParseChallengeReply(line, response) == pico::Error::Ok) {
    // Only the one canonical spelling of a response is accepted.
    Check(response.size() == 32 && pico::HexCommand('R', response.data()) == line);
  }
  bool restarts = false;
  std::int32_t step = 0;
  if (pico::ParseLockReply(line, restarts, step) == pico::Error::DeviceFailure) Check(step >= 1 && step <= 999);
  step = 0;
  if (pico::ParseStoreReply(line, step) == pico::Error::DeviceFailure) Check(step >= 1 && step <= 999);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line;
  bool overlong = false;
  for (std::size_t i = 0; i < size; ++i) {
    switch (pico::ClassifyByte(line.size(), data[i])) {
      case pico::LineByte::End:
        if (!overlong) ParseOne(line);
        line.clear();
        overlong = false;
        break;
      case pico::LineByte::Ignore: break;
      case pico::LineByte::TooLong: overlong = true; break;
      case pico::LineByte::Append:
        if (!overlong) line += static_cast<char>(data[i]);
        break;
    }
  }
  if (!overlong) ParseOne(line);
  return 0;
}

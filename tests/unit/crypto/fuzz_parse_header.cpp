// libFuzzer: any byte string gets a verdict; an accepted header is in bounds and writes
// back to the same 87 bytes, a refused one leaves no fields behind.
#include <cstdlib>
#include <cstring>

#include "crypto/header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  cryptolayer::Header header;
  header.memoryKiB = 1;
  const cryptolayer::Result r = cryptolayer::ParseHeader(bytes, header);
  if (r == cryptolayer::Result::Ok || r == cryptolayer::Result::OldDeviceKind) {
    if (size < cryptolayer::kMinLockedSize || !cryptolayer::LooksLocked(bytes)) std::abort();
    if (!cryptolayer::ParamsInBounds(header.memoryKiB, header.passes, header.lanes)) std::abort();
    if ((r == cryptolayer::Result::OldDeviceKind) != (header.deviceKind == 1)) std::abort();
    std::uint8_t written[cryptolayer::kHeaderSize];
    cryptolayer::detail::WriteHeader(header, written);
    if (std::memcmp(written, data, sizeof written) != 0) std::abort();
  } else if (r == cryptolayer::Result::BadHeader) {
    if (header.memoryKiB != 0 || header.lanes != 0 || header.salt[0] != 0) std::abort();
  } else {
    std::abort();
  }
  return 0;
}

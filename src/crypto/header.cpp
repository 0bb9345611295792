/*
 * Reads and writes the fixed-size header of a locked document at fixed byte offsets: magic, format
 * version, memory, passes, lanes, device kind, salt and two nonces. ParseHeader checks magic,
 * version, device kind and parameter bounds before it fills the caller's header. WriteHeader
 * stores the fields at the same offsets without checking them.
 */
#include "crypto/header.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"

namespace cryptolayer {
namespace {

constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kMemoryAt = 9;
constexpr std::size_t kPassesAt = 13;
constexpr std::size_t kLanesAt = 17;
constexpr std::size_t kDeviceAt = 18;
constexpr std::size_t kSaltAt = 19;
constexpr std::size_t kGcmNonceAt = 51;
constexpr std::size_t kXChaChaNonceAt = 63;
// Ties the end of the last field to kHeaderSize, so changing an offset or size without the other
// fails to compile.
static_assert(kXChaChaNonceAt + kXChaChaNonceSize == kHeaderSize);

constexpr std::uint32_t kMaxMemoryKiB = 2097152;  // 2 GiB
constexpr std::uint32_t kMaxLanes = 16;
constexpr std::uint32_t kMaxPasses = 16;

using base::LoadLe32;
using base::StoreLe32;

}  // namespace

bool LooksLocked(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kMagic.size() &&
         std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
}

bool ParamsInBounds(std::uint32_t memoryKiB, std::uint32_t passes, std::uint32_t lanes) {
  // Lanes are bounded first, so 8u * lanes stays small; each lane needs at least 8 KiB, so 4 lanes
  // need 32 KiB or more.
  return lanes >= 1 && lanes <= kMaxLanes && passes >= 1 && passes <= kMaxPasses &&
         memoryKiB >= 8u * lanes && memoryKiB <= kMaxMemoryKiB;
}

bool HeaderWritable(const Header& header) {
  return ParamsInBounds(header.memoryKiB, header.passes, header.lanes) &&
         (header.deviceKind == kPasswordOnly || header.deviceKind == kDeviceScheme);
}

Result ParseHeader(std::span<const std::uint8_t> bytes, Header& header) {
  header = Header{};
  // The order of the checks matters: a device byte of 1 is only reported as the older
  // scheme when everything else about the header is sound.
  if (bytes.size() < kMinLockedSize) return Result::BadHeader;
  // header has already been reset, so each early return leaves the default header.
  if (!LooksLocked(bytes)) return Result::BadHeader;
  if (bytes[kVersionAt] != kFormatVersion) return Result::BadHeader;
  if (bytes[kDeviceAt] > kDeviceScheme) return Result::BadHeader;

  Header parsed;
  parsed.memoryKiB = LoadLe32(&bytes[kMemoryAt]);
  parsed.passes = LoadLe32(&bytes[kPassesAt]);
  parsed.lanes = bytes[kLanesAt];
  parsed.deviceKind = bytes[kDeviceAt];
  std::memcpy(parsed.salt.data(), &bytes[kSaltAt], kSaltSize);
  std::memcpy(parsed.gcmNonce.data(), &bytes[kGcmNonceAt], kGcmNonceSize);
  std::memcpy(parsed.xchachaNonce.data(), &bytes[kXChaChaNonceAt], kXChaChaNonceSize);
  // Bounds are checked only after every field has been read into a local header, so a failure here
  // also leaves the caller's header at its default.
  if (!ParamsInBounds(parsed.memoryKiB, parsed.passes, parsed.lanes)) return Result::BadHeader;

  header = parsed;
  // The parsed header is copied out before the result is chosen, so OldDeviceKind comes with all
  // fields filled in.
  return parsed.deviceKind == kOlderDeviceScheme ? Result::OldDeviceKind : Result::Ok;
}

namespace detail {

// Expects kHeaderSize bytes at out; lanes and deviceKind are each stored as one byte.
void WriteHeader(const Header& header, std::uint8_t* out) {
  std::memcpy(out, kMagic.data(), kMagic.size());
  out[kVersionAt] = kFormatVersion;
  StoreLe32(out + kMemoryAt, header.memoryKiB);
  StoreLe32(out + kPassesAt, header.passes);
  out[kLanesAt] = header.lanes;
  out[kDeviceAt] = header.deviceKind;
  std::memcpy(out + kSaltAt, header.salt.data(), kSaltSize);
  std::memcpy(out + kGcmNonceAt, header.gcmNonce.data(), kGcmNonceSize);
  std::memcpy(out + kXChaChaNonceAt, header.xchachaNonce.data(), kXChaChaNonceSize);
}

}  // namespace detail
}  // namespace cryptolayer

// The clear 87-byte header in front of a locked document, and the checks applied when
// reading it. All multi-byte integers are little-endian.
//
//   0  8  magic "TESSARY\0"        19 32 Argon2 salt
//   8  1  version 3                51 12 AES-256-GCM nonce
//   9  4  Argon2 memory in KiB     63 24 XChaCha20-Poly1305 nonce
//  13  4  Argon2 passes            87 .. outer ciphertext (padded plaintext + inner tag)
//  17  1  Argon2 lanes             last 16: outer tag
//  18  1  device kind (0 password only, 1 older hardware-key scheme, 2 hardware key)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/result.h"

namespace cryptolayer {

inline constexpr std::size_t kHeaderSize = 87;
inline constexpr std::size_t kTagSize = 16;
// Header, inner tag and outer tag around an empty plaintext.
inline constexpr std::size_t kMinLockedSize = kHeaderSize + 2 * kTagSize;
inline constexpr std::array<std::uint8_t, 8> kMagic = {'T', 'E', 'S', 'S', 'A', 'R', 'Y', 0};
inline constexpr std::uint8_t kFormatVersion = 3;

inline constexpr std::size_t kSaltSize = 32;
inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kXChaChaNonceSize = 24;

enum DeviceKind : std::uint8_t {
  kPasswordOnly = 0,
  kOlderDeviceScheme = 1,  // recognised and refused; never written
  kDeviceScheme = 2,
};

using Salt = std::array<std::uint8_t, kSaltSize>;

// The parsed header; plain data, no secret.
struct Header {
  std::uint32_t memoryKiB = 0;
  std::uint32_t passes = 0;
  std::uint8_t lanes = 0;
  std::uint8_t deviceKind = 0;
  Salt salt{};
  std::array<std::uint8_t, kGcmNonceSize> gcmNonce{};
  std::array<std::uint8_t, kXChaChaNonceSize> xchachaNonce{};
};

// At least 8 bytes and the first 8 are the magic: tells a damaged document of ours from
// some other file.
bool LooksLocked(std::span<const std::uint8_t> bytes);

// Ok, OldDeviceKind (valid header of the older hardware-key scheme) or BadHeader. The
// header is filled for Ok and OldDeviceKind and reset otherwise.
Result ParseHeader(std::span<const std::uint8_t> bytes, Header& header);

// The Argon2 parameters accepted anywhere: lanes and passes 1..16, memory from 8 KiB per
// lane up to 2 GiB.
bool ParamsInBounds(std::uint32_t memoryKiB, std::uint32_t passes, std::uint32_t lanes);

// Whether a header with these fields would open again: parameters in bounds and a device
// byte that is written (0 or 2). Checked before anything is encrypted under it, so that no
// save can produce a document that verifies byte for byte and never opens.
bool HeaderWritable(const Header& header);

namespace detail {

// Writes the 87 header bytes (magic and version included).
void WriteHeader(const Header& header, std::uint8_t* out);

}  // namespace detail
}  // namespace cryptolayer

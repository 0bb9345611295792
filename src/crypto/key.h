// The document key: Argon2id over the password (and, for documents that need the hardware
// key, the device's response mixed in with HKDF), held encrypted in memory.
#pragma once

#include <cryptopp/secblock.h>

#include <cstdint>

#include "crypto/header.h"
#include "crypto/result.h"

namespace cryptolayer {

inline constexpr std::size_t kMaterialSize = 64;  // AES-256-GCM key, then XChaCha20 key
inline constexpr std::size_t kChallengeSize = 32;
inline constexpr std::size_t kResponseSize = 32;

// Argon2 cost parameters; they travel in every document header.
struct Params {
  std::uint32_t memoryKiB = 0;
  std::uint32_t passes = 0;
  std::uint8_t lanes = 0;
};

// The strengths offered when a password is set.
inline constexpr Params kLowerStrength{262144, 3, 4};      // 256 MiB
inline constexpr Params kStandardStrength{1048576, 3, 4};  // 1 GiB, preselected
inline constexpr Params kHigherStrength{2097152, 3, 4};    // 2 GiB

// Fixed labels of the hardware-key scheme (hashed without a terminating zero).
inline constexpr char kDeviceLabel[] = "Quillcrest-Pico-v2";
inline constexpr char kChallengeLabel[] = "Quillcrest-Pico-v2-challenge";
inline constexpr char kCombineLabel[] = "Quillcrest-Pico-v2-key";
inline constexpr char kRecoveryCodeLabel[] = "Quillcrest-Pico-v2-code";

// The key of an open document, derived once per unlock or new password and reused by
// every save. Empty until a derivation fills it; copying copies the protected bytes.
struct Key {
  std::uint32_t memoryKiB = 0;
  std::uint32_t passes = 0;
  std::uint8_t lanes = 0;
  Salt salt{};
  std::uint8_t deviceKind = kPasswordOnly;  // never kOlderDeviceScheme
  // 64 bytes, always encrypted with CryptProtectMemory (same process); every use works
  // on a wiped, unprotected copy.
  CryptoPP::SecByteBlock material = CryptoPP::SecByteBlock(0);
};

// NFC of `text` into `normalized`, computed by the program itself (never by the system, which
// leaves copies behind). False for an unpaired surrogate; the caller then uses the text as typed. Too long a text (over 0x1FFFFFFF
// characters) is the caller's to refuse.
bool NormalizeNfc(const CryptoPP::SecBlock<wchar_t>& text, CryptoPP::SecBlock<wchar_t>& normalized);

// UTF-16 password (exactly its characters, no terminator) to the UTF-8 bytes that are
// hashed: NFC-normalised, or as typed when it cannot be normalised (an unpaired surrogate,
// say). An empty password gives zero bytes. False for 0x20000000 characters or more and
// when the conversion fails.
bool PasswordBytes(const CryptoPP::SecBlock<wchar_t>& password, CryptoPP::SecByteBlock& utf8);

// The password-only key (device kind 0). BadHeader when the parameters are out of bounds,
// OutOfMemory when Argon2 cannot get its memory, Internal for other failures.
Result DeriveKey(const CryptoPP::SecByteBlock& passwordUtf8, const Params& params,
                 const Salt& salt, Key& key);

// First half of the hardware-key scheme: Argon2 with the device label as associated data,
// 64 bytes of seed. Same results as DeriveKey.
Result DeriveDeviceSeed(const CryptoPP::SecByteBlock& passwordUtf8, const Params& params,
                        const Salt& salt, CryptoPP::SecByteBlock& seed);

// The 32-byte challenge for the device: HMAC-SHA256 keyed with the seed over the challenge
// label and the salt. False when the seed is not 64 bytes or hashing fails.
bool DeviceChallenge(const CryptoPP::SecByteBlock& seed, const Salt& salt,
                     CryptoPP::SecByteBlock& challenge);

// Second half: HKDF-SHA256 over seed and the device's 32-byte response, salted with the
// document salt, into a device-kind-2 key. Internal for a wrong-sized seed or response,
// out-of-bounds parameters or a library failure; OutOfMemory when allocation fails.
Result CombineResponse(const CryptoPP::SecByteBlock& seed, const CryptoPP::SecByteBlock& response,
                       const Params& params, const Salt& salt, Key& key);

// A fresh salt from the system's generator, drawn only when a new password is set.
Result RandomSalt(Salt& salt);

// Constant-time comparison of the key material; any failure counts as not equal.
bool KeysEqual(const Key& a, const Key& b);

// The material is 64 bytes and can be unprotected.
bool KeyUsable(const Key& key);

}  // namespace cryptolayer

// The cipher-library calls the document format and key derivation are built from, each in
// the one configuration this program uses. Kept apart so the published test vectors run
// through exactly these calls.
#pragma once

#include <cryptopp/secblock.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "crypto/result.h"

namespace cryptolayer::detail {

using Bytes = std::span<const std::uint8_t>;

// AES-256-GCM with a 16-byte tag. `key` is 32 bytes. In-place operation (out == in) is
// allowed. The decryption returns false when the tag does not verify (out is then garbage
// the caller must wipe). Both throw the cipher library's exceptions.
void GcmEncrypt(const std::uint8_t* key, Bytes iv, Bytes aad, const std::uint8_t* in,
                std::size_t size, std::uint8_t* out, std::uint8_t* tag);
bool GcmDecrypt(const std::uint8_t* key, Bytes iv, Bytes aad, const std::uint8_t* in,
                std::size_t size, const std::uint8_t* tag, std::uint8_t* out);

// XChaCha20-Poly1305 (24-byte nonce, 16-byte tag), same conventions. Inputs from 256 KiB
// up are authenticated on a second thread beside the stream cipher.
void XChaChaEncrypt(const std::uint8_t* key, Bytes nonce, Bytes aad, const std::uint8_t* in,
                    std::size_t size, std::uint8_t* out, std::uint8_t* tag);
bool XChaChaDecrypt(const std::uint8_t* key, Bytes nonce, Bytes aad, const std::uint8_t* in,
                    std::size_t size, const std::uint8_t* tag, std::uint8_t* out);

// HMAC-SHA256 over the concatenation of `parts`; 32 bytes to `out`.
void HmacSha256(Bytes key, std::span<const Bytes> parts, std::uint8_t* out);

// HKDF-SHA256 (extract and expand) to `size` bytes.
void HkdfSha256(Bytes secret, Bytes salt, Bytes info, std::uint8_t* out, std::size_t size);

// Argon2id, version 0x13, lanes = threads, no secret, the associated data when given
// (at most 64 bytes), 64 output bytes into `out`. Checks the parameter bounds first
// (BadHeader). Ok, OutOfMemory when Argon2 cannot get its memory, Internal otherwise;
// `out` is wiped on failure.
Result Argon2id64(Bytes password, std::uint32_t memoryKiB, std::uint32_t passes,
                  std::uint8_t lanes, Bytes salt, std::string_view associatedData,
                  CryptoPP::SecByteBlock& out);

// How an Argon2 error code is reported.
Result FromArgon2Error(int code);

inline Bytes AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace cryptolayer::detail

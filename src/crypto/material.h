// Key material below the public key functions: the raw hardware-key combination and the
// in-memory protection every use of a key goes through.
#pragma once

#include <cryptopp/secblock.h>

#include "crypto/key.h"

namespace cryptolayer::detail {

// HKDF-SHA256 of seed (64 bytes) followed by response (32 bytes), salt = document salt,
// info = the combination label; 64 bytes, unprotected. Internal for wrong sizes or a
// library failure, OutOfMemory when allocation fails.
Result CombineMaterial(const CryptoPP::SecByteBlock& seed, const CryptoPP::SecByteBlock& response,
                       const Salt& salt, CryptoPP::SecByteBlock& material);

// Encrypts 64 bytes in place for this process only (CryptProtectMemory).
bool ProtectMaterial(CryptoPP::SecByteBlock& material);

// A wiped-on-release, unprotected copy of the key's 64 bytes; false when the key has no
// 64 bytes of material or unprotecting fails.
bool UnprotectMaterial(const Key& key, CryptoPP::SecByteBlock& plain);

}  // namespace cryptolayer::detail

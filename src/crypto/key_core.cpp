// The parts of key derivation that need nothing of Windows.
#include <cryptopp/cryptlib.h>

#include <algorithm>
#include <new>

#include "crypto/key.h"
#include "crypto/material.h"
#include "crypto/primitives.h"
#include "crypto/random_source.h"

namespace cryptolayer {

// An exception empties seed before returning; on success the 64-byte seed comes back unprotected,
// unlike a Key's material, so the caller must keep it in a wiped block.
Result DeriveDeviceSeed(const CryptoPP::SecByteBlock& passwordUtf8, const Params& params,
                        const Salt& salt, CryptoPP::SecByteBlock& seed) {
  try {
    // The associated data makes the seed differ from the password-only key for the same
    // password and salt.
    return detail::Argon2id64({passwordUtf8.data(), passwordUtf8.size()}, params.memoryKiB,
                              params.passes, params.lanes, salt, kDeviceLabel, seed);
  } catch (const std::bad_alloc&) {
    seed.CleanNew(0);
    return Result::OutOfMemory;
  } catch (...) {
    seed.CleanNew(0);
    return Result::Internal;
  }
}

// The seed must be 64 bytes. The 32-byte HMAC-SHA256 over the label followed by the salt is the
// challenge, so a new salt gives a new challenge; an exception leaves challenge empty.
bool DeviceChallenge(const CryptoPP::SecByteBlock& seed, const Salt& salt,
                     CryptoPP::SecByteBlock& challenge) {
  if (seed.size() != kMaterialSize) return false;
  try {
    challenge.CleanNew(kChallengeSize);
    const detail::Bytes parts[] = {detail::AsBytes(kChallengeLabel), salt};
    detail::HmacSha256({seed.data(), seed.size()}, parts, challenge.data());
    return true;
  } catch (...) {
    challenge.CleanNew(0);
    return false;
  }
}

// On failure the salt is zeroed, so a partly filled random salt never reaches a caller that
// ignores the result.
Result RandomSalt(Salt& salt) {
  if (detail::RandomFill(salt.data(), salt.size())) return Result::Ok;
  salt.fill(0);
  return Result::Internal;
}

namespace detail {

// material is emptied first, so every failure leaves it empty. The 96-byte input (seed, then
// response) lives in a wiped block, and the output is swapped in only after HKDF finishes.
Result CombineMaterial(const CryptoPP::SecByteBlock& seed, const CryptoPP::SecByteBlock& response,
                       const Salt& salt, CryptoPP::SecByteBlock& material) {
  material.CleanNew(0);
  if (seed.size() != kMaterialSize || response.size() != kResponseSize) return Result::Internal;
  try {
    CryptoPP::SecByteBlock input(seed.size() + response.size());
    std::copy(seed.begin(), seed.end(), input.begin());
    std::copy(response.begin(), response.end(), input.begin() + seed.size());
    CryptoPP::SecByteBlock output(kMaterialSize);
    HkdfSha256({input.data(), input.size()}, salt, AsBytes(kCombineLabel), output.data(),
               output.size());
    material.swap(output);
    return Result::Ok;
  } catch (const std::bad_alloc&) {
    material.CleanNew(0);
    return Result::OutOfMemory;
  } catch (...) {
    material.CleanNew(0);
    return Result::Internal;
  }
}

}  // namespace detail
}  // namespace cryptolayer

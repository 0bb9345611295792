// Result codes of the cryptographic layer. Nothing in the layer throws to its callers;
// every failure comes back as one of these.
#pragma once

#include <cstdint>

namespace cryptolayer {

enum class Result : std::uint8_t {
  Ok = 0,
  BadHeader = 1,      // not a valid header, or derivation parameters out of bounds
  AuthFailed = 2,     // a tag did not verify, the records are invalid, or decryption failed
  OutOfMemory = 3,    // an allocation failed (Argon2 in particular)
  Internal = 4,       // key material unusable, random numbers unavailable, encryption failed
  OldDeviceKind = 5,  // valid header of the older hardware-key scheme, which we refuse
};

}  // namespace cryptolayer

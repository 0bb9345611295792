// The rules of the new-password dialog that need no window: how long a password is, what the
// live check line says and what OK finds wrong. No windows.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pwd {

// A new password needs this many code points after NFC normalisation.
inline constexpr std::size_t kMinPasswordCodePoints = 12;

// Code points of UTF-16 text: a surrogate pair counts once, a lone surrogate once.
std::size_t CountCodePoints(const wchar_t* text, std::size_t length);

// What the check line shows for the two boxes (Caps Lock is decided before this).
enum class CheckLine : int {
  Clear = 0,       // nothing to say yet
  TooShort = 1,    // the password is shorter than the minimum
  Mismatch = 2,    // long enough, the confirmation differs
  Passphrase = 3,  // both boxes hold the generated passphrase
  Meets = 4,       // long enough and both boxes match
};

struct BoxesState {
  std::size_t passwordLength = 0;  // UTF-16 units
  std::size_t confirmLength = 0;
  bool longEnough = false;         // the password, normalised, has the minimum of code points
  bool equal = false;              // both boxes hold the same text
  bool generated = false;          // both boxes hold the generated passphrase
};

CheckLine DecideCheckLine(const BoxesState& boxes);

// The final check on OK.
enum class FinalCheck : int { Valid = 0, Empty = 1, Mismatch = 2, TooShort = 3 };

FinalCheck DecideFinalCheck(const BoxesState& boxes);

// The Argon2id cost of one entry of the strength list (0 Lower, 1 Standard, 2 Higher); any
// other index (no selection) gives Standard.
struct StrengthCost {
  std::uint32_t memoryKiB;
  std::uint32_t passes;
  std::uint32_t lanes;
};

inline constexpr int kStrengthCount = 3;
inline constexpr int kStandardStrength = 1;

StrengthCost CostOfStrength(int index);

}  // namespace pwd

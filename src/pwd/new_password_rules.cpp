/*
 * Turns the two boxes' state into the live check line and the verdict on OK, counts code points
 * for the length rule, and maps a strength index to its Argon2id cost.
 */
#include "pwd/new_password_rules.h"

namespace pwd {

std::size_t CountCodePoints(const wchar_t* text, std::size_t length) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < length; ++i) {
    // wchar_t is one UTF-16 unit on Windows; a native build's wider units are code points.
    const auto unit = static_cast<std::uint32_t>(text[i]);
    // A high surrogate followed by a low one counts once: 0xD83D 0xDE00 gives 1, and a lone 0xD83D
    // also gives 1.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
      const auto next = static_cast<std::uint32_t>(text[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) ++i;
    }
    ++count;
  }
  return count;
}

CheckLine DecideCheckLine(const BoxesState& b) {
  if (b.passwordLength == 0 && b.confirmLength == 0) return CheckLine::Clear;
  if (!b.longEnough) return CheckLine::TooShort;
  if (b.confirmLength == 0) return CheckLine::Clear;
  if (!b.equal) return CheckLine::Mismatch;
  return b.generated ? CheckLine::Passphrase : CheckLine::Meets;
}

FinalCheck DecideFinalCheck(const BoxesState& b) {
  if (b.passwordLength == 0 && b.confirmLength == 0) return FinalCheck::Empty;
  // Unlike the check line, a mismatch outranks a short password here.
  if (!b.equal) return FinalCheck::Mismatch;
  if (!b.longEnough) return FinalCheck::TooShort;
  return FinalCheck::Valid;
}

StrengthCost CostOfStrength(int index) {
  switch (index) {
    case 0: return {262144, 3, 4};
    case 2: return {2097152, 3, 4};
    // Index 1 and any other index, such as -1, give Standard.
    default: return {1048576, 3, 4};
  }
}

}  // namespace pwd

// The recovery code: a board's 32-byte secret written down as text with a 16-bit check.
// 17 groups of 4 uppercase hexadecimal digits joined by hyphens (84 characters); the last
// group is the check. Pure: no windows.h, so it is also built natively and fuzzed.
#pragma once

#include <cryptopp/secblock.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace picosetup {

inline constexpr std::size_t kRecoverySecretSize = 32;
inline constexpr std::size_t kRecoveryCodeLength = 84;
inline constexpr std::size_t kRecoveryGroupLength = 4;

enum RecoveryParse : int {
  kRecoveryValid = 0,  // the secret was delivered
  kRecoveryTypo = 1,   // wrong character, wrong number of digits or wrong check
  kRecoveryOlder = 2,  // a well-formed code of the older generation (check without the label)
};

// The two check bytes of a secret; olderGeneration selects the older codes' check.
std::array<std::uint8_t, 2> RecoveryCheck(const std::uint8_t* secret, bool olderGeneration);

// The code of a 32-byte secret, in a secure block of 84 characters plus a terminating NUL.
// The caller wipes nothing: the block wipes itself when it goes.
CryptoPP::SecBlock<char> FormatRecoveryCode(const CryptoPP::SecByteBlock& secret);

// Reads typed text: spaces and hyphens anywhere are ignored, digits in either case. On
// kRecoveryValid `secret` is resized to 32 bytes and holds the secret; otherwise it is
// emptied. Every intermediate buffer is wiped.
int ParseRecoveryCode(const char* text, std::size_t length, CryptoPP::SecByteBlock& secret);

// The confirmation rule while a code is shown: the typed text equals the code's last group,
// letters compared without regard to case.
bool ConfirmsLastGroup(std::string_view typed, std::string_view lastGroup);

// The UTF-16 text of an entry field as the parser's bytes; false (a typo, nothing parsed)
// when a character is at or above 128. `out` is a secure block of the same length.
bool RecoveryTextToBytes(const wchar_t* text, std::size_t length, CryptoPP::SecBlock<char>& out);

}  // namespace picosetup

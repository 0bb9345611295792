// The device's line protocol as bytes: reply parsing, command lines and port names. Pure
// code (no windows.h): it builds natively for the sanitizer tests and the fuzzer.
#pragma once

#include <cryptopp/secblock.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pico/error.h"

namespace pico {

inline constexpr std::size_t kMaxLine = 80;        // characters of one line, LF not counted
inline constexpr std::size_t kLineReserve = 88;    // every line buffer is reserved this big
inline constexpr std::size_t kValueSize = 32;      // challenge, response and secret

enum class State : std::uint32_t { Empty = 0, Partial = 1, Locked = 2, Ready = 3 };

// The parsed status line.
struct Status {
  State state = State::Empty;
  std::int32_t revision = 0;        // 2..9; 2 is chip revision A2
  std::int32_t trailingNumber = 0;  // 1..999, checked and otherwise unused
};

// The status line "TESSARY-PICO 2 <WORD> <revision> <number>": Ok with the status,
// OldFirmware for a line of the previous generation ("TESSARY-PICO 1 ..."), else BadReply.
Error ParseStatusLine(std::string_view line, Status& status);

// Whether a line is the device identifying itself (begins "TESSARY-PICO "); other lines
// before the status line are skipped.
bool IsIdentificationLine(std::string_view line);

// Replies to the challenge, lock and store commands. A DeviceFailure leaves the device's
// step number in `step`.
Error ParseChallengeReply(std::string_view line, CryptoPP::SecByteBlock& response);
Error ParseLockReply(std::string_view line, bool& restarts, std::int32_t& step);
Error ParseStoreReply(std::string_view line, std::int32_t& step);

// "C " or "S " followed by the 64 lowercase hex digits of value (32 bytes), in a string
// reserved for kLineReserve characters so that it never reallocates. Wipe it after use.
std::string HexCommand(char letter, const std::uint8_t* value);

// Overwrites a line's characters and its whole reserved buffer with zeros.
void WipeLine(std::string& line);

// How one received byte changes the line being read.
enum class LineByte { Append, Ignore, End, TooLong };
LineByte ClassifyByte(std::size_t lineLength, std::uint8_t byte);

// "COM" (any case) followed by 1 to 3 decimal digits.
bool IsPortName(std::wstring_view name);
// Character by character with towupper.
std::wstring UpperCase(std::wstring_view text);
// A USB device key of the hardware key: "VID_2E8A&PID_0009", alone or followed by "&...".
bool IsKeyDeviceName(std::wstring_view subkey);
// The ports to try: candidates sorted by code units without duplicates, kept only when
// present (exact comparison; both lists are upper-case already).
std::vector<std::wstring> SelectPorts(const std::vector<std::wstring>& present,
                                      std::vector<std::wstring> candidates);

}  // namespace pico

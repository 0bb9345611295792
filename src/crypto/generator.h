// Generated secrets: a 20-character random password and a 7-word passphrase from the
// word list carried in the executable. Both draw only from the system's generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cryptolayer {

// 26 upper-case letters, 26 lower-case letters, 10 digits, 12 symbols; a sampled byte
// indexes into it.
inline constexpr char kPasswordAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-=?@_";
inline constexpr std::size_t kPasswordLength = 20;
inline constexpr std::size_t kPassphraseWords = 7;

// 20 characters from the alphabet with at least one of each class, or empty when the
// generator is unavailable. The caller wipes the string after use.
std::string RandomPassword();

// Seven words of `words` joined by single spaces, each chosen without bias; empty for an
// empty list or when the generator is unavailable. The caller wipes the string after use.
std::string RandomPassphrase(const std::vector<std::string>& words);

// Parses the word-list resource: lines of dice digits (1-6), a TAB and a word of printable
// ASCII without spaces; LF or CR LF line ends; empty lines skipped. Any other line makes
// the whole list invalid (false, `words` empty); true when at least one word was read.
bool ParseWordList(const std::uint8_t* bytes, std::size_t size, std::vector<std::string>& words);

// The list from the executable's word-list resource, parsed once per process; nullptr when
// the resource is missing or malformed. Thread-safe.
const std::vector<std::string>* WordList();

namespace detail {

// Largest multiple of n not above 2^32: 32-bit draws at or above it are redrawn so that
// value mod n is uniform. 0 for n = 0 or n >= 2^32.
std::uint64_t RejectionLimit(std::uint64_t n);

}  // namespace detail
}  // namespace cryptolayer

/*
 * Builds random passwords and passphrases from bytes drawn with detail::RandomFill, and parses the
 * word list a passphrase draws from. Both generators reject draws that would make some choices
 * likelier than others. Each wipes its drawn bytes after use and returns an empty string on
 * failure.
 */
#include "crypto/generator.h"

#include <cryptopp/misc.h>

#include <algorithm>
#include <array>
#include <new>

#include "crypto/random_source.h"

namespace cryptolayer {
namespace {

constexpr std::size_t kAlphabetSize = sizeof(kPasswordAlphabet) - 1;
static_assert(kAlphabetSize == 74);
// Example: byte 150 gives 150 mod 74 = 2, the letter C; each of the 74 characters is reached by
// exactly three of the bytes 0 to 221, and bytes 222 to 255 are dropped.
constexpr unsigned kByteLimit = 3 * kAlphabetSize;  // 222: bytes from here on would bias
// If every attempt lacks one of the four classes, RandomPassword returns an empty string.
constexpr int kPasswordAttempts = 1000;
constexpr std::size_t kDrawBytes = 64;

bool HasEveryClass(const std::array<char, kPasswordLength>& password) {
  bool upper = false, lower = false, digit = false, symbol = false;
  for (char c : password) {
    if (c >= 'A' && c <= 'Z') upper = true;
    else if (c >= 'a' && c <= 'z') lower = true;
    else if (c >= '0' && c <= '9') digit = true;
    else symbol = true;
  }
  return upper && lower && digit && symbol;
}

}  // namespace

namespace detail {

std::uint64_t RejectionLimit(std::uint64_t n) {
  constexpr std::uint64_t kRange = std::uint64_t{1} << 32;
  if (n == 0 || n >= kRange) return 0;
  // Example: n = 10 gives 10 * 429496729 = 4294967290, so the six draws from there up to 2^32 - 1
  // are redrawn.
  return n * (kRange / n);
}

}  // namespace detail

std::string RandomPassword() {
  std::array<std::uint8_t, kDrawBytes> drawn{};
  std::array<char, kPasswordLength> password{};
  std::string result;
  for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
    std::size_t length = 0;
    while (length < kPasswordLength) {
      // Refills all 64 bytes as often as needed, since rejected bytes can leave a fill short of 20
      // characters.
      if (!detail::RandomFill(drawn.data(), drawn.size())) {
        CryptoPP::SecureWipeBuffer(drawn.data(), drawn.size());
        CryptoPP::SecureWipeBuffer(password.data(), password.size());
        return {};
      }
      for (std::size_t i = 0; i < drawn.size() && length < kPasswordLength; ++i) {
        if (drawn[i] < kByteLimit) password[length++] = kPasswordAlphabet[drawn[i] % kAlphabetSize];
      }
    }
    CryptoPP::SecureWipeBuffer(drawn.data(), drawn.size());
    if (HasEveryClass(password)) {
      try {
        result.assign(password.data(), password.size());
      } catch (const std::bad_alloc&) {
        result.clear();
      }
      break;
    }
  }
  CryptoPP::SecureWipeBuffer(password.data(), password.size());
  return result;
}

std::string RandomPassphrase(const std::vector<std::string>& words) {
  const std::uint64_t limit = detail::RejectionLimit(words.size());
  if (limit == 0) return {};
  std::string phrase;
  auto wipe = [&phrase] {
    CryptoPP::SecureWipeBuffer(phrase.data(), phrase.size());
    phrase.clear();
  };
  try {
    // Room for the longest possible phrase up front: a growing string would leave copies
    // of the words behind in freed memory.
    std::size_t longest = 0;
    for (const std::string& word : words) longest = std::max(longest, word.size());
    // Seven words and six spaces never exceed seven times the longest word plus one, so the
    // appends below do not reallocate.
    phrase.reserve(kPassphraseWords * (longest + 1));
    for (std::size_t w = 0; w < kPassphraseWords; ++w) {
      std::uint64_t value;
      do {
        std::array<std::uint8_t, 4> drawn{};
        if (!detail::RandomFill(drawn.data(), drawn.size())) {
          wipe();
          return {};
        }
        // Four bytes read as a little-endian value below 2^32, the range RejectionLimit is
        // computed for.
        value = static_cast<std::uint64_t>(drawn[0]) | static_cast<std::uint64_t>(drawn[1]) << 8 |
                static_cast<std::uint64_t>(drawn[2]) << 16 | static_cast<std::uint64_t>(drawn[3]) << 24;
        CryptoPP::SecureWipeBuffer(drawn.data(), drawn.size());
      } while (value >= limit);
      if (w > 0) phrase += ' ';
      phrase += words[value % words.size()];
    }
  } catch (const std::bad_alloc&) {
    wipe();
    return {};
  }
  return phrase;
}

bool ParseWordList(const std::uint8_t* bytes, std::size_t size, std::vector<std::string>& words) {
  words.clear();
  if (size == 0 || bytes == nullptr) return false;
  try {
    std::size_t start = 0;
    while (start < size) {
      std::size_t end = start;
      while (end < size && bytes[end] != '\n') ++end;
      std::size_t lineEnd = end;
      // A CR before the LF is dropped, so a line holding only CR counts as empty and is skipped.
      if (lineEnd > start && bytes[lineEnd - 1] == '\r') --lineEnd;
      if (lineEnd > start) {
        std::size_t at = start;
        while (at < lineEnd && bytes[at] >= '1' && bytes[at] <= '6') ++at;
        // Rejects a line with no leading digits, no TAB after them or nothing after the TAB; any
        // count of digits 1 to 6 is accepted, so 11111 TAB abc gives the word abc.
        if (at == start || at == lineEnd || bytes[at] != '\t' || at + 1 == lineEnd) {
          words.clear();
          return false;
        }
        ++at;
        for (std::size_t i = at; i < lineEnd; ++i) {
          if (bytes[i] < 0x21 || bytes[i] > 0x7E) {
            words.clear();
            return false;
          }
        }
        words.emplace_back(reinterpret_cast<const char*>(bytes + at), lineEnd - at);
      }
      // For a last line without LF, end equals size and start moves past it, which ends the loop.
      start = end + 1;
    }
  } catch (const std::bad_alloc&) {
    words.clear();
    return false;
  }
  return !words.empty();
}

}  // namespace cryptolayer

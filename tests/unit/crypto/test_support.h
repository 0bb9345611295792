// Helpers shared by the cryptographic tests: hex in and out, and a scripted random source.
#pragma once

#include <cryptopp/secblock.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/random_source.h"

namespace testsupport {

// Reads hex pairs high nibble first and skips whitespace, so "a5" gives 0xA5. Any character
// outside 0-9 and a-f, in either case, maps outside 0..15 and throws, as does a leftover half
// byte.
inline std::vector<std::uint8_t> Hex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                              : std::tolower(c) - 'a' + 10;
    if (v < 0 || v > 15) throw std::invalid_argument("not hex");
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex length");
  return bytes;
}

// Writes two lowercase digits per byte, the form the expected vectors use.
inline std::string ToHex(std::span<const std::uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Copies the bytes into a SecByteBlock, the buffer type the layer takes for secret data.
inline CryptoPP::SecByteBlock Secure(std::span<const std::uint8_t> bytes) {
  return CryptoPP::SecByteBlock(bytes.data(), bytes.size());
}

inline CryptoPP::SecByteBlock Secure(std::string_view text) {
  return CryptoPP::SecByteBlock(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

inline std::string Text(const CryptoPP::SecByteBlock& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// While alive, the layer's random source hands out the queued bytes in order and fails
// once they run out (or at once with Fail()).
class ScriptedRandom {
 public:
  // Constructing replaces any queued bytes and clears the fail flag, then installs Draw; the
  // destructor installs a null source.
  explicit ScriptedRandom(std::span<const std::uint8_t> bytes = {}) {
    Queue().assign(bytes.begin(), bytes.end());
    FailNow() = false;
    cryptolayer::detail::SetRandomSourceForTesting(&Draw);
  }
  ~ScriptedRandom() { cryptolayer::detail::SetRandomSourceForTesting(nullptr); }
  ScriptedRandom(const ScriptedRandom&) = delete;
  ScriptedRandom& operator=(const ScriptedRandom&) = delete;

  void Add(std::span<const std::uint8_t> bytes) { Queue().insert(Queue().end(), bytes.begin(), bytes.end()); }
  void Fail() { FailNow() = true; }
  std::size_t Left() const { return Queue().size(); }

 private:
  // The queue and the flag live in function statics because Draw is installed as a plain function
  // pointer and has no instance to reach. They are therefore shared by every instance.
  static std::deque<std::uint8_t>& Queue() {
    static std::deque<std::uint8_t> queue;
    return queue;
  }
  static bool& FailNow() {
    static bool fail = false;
    return fail;
  }
  static bool Draw(std::uint8_t* out, std::size_t size) {
    // All or nothing: if fewer bytes are queued than asked for, Draw fails and consumes none, so
    // Left still counts them.
    if (FailNow() || Queue().size() < size) return false;
    for (std::size_t i = 0; i < size; ++i) {
      out[i] = Queue().front();
      Queue().pop_front();
    }
    return true;
  }
};

}  // namespace testsupport

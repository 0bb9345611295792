#include "app/instance_name.h"

#include <cryptopp/sha.h>

#include <cstdint>
#include <vector>

namespace app {

std::string InstanceNameOf(std::u16string_view canonicalUpperPath) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(canonicalUpperPath.size() * 2);
  for (const char16_t unit : canonicalUpperPath) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  std::uint8_t digest[CryptoPP::SHA256::DIGESTSIZE];
  CryptoPP::SHA256().CalculateDigest(digest, bytes.data(), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = kInstancePrefix;
  for (const std::uint8_t b : digest) {
    name += kHex[b >> 4];
    name += kHex[b & 0x0F];
  }
  return name;
}

}  // namespace app

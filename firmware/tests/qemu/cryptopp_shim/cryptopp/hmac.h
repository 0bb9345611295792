// Stand-in for the cipher library's HMAC (RFC 2104) over the stand-in SHA-256; see sha.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sha.h"

namespace CryptoPP {

// H must supply BLOCKSIZE, DIGESTSIZE and a static Hash that takes a byte vector and returns one.
// The key is brought to block size once here, so each digest only XORs and hashes.
template <class H>
class HMAC {
 public:
  HMAC(const std::uint8_t* key, std::size_t size) : key_(key, key + size) {
    // A key longer than the block is replaced by its hash, then zero-padded. For example, a
    // 20-byte key with a 64-byte block gets 44 zeros appended.
    if (key_.size() > H::BLOCKSIZE) key_ = H::Hash(key_);
    key_.resize(H::BLOCKSIZE, 0);
  }
  // Computes H((K^0x5c) || H((K^0x36) || data)). mac needs DIGESTSIZE bytes of room. key_ is only
  // copied, so repeated calls with the same data give the same MAC.
  void CalculateDigest(std::uint8_t* mac, const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> inner(key_), outer(key_);
    for (auto& b : inner) b ^= 0x36;
    for (auto& b : outer) b ^= 0x5c;
    inner.insert(inner.end(), data, data + size);
    std::vector<std::uint8_t> ih = H::Hash(inner);
    outer.insert(outer.end(), ih.begin(), ih.end());
    std::vector<std::uint8_t> d = H::Hash(outer);
    std::memcpy(mac, d.data(), H::DIGESTSIZE);
  }

 private:
  std::vector<std::uint8_t> key_;
};

}  // namespace CryptoPP

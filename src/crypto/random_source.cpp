#include "crypto/random_source.h"

#include <cryptopp/osrng.h>

#include <atomic>

#include "crypto/random_seam_state.h"

namespace cryptolayer::detail {

// Stays null in the program; only qc_crypto_testing writes it.
std::atomic<RandomSource> testRandomSource{nullptr};

bool RandomFill(std::uint8_t* out, std::size_t size) noexcept {
  if (RandomSource replacement = testRandomSource.load(std::memory_order_acquire)) {
    return replacement(out, size);
  }
  try {
    // Opening the system's generator costs as much as encrypting a megabyte, so every
    // thread keeps its own open.
    thread_local CryptoPP::NonblockingRng rng;
    rng.GenerateBlock(out, size);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace cryptolayer::detail

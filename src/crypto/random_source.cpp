#include "crypto/random_source.h"

#include <cryptopp/osrng.h>

#include <atomic>
#include <mutex>

#include "crypto/random_seam_state.h"

namespace cryptolayer::detail {

// Stays null in the program; only qc_crypto_testing writes it.
std::atomic<RandomSource> testRandomSource{nullptr};

bool RandomFill(std::uint8_t* out, std::size_t size) noexcept {
  if (RandomSource replacement = testRandomSource.load(std::memory_order_acquire)) {
    return replacement(out, size);
  }
  try {
    // Opening the system's generator costs as much as encrypting a megabyte, so it is opened
    // once and shared under a lock. Never destroyed: a thread may still ask while the process
    // ends. Not a thread_local object either: MinGW's runtime runs the destructors of those
    // after it has freed the thread's storage for them, so a generator destroyed at the end of
    // a thread (a password dialog's) wrote into freed heap memory and corrupted the heap.
    static std::mutex lock;
    static CryptoPP::NonblockingRng* const rng = new CryptoPP::NonblockingRng;
    const std::lock_guard<std::mutex> hold(lock);
    rng->GenerateBlock(out, size);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace cryptolayer::detail

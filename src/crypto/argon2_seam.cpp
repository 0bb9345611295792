// Test support only: built into qc_crypto_testing, never into the program.
#include "crypto/argon2_seam_state.h"

namespace cryptolayer::detail {

void SetArgon2MemoryLimitForTesting(std::uint32_t limitKiB) {
  testArgon2LimitKiB.store(limitKiB, std::memory_order_release);
}

}  // namespace cryptolayer::detail

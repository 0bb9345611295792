// Test support only: built into qc_crypto_testing, never into the program.
#include "crypto/random_seam_state.h"

namespace cryptolayer::detail {

void SetRandomSourceForTesting(RandomSource source) {
  testRandomSource.store(source, std::memory_order_release);
}

}  // namespace cryptolayer::detail

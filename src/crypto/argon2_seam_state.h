// The slot behind SetArgon2MemoryLimitForTesting: Argon2 memory in KiB above which its
// allocation fails (0: no limit). Only the test library writes it; the program never does.
#pragma once

#include <atomic>
#include <cstdint>

namespace cryptolayer::detail {

extern std::atomic<std::uint32_t> testArgon2LimitKiB;

// Test support only (qc_crypto_testing).
void SetArgon2MemoryLimitForTesting(std::uint32_t limitKiB);

}  // namespace cryptolayer::detail

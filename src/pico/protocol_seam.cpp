// Test support only: built into qc_pico_testing, never into the program.
#include <atomic>

#include "pico/protocol.h"

namespace pico::detail {

extern std::atomic<const Timing*> testTiming;

void SetTimingForTesting(const Timing* timing) { testTiming.store(timing, std::memory_order_release); }

}  // namespace pico::detail

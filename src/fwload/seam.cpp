// Test support only: built into qc_fwload_testing, never into the program.
#include <atomic>

#include "fwload/embedded.h"

namespace fwload::detail {

extern std::atomic<const Timing*> testTiming;
extern std::atomic<bool> relaxedVolumeChecks;

void SetTimingForTesting(const Timing* timing) { testTiming.store(timing, std::memory_order_release); }

void SetRelaxedVolumeChecksForTesting(bool relaxed) { relaxedVolumeChecks.store(relaxed, std::memory_order_release); }

}  // namespace fwload::detail

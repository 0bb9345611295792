// The slot behind SetRandomSourceForTesting; shared by the source and the test library.
#pragma once

#include <atomic>

#include "crypto/random_source.h"

namespace cryptolayer::detail {

extern std::atomic<RandomSource> testRandomSource;

}  // namespace cryptolayer::detail

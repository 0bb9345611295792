// Random bytes for nonces, salts and the generators, from the operating system's
// generator (non-blocking).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptolayer::detail {

// Fills `size` bytes. False when the generator is unavailable or fails; never throws.
bool RandomFill(std::uint8_t* out, std::size_t size) noexcept;

// A replacement source, used only by tests to make documents reproducible.
using RandomSource = bool (*)(std::uint8_t* out, std::size_t size);

// Installs a replacement source for the tests (nullptr restores the system's). Defined
// only in the test-support library qc_crypto_testing, which the program never links, so
// the program has no code that can swap its generator.
void SetRandomSourceForTesting(RandomSource source);

}  // namespace cryptolayer::detail

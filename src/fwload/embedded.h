// The loader the preparation workflow uses: the firmware image built into this program
// (RCDATA 121), trusted only when its SHA-256 equals the digest compiled in beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fwload/loader.h"

namespace fwload {

// The image bytes of resource 121 when they match the built-in digest; null otherwise.
const std::uint8_t* EmbeddedImage(std::size_t& size);

// True when the SHA-256 of the bytes equals the 32-byte digest.
bool MatchesDigest(const std::uint8_t* bytes, std::size_t size, const std::uint8_t* digest);

namespace detail {
// Test builds only (qc_fwload_testing): shorter waits for the loader MakeLoader creates.
void SetTimingForTesting(const Timing* timing);
// Test builds only: boot drives need no storage identity and no FAT file system name.
void SetRelaxedVolumeChecksForTesting(bool relaxed);
}  // namespace detail

}  // namespace fwload

namespace picosetup {

// The loader over the real drives with the embedded image; empty when it cannot be created.
// Without a trustworthy image every boot drive ends in Failed and nothing is written.
std::shared_ptr<fwload::Loader> MakeLoader();

}  // namespace picosetup

/*
 * Finds the firmware resource in the executable, accepts it only when its SHA-256 matches the
 * compiled-in digest, and builds the Loader around it. MakeLoader passes the image, or null and 0
 * when the check fails, together with a tick-count clock and default timing; testTiming replaces
 * that timing only when a pointer has been stored in it.
 */
#include "fwload/embedded.h"

#include <windows.h>

#include <cryptopp/misc.h>
#include <cryptopp/sha.h>

#include <atomic>
#include <new>

#include "firmware_digest.h"
#include "fwload/system_volumes.h"
#include "ids.h"

namespace fwload {
namespace detail {
// Read with acquire in MakeLoader; while it is null, the default timing is used.
std::atomic<const Timing*> testTiming{nullptr};
}  // namespace detail

bool MatchesDigest(const std::uint8_t* bytes, std::size_t size, const std::uint8_t* digest) {
  if (bytes == nullptr || digest == nullptr) return false;
  std::uint8_t actual[CryptoPP::SHA256::DIGESTSIZE];
  CryptoPP::SHA256().CalculateDigest(actual, bytes, size);
  // Crypto++'s VerifyBufsEqual compares all 32 bytes without stopping at the first difference.
  return CryptoPP::VerifyBufsEqual(actual, digest, sizeof(actual));
}

const std::uint8_t* EmbeddedImage(std::size_t& size) {
  // Cleared first so that every failure path reports a size of 0.
  size = 0;
  static constexpr std::uint8_t kDigest[32] = QC_FIRMWARE_IMAGE_SHA256;
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(IDR_FIRMWARE), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (resource == nullptr) return nullptr;
  HGLOBAL loaded = ::LoadResource(module, resource);  // module memory: nothing to free
  const auto* bytes = loaded != nullptr ? static_cast<const std::uint8_t*>(::LockResource(loaded)) : nullptr;
  const DWORD length = ::SizeofResource(module, resource);
  // A missing, empty or mismatched resource returns null. The Loader then holds an empty image,
  // which IsValidImage rejects, so no drive is ever written.
  if (bytes == nullptr || length == 0 || !MatchesDigest(bytes, length, kDigest)) return nullptr;
  size = length;
  return bytes;
}

}  // namespace fwload

namespace picosetup {

std::shared_ptr<fwload::Loader> MakeLoader() {
  std::size_t size = 0;
  const std::uint8_t* image = fwload::EmbeddedImage(size);
  const fwload::Timing* shortened = fwload::detail::testTiming.load(std::memory_order_acquire);
  // The numbers are milliseconds, in the field order of Timing.
  const fwload::Timing timing = shortened != nullptr ? *shortened : fwload::Timing{8000, 2000, 30000, 5000};
  try {
    return std::make_shared<fwload::Loader>(fwload::SystemVolumes(), image, size, timing,
                                            [] { return static_cast<std::uint64_t>(::GetTickCount64()); });
  } catch (const std::bad_alloc&) {
    // An allocation failure gives an empty pointer instead of throwing to the caller.
    return {};
  }
}

}  // namespace picosetup

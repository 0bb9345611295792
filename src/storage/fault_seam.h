// Test builds only: a hook at the points of a save where faults are hard to make for real
// (a full disk at the flush, a move that fails after the backup was made, a system that
// stops listing resources half way). Compiled into qc_storage_faults, which only tests and
// test tools link; the program's own build has none of these points.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace storage::testing {

enum class FaultPoint {
  Copied,        // step 1 is done and the new file exists (path: the new file)
  ListResource,  // a resource is being listed (path: the file); a value stops the listing
                 // the way the system stops an enumeration that fails
  Flush,         // step 3 (path: the new file); a value fails the flush with it
  Verify,        // step 4 is next (path: the new file); the hook may change the file
  MoveNew,       // step 5, moving the new file over the target; a value fails the move
  Restore,       // step 5, moving the backup back after that failed; a value fails it
};

// Returns a system error code to fail the point with (0 included), or nothing to go on.
// The hook may also throw, or change files, to show what a save does then.
using FaultHook = std::function<std::optional<std::uint32_t>(FaultPoint point, const std::wstring& path)>;

// Installs the hook for the whole process; an empty hook removes it.
void SetFaultHook(FaultHook hook);

namespace detail {
std::optional<std::uint32_t> Hit(FaultPoint point, const std::wstring& path);
}  // namespace detail

}  // namespace storage::testing

// Where a fault may be injected: an optional error code in test builds, nothing otherwise.
#define QC_STORAGE_FAULT(point, path) \
  ::storage::testing::detail::Hit(::storage::testing::FaultPoint::point, path)

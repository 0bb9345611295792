// Test builds only (qc_storage_faults).
#include "storage/fault_seam.h"

#include <utility>

namespace storage::testing {
namespace {

FaultHook& Hook() {
  // A function-local static exists before first use, whatever order the statics start in.
  static FaultHook hook;
  return hook;
}

}  // namespace

void SetFaultHook(FaultHook hook) { Hook() = std::move(hook); }

namespace detail {

std::optional<std::uint32_t> Hit(FaultPoint point, const std::wstring& path) {
  const FaultHook& hook = Hook();
  // With no hook installed, every point goes on as normal.
  if (!hook) return std::nullopt;
  return hook(point, path);
}

}  // namespace detail
}  // namespace storage::testing

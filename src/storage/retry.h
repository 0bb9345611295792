// Bounded retries for file operations that can collide with other programs (virus
// scanners, indexers, a second editor): 10 attempts, 100 ms apart, only on
// ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION.
#pragma once

#include <windows.h>

namespace storage {

constexpr int kFileAttempts = 10;
constexpr DWORD kFileRetryDelayMs = 100;

inline bool IsTransientFileError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// Calls `attempt` (returns true on success, leaves the reason in GetLastError) until it
// succeeds, fails for another reason or runs out of attempts. On failure `error` holds
// the last error code.
template <typename Attempt>
bool RetryFileOperation(Attempt attempt, DWORD& error) {
  for (int i = 1;; ++i) {
    if (attempt()) {
      error = 0;
      return true;
    }
    error = ::GetLastError();
    if (!IsTransientFileError(error) || i >= kFileAttempts) return false;
    ::Sleep(kFileRetryDelayMs);
  }
}

}  // namespace storage

// The automatic lock's test seams. The program always counts real minutes and its status
// refresh never fails on purpose; a test build (QC_LOCK_TESTING, never linked into the program)
// reads QC_TEST_LOCK_MINUTE_MS so that the end-to-end tests see a whole countdown in seconds,
// and QC_TEST_STATUS_FAULTS (a count) to make that many status refreshes of the timer run out
// of memory. Both live in this one file: a test build that lists it replaces all of it.
#include "mainwnd/autolock.h"

#include <cwchar>
#include <new>

namespace mainwnd {

#ifdef QC_LOCK_TESTING
std::uint32_t LockMinuteMs() {
  static const std::uint32_t minute = [] {
    wchar_t value[16] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"QC_TEST_LOCK_MINUTE_MS", value, 16);
    if (n == 0 || n >= 16) return std::uint32_t{60000};
    const unsigned long parsed = std::wcstoul(value, nullptr, 10);
    return parsed >= 100 && parsed <= 60000 ? static_cast<std::uint32_t>(parsed) : std::uint32_t{60000};
  }();
  return minute;
}

void StatusRefreshFault() {
  static long faults = [] {
    wchar_t value[16] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"QC_TEST_STATUS_FAULTS", value, 16);
    return n == 0 || n >= 16 ? 0L : static_cast<long>(std::wcstoul(value, nullptr, 10));
  }();
  if (faults <= 0) return;
  --faults;
  throw std::bad_alloc();
}
#else
std::uint32_t LockMinuteMs() { return 60000; }

void StatusRefreshFault() {}
#endif

}  // namespace mainwnd

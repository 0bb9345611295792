// The length of the automatic lock's minute. The program always counts real minutes; a test
// build (QC_LOCK_TESTING, never linked into the program) reads QC_TEST_LOCK_MINUTE_MS so that
// the end-to-end tests see a whole countdown in seconds.
#include "mainwnd/autolock.h"

#include <cwchar>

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
#else
std::uint32_t LockMinuteMs() { return 60000; }
#endif

}  // namespace mainwnd

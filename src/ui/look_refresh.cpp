// Themed dialogs of other threads follow a change of the system look: the main window posts
// them the refresh message, which each dialog's look handles on its own thread.
#include <algorithm>
#include <new>
#include <vector>

#include "ui/look_internal.h"

namespace dlg {

namespace {

// Every themed top-level dialog of the process, for refreshes across threads.
SRWLOCK g_listLock = SRWLOCK_INIT;
std::vector<HWND> g_themed;

}  // namespace

namespace detail {

void RememberThemed(HWND dialog) {
  ::AcquireSRWLockExclusive(&g_listLock);
  try {
    g_themed.push_back(dialog);
  } catch (const std::bad_alloc&) {
  }
  ::ReleaseSRWLockExclusive(&g_listLock);
}

void ForgetThemed(HWND dialog) {
  ::AcquireSRWLockExclusive(&g_listLock);
  g_themed.erase(std::remove(g_themed.begin(), g_themed.end(), dialog), g_themed.end());
  ::ReleaseSRWLockExclusive(&g_listLock);
}

}  // namespace detail

UINT RefreshMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"Quillcrest.Look.Refresh");
  return message;
}

void BroadcastRefresh() {
  std::vector<HWND> windows;
  ::AcquireSRWLockShared(&g_listLock);
  try {
    windows = g_themed;
  } catch (const std::bad_alloc&) {
  }
  ::ReleaseSRWLockShared(&g_listLock);
  const DWORD self = ::GetCurrentThreadId();
  for (HWND window : windows) {
    if (::GetWindowThreadProcessId(window, nullptr) != self) ::PostMessageW(window, RefreshMessage(), 0, 0);
  }
}

}  // namespace dlg

/*
 * Holds the process-wide capture-hiding flag, on from startup, and sets it on a window as its
 * display affinity when asked; changing the flag leaves windows already set untouched.
 */
#include "guard/capture.h"

#include <atomic>

namespace guard {
namespace {

std::atomic<bool> g_hideFromCapture{true};

}  // namespace

bool ApplyCaptureHiding(HWND window) {
  const DWORD affinity = g_hideFromCapture.load() ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE;
  return ::SetWindowDisplayAffinity(window, affinity) != FALSE;
}

bool CaptureHidingEnabled() { return g_hideFromCapture.load(); }

void SetCaptureHiding(bool on) { g_hideFromCapture.store(on); }

}  // namespace guard

// Capture hiding: while it is on, every window that applies it is excluded from screenshots
// and screen recordings. The flag is one process-wide atomic byte.
#pragma once

#include <windows.h>

namespace guard {

// Sets the window's display affinity from the flag (excluded from capture when on, normal
// otherwise). Only top-level windows can carry an affinity. False when Windows refused it.
bool ApplyCaptureHiding(HWND window);

bool CaptureHidingEnabled();
void SetCaptureHiding(bool on);

}  // namespace guard

#include "guard/capture.h"

#include <gtest/gtest.h>

namespace {

// Whatever the system supports, the window's affinity must match what ApplyCaptureHiding
// reports: excluded when it succeeded with hiding on, normal after it succeeded with it off.
TEST(CaptureHiding, AffinityFollowsTheFlag) {
  HWND window = ::CreateWindowExW(0, L"STATIC", L"capture", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
  ASSERT_TRUE(window);
  const bool before = guard::CaptureHidingEnabled();
  EXPECT_TRUE(before) << "hidden by default";

  guard::SetCaptureHiding(true);
  const bool hidden = guard::ApplyCaptureHiding(window);
  DWORD affinity = 0xFF;
  if (hidden) {
    ASSERT_TRUE(::GetWindowDisplayAffinity(window, &affinity));
    EXPECT_EQ(affinity, static_cast<DWORD>(WDA_EXCLUDEFROMCAPTURE));
  } else {
    RecordProperty("capture_hiding", "refused by the system");
  }

  guard::SetCaptureHiding(false);
  EXPECT_FALSE(guard::CaptureHidingEnabled());
  if (guard::ApplyCaptureHiding(window)) {
    ASSERT_TRUE(::GetWindowDisplayAffinity(window, &affinity));
    EXPECT_EQ(affinity, static_cast<DWORD>(WDA_NONE));
  }
  guard::SetCaptureHiding(before);
  ::DestroyWindow(window);
}

}  // namespace

// The clipboard guard against the real clipboard (under Wine it is shared with X11).
#include "guard/clipboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A fake clock in milliseconds. SetUp installs it through SetClockForTesting and TearDown removes
// it; tests move it by hand.
std::uint64_t g_now = 1'000'000;
std::uint64_t FakeNow() { return g_now; }

HWND MakeOwner() {
  // Creates a message-only window, which can own the clipboard without being shown.
  return ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// What another program would do: put its own text on the clipboard.
void CopyAsAnotherProgram(HWND owner, const std::wstring& text) {
  ASSERT_TRUE(::OpenClipboard(owner));
  ::EmptyClipboard();
  // Allocates room for the text and its NUL; SetClipboardData takes over the memory.
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(::GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  ::GlobalUnlock(memory);
  ::SetClipboardData(CF_UNICODETEXT, memory);
  ::CloseClipboard();
}

std::wstring ClipboardString(HWND owner) {
  guard::ClipboardText text = guard::ReadClipboardText(owner);
  // A null text gives an empty string.
  return std::wstring(text.data() ? text.data() : L"", text.length());
}

// Holds the clipboard open from another thread, as a clipboard viewer or a slow program does.
// With releaseAfterMs it lets go on its own after that long.
class ClipboardHolder {
 public:
  explicit ClipboardHolder(DWORD releaseAfterMs = INFINITE) {
    // The thread opens the clipboard, sets ready_, and keeps it open until release_ is set or
    // releaseAfterMs pass. The constructor waits for ready_, so the clipboard is already held when
    // the test continues.
    thread_ = std::thread([this, releaseAfterMs] {
      HWND window = MakeOwner();
      // Recorded so the test can assert that the clipboard really is held.
      opened_ = ::OpenClipboard(window) != FALSE;
      ready_ = true;
      const DWORD started = ::GetTickCount();
      while (!release_ && (releaseAfterMs == INFINITE || ::GetTickCount() - started < releaseAfterMs)) ::Sleep(5);
      if (opened_) ::CloseClipboard();
      ::DestroyWindow(window);
    });
    while (!ready_) ::Sleep(1);
  }
  // Setting release_ ends the wait loop, and join waits until the clipboard is closed.
  ~ClipboardHolder() {
    release_ = true;
    thread_.join();
  }
  bool opened() const { return opened_; }

 private:
  std::thread thread_;
  std::atomic<bool> ready_{false}, release_{false}, opened_{false};
};

class ClipboardGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = MakeOwner();
    other_ = MakeOwner();
    ASSERT_TRUE(owner_ && other_);
    // The clock is installed before anything is copied, so every copy time comes from g_now.
    guard::SetClockForTesting(FakeNow);
    // Start every test from a clipboard that is not ours.
    CopyAsAnotherProgram(other_, L"before");
    // The text was just placed by other_, so this call leaves it on the clipboard.
    guard::ClearClipboardIfOurs(owner_, 1);
  }
  void TearDown() override {
    guard::SetClockForTesting(nullptr);
    ::DestroyWindow(owner_);
    ::DestroyWindow(other_);
  }
  bool Copy(const std::wstring& text) { return guard::CopyText(owner_, text.c_str(), text.size()); }

  HWND owner_ = nullptr;
  HWND other_ = nullptr;
};

TEST_F(ClipboardGuard, CopyCarriesTheFormatsThatKeepItOutOfHistory) {
  // The text holds a non-ASCII letter and a character outside the BMP, which UTF-16 stores as a
  // surrogate pair.
  ASSERT_TRUE(Copy(L"tajné heslo \U0001F600"));
  EXPECT_EQ(ClipboardString(other_), L"tajné heslo \U0001F600");

  ASSERT_TRUE(::OpenClipboard(other_));
  // Each of the three registered formats must be present and hold a DWORD of 0.
  for (const wchar_t* name : {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory",
                              L"CanUploadToCloudClipboard"}) {
    const UINT format = ::RegisterClipboardFormatW(name);
    HANDLE data = ::GetClipboardData(format);
    ASSERT_TRUE(data) << "missing " << testing::PrintToString(std::wstring(name));
    ASSERT_GE(::GlobalSize(data), sizeof(DWORD));
    EXPECT_EQ(*static_cast<const DWORD*>(::GlobalLock(data)), 0u);
    ::GlobalUnlock(data);
  }
  ::CloseClipboard();
  // Right after a copy, 30 seconds remain, and the guard holds the clipboard sequence number of
  // its own copy.
  EXPECT_EQ(guard::ClipboardSecondsLeft(), 30);
  EXPECT_EQ(guard::GuardedSequence(), ::GetClipboardSequenceNumber());
}

TEST_F(ClipboardGuard, CountsDownAndClearsAfterThirtySeconds) {
  ASSERT_TRUE(Copy(L"secret"));
  const std::uint64_t copied = g_now;
  struct Step {
    std::uint64_t elapsed;
    int seconds;
  };
  // Seconds left round up: 0 and 999 ms give 30, 1000 ms gives 29, and 29999 ms still gives 1. The
  // text stays through all of these.
  for (Step s : {Step{0, 30}, Step{999, 30}, Step{1000, 29}, Step{29000, 1}, Step{29999, 1}}) {
    g_now = copied + s.elapsed;
    EXPECT_EQ(guard::ClipboardTick(owner_), s.seconds) << s.elapsed << " ms after the copy";
    EXPECT_EQ(ClipboardString(other_), L"secret") << "cleared too early";
  }
  // At 30000 ms SecondsLeft reads 0 until a tick clears the text. The tick then returns -1, and
  // SecondsLeft becomes -1.
  g_now = copied + 30000;
  EXPECT_EQ(guard::ClipboardSecondsLeft(), 0) << "time is over, text still there";
  EXPECT_EQ(guard::ClipboardTick(owner_), -1);
  EXPECT_FALSE(::IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(guard::ClipboardSecondsLeft(), -1);
}

TEST_F(ClipboardGuard, AnotherProgramsTextIsNeverRemoved) {
  ASSERT_TRUE(Copy(L"secret"));
  // Another program's copy changes the sequence number, so the guard drops its countdown and never
  // clears the text.
  CopyAsAnotherProgram(other_, L"theirs");
  EXPECT_EQ(guard::ClipboardSecondsLeft(), -1) << "no countdown for text that is not ours";
  g_now += 31000;
  guard::ClipboardTick(owner_);
  guard::ClearClipboardIfOurs(owner_, guard::kClipboardAttempts);
  EXPECT_EQ(ClipboardString(other_), L"theirs");
}

TEST_F(ClipboardGuard, ClearNowRemovesOnlyTheCopyTheCallerMeant) {
  ASSERT_TRUE(Copy(L"first"));
  const DWORD first = guard::GuardedSequence();
  ASSERT_TRUE(Copy(L"second"));
  // The first copy's sequence no longer matches the clipboard, so the newer copy stays.
  guard::ClearClipboardIfOurs(owner_, guard::kClipboardAttempts, first);
  EXPECT_EQ(ClipboardString(other_), L"second") << "a newer copy stays";
  // Zero attempts never touch the clipboard.
  guard::ClearClipboardIfOurs(owner_, 0);
  EXPECT_EQ(ClipboardString(other_), L"second") << "no attempts, nothing done";
  EXPECT_EQ(guard::ClipboardSecondsLeft(), 30);

  // The current sequence matches, so the text is cleared.
  guard::ClearClipboardIfOurs(owner_, guard::kClipboardAttempts, guard::GuardedSequence());
  EXPECT_FALSE(::IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(guard::ClipboardSecondsLeft(), -1);
}

TEST_F(ClipboardGuard, BusyClipboardFailsTheCopyAndBoundsTheWait) {
  ASSERT_TRUE(Copy(L"secret"));
  {
    ClipboardHolder holder;
    ASSERT_TRUE(holder.opened());
    // While another thread holds the clipboard, a copy tries once and fails.
    EXPECT_FALSE(Copy(L"another secret")) << "a copy makes one attempt";

    // The clear, the tick and the read each retry 10 times, 20 ms apart, against the held
    // clipboard, about 600 ms in all. 1500 ms bounds the total.
    const auto started = std::chrono::steady_clock::now();
    guard::ClearClipboardIfOurs(owner_, guard::kClipboardAttempts);
    g_now += 30000;
    guard::ClipboardTick(owner_);
    EXPECT_TRUE(guard::ReadClipboardText(owner_).empty());
    const auto waited = std::chrono::steady_clock::now() - started;
    // Three operations of 10 attempts 20 ms apart.
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
  }
  // After the holder lets go, the earlier text is still there and still guarded with 0 seconds
  // left, so the next tick clears it.
  EXPECT_EQ(ClipboardString(other_), L"secret") << "the failed copy left the earlier text alone";
  EXPECT_EQ(guard::ClipboardSecondsLeft(), 0) << "still guarded: the next tick tries again";
  EXPECT_EQ(guard::ClipboardTick(owner_), -1);
  EXPECT_FALSE(::IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(ClipboardGuard, LastChanceOutlastsAClipboardHeldForAMoment) {
  // Held for 600 ms: the ordinary 10 attempts (200 ms) give up, the last chance at exit waits.
  ASSERT_TRUE(Copy(L"secret"));
  {
    // This holder lets go by itself after 600 ms.
    ClipboardHolder holder(600);
    ASSERT_TRUE(holder.opened());
    guard::ClearClipboardIfOurs(owner_, guard::kClipboardAttempts);
    EXPECT_EQ(guard::ClipboardSecondsLeft(), 30) << "still there after the ordinary attempts";
    // The exit attempts last past the 600 ms hold, so the text is cleared once the holder lets go.
    guard::ClearClipboardIfOurs(owner_, guard::kClipboardAttemptsAtExit);
  }
  EXPECT_FALSE(::IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(guard::ClipboardSecondsLeft(), -1);
}

TEST_F(ClipboardGuard, ReadingStopsAtTheFirstNul) {
  // The text has a NUL in the middle, so the read stops there and gives "abc".
  CopyAsAnotherProgram(other_, std::wstring(L"abc\0def", 7));
  EXPECT_EQ(ClipboardString(owner_), L"abc");
  EXPECT_TRUE(guard::ClipboardHasText());
  // An empty text reads back as empty.
  CopyAsAnotherProgram(other_, L"");
  EXPECT_TRUE(guard::ReadClipboardText(owner_).empty());
}

}  // namespace

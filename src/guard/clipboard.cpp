/*
 * Guards text copied to the clipboard: CopyText places it with zero-valued exclusion formats and
 * records the clipboard sequence number and copy time, and ClipboardTick or ClearClipboardIfOurs
 * later empty the clipboard only while that sequence number is unchanged. GuardState is shared
 * under one SRW lock, taken briefly and released before the clipboard is opened, so the calls
 * retrying OpenClipboard never block others on the lock. ClipboardText and ReadClipboardText read
 * text back into a heap buffer that is zeroed before it is freed. The clock can be swapped for
 * tests.
 */
#include "guard/clipboard.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "base/unique_handle.h"

namespace guard {
namespace {

// The guard's state. Armed: the clipboard holds text we put there, unless its sequence
// number has moved on since.
struct GuardState {
  SRWLOCK lock = SRWLOCK_INIT;
  bool armed = false;
  std::uint64_t copyTick = 0;
  DWORD sequence = 0;
};
GuardState g_state;

// Null means GetTickCount64; SetClockForTesting installs a replacement.
std::atomic<std::uint64_t (*)()> g_clock{nullptr};

std::uint64_t Now() {
  auto clock = g_clock.load(std::memory_order_acquire);
  return clock ? clock() : ::GetTickCount64();
}

class Locked {
 public:
  Locked() { ::AcquireSRWLockExclusive(&g_state.lock); }
  ~Locked() { ::ReleaseSRWLockExclusive(&g_state.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// An open clipboard, closed on every way out.
class OpenClipboardScope {
 public:
  OpenClipboardScope(HWND owner, int attempts) {
    for (int i = 0; i < attempts; ++i) {
      if (::OpenClipboard(owner)) {
        open_ = true;
        return;
      }
      // No sleep follows the last attempt, so attempts n wait at most (n - 1) × 20 ms.
      if (i + 1 < attempts) ::Sleep(20);
    }
  }
  ~OpenClipboardScope() {
    if (open_) ::CloseClipboard();
  }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
  explicit operator bool() const { return open_; }
  void Close() {
    if (open_) ::CloseClipboard();
    open_ = false;
  }

 private:
  bool open_ = false;
};

// Seconds left under the lock; disarms when another program replaced the text.
int SecondsLeftLocked() {
  if (!g_state.armed) return -1;
  // Any change to the clipboard since our copy moves the sequence number, and the text is then no
  // longer treated as ours.
  if (::GetClipboardSequenceNumber() != g_state.sequence) {
    g_state.armed = false;
    return -1;
  }
  const std::uint64_t now = Now();
  // A clock that went backwards counts as zero elapsed rather than wrapping around.
  const std::uint64_t elapsed = now > g_state.copyTick ? now - g_state.copyTick : 0;
  if (elapsed >= kClipboardLifetimeMs) return 0;
  // Rounds up: 0 ms elapsed gives 30, 29001 ms gives (999 + 999) / 1000 = 1, and 30000 or more
  // gives 0 above.
  return static_cast<int>((kClipboardLifetimeMs - elapsed + 999) / 1000);
}

// Movable global memory holding the bytes; null when it can't be had.
base::UniqueGlobal GlobalCopy(const void* bytes, std::size_t size) {
  base::UniqueGlobal memory(::GlobalAlloc(GMEM_MOVEABLE, size));
  if (!memory) return memory;
  void* target = ::GlobalLock(memory.get());
  if (!target) return base::UniqueGlobal();
  std::memcpy(target, bytes, size);
  ::GlobalUnlock(memory.get());
  return memory;
}

// Text with its terminating NUL; the temporary allocation is zeroed before it is dropped
// when SetClipboardData does not take it.
base::UniqueGlobal GlobalText(const wchar_t* text, std::size_t length) {
  // Length 0 still allocates one unit, so the clipboard gets an empty, terminated string.
  const std::size_t size = (length + 1) * sizeof(wchar_t);
  base::UniqueGlobal memory(::GlobalAlloc(GMEM_MOVEABLE, size));
  if (!memory) return memory;
  auto* target = static_cast<wchar_t*>(::GlobalLock(memory.get()));
  if (!target) return base::UniqueGlobal();
  if (length) std::memcpy(target, text, length * sizeof(wchar_t));
  target[length] = L'\0';
  ::GlobalUnlock(memory.get());
  return memory;
}

void WipeGlobal(base::UniqueGlobal& memory) {
  if (!memory) return;
  if (void* bytes = ::GlobalLock(memory.get())) {
    ::SecureZeroMemory(bytes, ::GlobalSize(memory.get()));
    ::GlobalUnlock(memory.get());
  }
  memory.reset();
}

bool PutText(const wchar_t* text, std::size_t length) {
  base::UniqueGlobal memory = GlobalText(text, length);
  if (!memory) return false;
  if (!::SetClipboardData(CF_UNICODETEXT, memory.get())) {
    WipeGlobal(memory);
    return false;
  }
  // On success ownership passes to the system, so the handle must not be freed here.
  memory.release();  // the clipboard owns it now
  return true;
}

// Each of these set to 0 keeps the text out of clipboard monitors, clipboard history and
// the cloud clipboard.
constexpr const wchar_t* kExclusionFormats[] = {
    L"ExcludeClipboardContentFromMonitorProcessing",
    L"CanIncludeInClipboardHistory",
    L"CanUploadToCloudClipboard",
};

bool PutExclusionFormats() {
  for (const wchar_t* name : kExclusionFormats) {
    const UINT format = ::RegisterClipboardFormatW(name);
    if (!format) return false;
    const DWORD zero = 0;
    base::UniqueGlobal memory = GlobalCopy(&zero, sizeof zero);
    if (!memory) return false;
    // A format already set stays on the clipboard on failure; CopyText then empties everything.
    if (!::SetClipboardData(format, memory.get())) return false;
    memory.release();
  }
  return true;
}

}  // namespace

bool CopyText(HWND owner, const wchar_t* text, std::size_t length) {
  // Only one attempt, so a busy clipboard makes the copy fail at once rather than wait.
  OpenClipboardScope clipboard(owner, 1);
  if (!clipboard) return false;
  if (!::EmptyClipboard()) return false;
  if (PutText(text, length) && PutExclusionFormats()) {
    clipboard.Close();
    // Read after closing, so the recorded number is the one the clipboard carries once all our
    // data is in place.
    const DWORD sequence = ::GetClipboardSequenceNumber();
    Locked lock;
    g_state.copyTick = Now();
    g_state.sequence = sequence;
    g_state.armed = true;
    return true;
  }
  // Never leave the text there without the formats that keep it out of history.
  ::EmptyClipboard();
  clipboard.Close();
  Locked lock;
  g_state.armed = false;
  return false;
}

int ClipboardSecondsLeft() {
  Locked lock;
  return SecondsLeftLocked();
}

int ClipboardTick(HWND owner) {
  DWORD stored;
  {
    Locked lock;
    // Returns early, with -1 or the seconds left, unless the time is over and the text is still
    // ours.
    if (!g_state.armed || SecondsLeftLocked() != 0) return SecondsLeftLocked();
    stored = g_state.sequence;
  }
  {
    Locked lock;
    if (!g_state.armed) return -1;
    if (::GetClipboardSequenceNumber() != g_state.sequence) {
      g_state.armed = false;
      return -1;
    }
    // Our state sequence differs from the one noted above only if CopyText ran between the two
    // locks; that newer copy keeps its own time.
    if (g_state.sequence != stored) return SecondsLeftLocked();  // a newer copy of ours
  }
  // The lock is not held while the clipboard is opened, as opening may sleep for up to about 180
  // ms.
  OpenClipboardScope clipboard(owner, kClipboardAttempts);
  if (clipboard) {
    const bool stillOurs = ::GetClipboardSequenceNumber() == stored;
    const bool emptied = stillOurs && ::EmptyClipboard();
    clipboard.Close();
    // Disarms when the clipboard was emptied or already held another program's text; a failed
    // EmptyClipboard or a busy clipboard leaves it armed, so the next tick tries again and this
    // one returns 0.
    if (!stillOurs || emptied) {
      Locked lock;
      // The state is left alone when a newer copy of ours was recorded meanwhile.
      if (g_state.sequence == stored) g_state.armed = false;
    }
  }
  return ClipboardSecondsLeft();
}

void ClearClipboardIfOurs(HWND owner, int attempts, std::optional<DWORD> expectedSequence) {
  DWORD stored;
  {
    Locked lock;
    if (!g_state.armed) return;
    if (::GetClipboardSequenceNumber() != g_state.sequence) {
      g_state.armed = false;
      return;
    }
    stored = g_state.sequence;
  }
  // Zero or negative attempts, or a caller expecting an older copy than the one recorded, leave
  // both clipboard and state untouched.
  if ((expectedSequence && *expectedSequence != stored) || attempts <= 0) return;
  OpenClipboardScope clipboard(owner, attempts);
  if (!clipboard) return;
  // When the sequence moved since the check above, the text is another program's and isn't
  // emptied, but the guard is still disarmed below; a failed EmptyClipboard keeps it armed.
  if (::GetClipboardSequenceNumber() == stored && !::EmptyClipboard()) return;
  clipboard.Close();
  Locked lock;
  if (g_state.sequence == stored) g_state.armed = false;
}

DWORD GuardedSequence() {
  Locked lock;
  return g_state.sequence;
}

ClipboardText::ClipboardText(ClipboardText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}

ClipboardText& ClipboardText::operator=(ClipboardText&& other) noexcept {
  if (this != &other) {
    // Frees and zeroes this object's own buffer before taking over the other's.
    Release();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

void ClipboardText::Release() {
  if (data_) {
    ::SecureZeroMemory(data_, (length_ + 1) * sizeof(wchar_t));
    ::HeapFree(::GetProcessHeap(), 0, data_);
  }
  data_ = nullptr;
  length_ = 0;
}

ClipboardText ReadClipboardText(HWND owner) {
  if (!ClipboardHasText()) return {};
  OpenClipboardScope clipboard(owner, kClipboardAttempts);
  if (!clipboard) return {};
  HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  if (!data) return {};
  const auto* source = static_cast<const wchar_t*>(::GlobalLock(data));
  if (!source) return {};
  // The scan stops at the end of the allocation, so text without a NUL can't be read past its
  // memory.
  const std::size_t units = ::GlobalSize(data) / sizeof(wchar_t);
  std::size_t length = 0;
  while (length < units && source[length] != L'\0') ++length;
  ClipboardText result;
  // Empty text or a failed allocation gives an empty result with no buffer.
  if (length > 0) {
    auto* copy = static_cast<wchar_t*>(::HeapAlloc(::GetProcessHeap(), 0, (length + 1) * sizeof(wchar_t)));
    if (copy) {
      std::memcpy(copy, source, length * sizeof(wchar_t));
      copy[length] = L'\0';
      result = ClipboardText(copy, length);
    }
  }
  ::GlobalUnlock(data);
  return result;
}

bool ClipboardHasText() { return ::IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE; }

void SetClockForTesting(std::uint64_t (*now)()) { g_clock.store(now, std::memory_order_release); }

}  // namespace guard

// The clipboard guard: text copied out of the program goes onto the clipboard with the
// formats that keep it out of clipboard monitors, clipboard history and the cloud clipboard,
// and is removed again 30 seconds later unless another program has replaced it meanwhile.
// Safe to call from any thread; the state sits behind one lock that is never held while the
// clipboard is open or while waiting.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace guard {

// How long guarded text stays on the clipboard.
constexpr std::uint64_t kClipboardLifetimeMs = 30000;
// Opening a clipboard another program holds: this many attempts, 20 ms apart.
constexpr int kClipboardAttempts = 10;
// The last chance to remove guarded text (the window closes, the document locks, the
// conversion ends): nothing of ours runs afterwards to try again, so a clipboard viewer or a
// busy machine holding the clipboard for a moment must not leave the text there for good.
// Up to three seconds, still 20 ms apart.
constexpr int kClipboardAttemptsAtExit = 150;

// Puts the text on the clipboard with the three exclusion formats and arms the guard.
// One attempt to open the clipboard; false (and nothing of ours on the clipboard) on any failure.
bool CopyText(HWND owner, const wchar_t* text, std::size_t length);

// Seconds until the guarded text is removed (30 right after a copy, 1 in its last second,
// 0 once the time is over but the text is still there), or -1 when no guarded text is there.
int ClipboardSecondsLeft();

// The once-a-second step: removes the guarded text once its time is over. Returns
// ClipboardSecondsLeft() afterwards.
int ClipboardTick(HWND owner);

// Removes the guarded text now (at exit, before locking, before a new passphrase is put
// there). Gives up when the clipboard stays busy for `attempts` tries, or when
// `expectedSequence` is given and a newer copy of ours replaced the one the caller meant.
// Text that another program put there after our copy is never removed.
void ClearClipboardIfOurs(HWND owner, int attempts, std::optional<DWORD> expectedSequence = std::nullopt);

// The clipboard sequence number recorded by the last successful copy (0 before any).
DWORD GuardedSequence();

// Text read from the clipboard into a private heap buffer that is overwritten with zeros
// when released.
class ClipboardText {
 public:
  ClipboardText() = default;
  ClipboardText(wchar_t* data, std::size_t length) : data_(data), length_(length) {}
  ClipboardText(ClipboardText&& other) noexcept;
  ClipboardText& operator=(ClipboardText&& other) noexcept;
  ClipboardText(const ClipboardText&) = delete;
  ClipboardText& operator=(const ClipboardText&) = delete;
  ~ClipboardText() { Release(); }

  const wchar_t* data() const { return data_; }
  std::size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  // Zero-fills and frees the buffer now.
  void Release();

 private:
  wchar_t* data_ = nullptr;
  std::size_t length_ = 0;
};

// The clipboard's CF_UNICODETEXT up to its first NUL; empty when there is none, it is empty,
// or the clipboard stayed busy for all attempts.
ClipboardText ReadClipboardText(HWND owner);

// Whether the clipboard offers CF_UNICODETEXT (enables Paste).
bool ClipboardHasText();

// Tests only: replaces GetTickCount64 for the guard's timing (nullptr restores it).
void SetClockForTesting(std::uint64_t (*now)());

}  // namespace guard

// When an open document locks itself and what the status bar's lock field says about it:
// plain arithmetic on the session's input clock, so every rule is tested without a window.
// Pure: no windows.h. autolock.cpp feeds it what Windows reports.
#pragma once

#include <cstdint>

namespace mainwnd {

constexpr std::uint64_t kLockMinuteMs = 60000;
// Below one minute left the field counts seconds.
constexpr std::uint64_t kLockSecondsFrom = kLockMinuteMs;

// Glyphs of the symbol face shown in the lock field.
constexpr wchar_t kGlyphLock = 0xE72E;
constexpr wchar_t kGlyphOpenLock = 0xE785;
constexpr wchar_t kGlyphWarning = 0xE7BA;
constexpr wchar_t kGlyphClock = 0xE823;

// Input this soon after a lock failed belongs to closing its message: the release of the key
// that pressed OK, the pointer meeting the window below the message. It does not count as
// the person coming back.
constexpr std::uint32_t kLockFailedSettleMs = 1000;

// Milliseconds since the last input of the session. Unsigned 32-bit arithmetic keeps the
// answer right across the wrap of the tick counter after 49.7 days.
constexpr std::uint32_t IdleMs(std::uint32_t now, std::uint32_t lastInput) { return now - lastInput; }

// The idle limit of a lock interval in minutes (0: never).
constexpr std::uint64_t LockLimitMs(std::uint32_t minutes) { return std::uint64_t{minutes} * kLockMinuteMs; }

// Everything the automatic lock decides on, as it stands at one tick.
struct LockView {
  bool hasPassword = false;
  std::uint32_t lockMinutes = 10;  // 0: never
  bool saveBusy = false;
  bool closing = false;
  bool windowEnabled = true;  // false while a modal dialog, message box or file dialog is open
  bool deferred = false;      // a lock was asked for while it could not run
  bool lastInputKnown = false;  // GetLastInputInfo answered
  std::uint32_t lastInput = 0;  // its time stamp
  std::uint64_t idleMs = 0;     // time since that input
  bool lockFailed = false;         // the last lock's save failed ...
  std::uint32_t lockFailedAt = 0;    // ... when the last input had this time stamp
  std::uint32_t lockFailedTick = 0;  // ... and the tick counter stood here
};

// What a lock request (Ctrl+L, the session lock, the timer) does now.
enum class LockRequest {
  Ignore,  // no password: there is nothing to protect
  Defer,   // a save or a modal dialog is in the way: lock once it is over
  Run,     // save if needed and end the window
};
LockRequest DecideLockRequest(bool hasPassword, bool saveBusy, bool windowEnabled);

// The automatic part of the once-a-second timer.
struct TimerStep {
  bool lock = false;         // run the lock procedure now
  bool clearDeferred = false;
  bool clearFailed = false;  // new input since a failed lock: count again from it
};
TimerStep DecideTimerStep(const LockView& view);

// The lock field of the status bar.
enum class LockFieldKind {
  NoPassword,  // "No password"
  Deferred,    // "Locks when the dialog closes"
  Failed,      // "Not locked, saving failed"
  Hidden,      // the input clock is unknown
  Seconds,     // "Locks in {s} s"
  Minutes,     // "Locks in {m} min"
  Off,         // "Automatic lock off"
};

struct LockFieldSpec {
  LockFieldKind kind = LockFieldKind::Off;
  std::uint64_t number = 0;  // seconds or minutes left
  wchar_t icon = kGlyphLock;
  int color = 8;  // colour role: 8 secondary text, 20 warning, 22 error
};
LockFieldSpec DecideLockField(const LockView& view);

}  // namespace mainwnd

// The automatic lock's decisions: when the timer locks, what a lock request does while a
// dialog is open, and what the status bar's lock field says at each moment.
#include "mainwnd/lock_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace mainwnd {
namespace {

// One minute in milliseconds: LockLimitMs(5) is 300000, so each minute is 60000.
constexpr std::uint64_t kMin = kLockMinuteMs;

// A passworded document with a known input clock and its last input at tick 1000. Only the
// interval and the idle time vary; every other field keeps its default.
LockView Counting(std::uint32_t minutes, std::uint64_t idleMs) {
  LockView v;
  v.hasPassword = true;
  v.lockMinutes = minutes;
  v.lastInputKnown = true;
  v.lastInput = 1000;
  v.idleMs = idleMs;
  return v;
}

// The difference is taken in 32-bit unsigned arithmetic: 100 - 0xFFFFFF00 wraps to 256 + 100 =
// 356.
TEST(LockRules, IdleTimeIsRightAcrossTheTickCounterWrap) {
  EXPECT_EQ(IdleMs(5000, 2000), 3000u);
  EXPECT_EQ(IdleMs(100, 0xFFFFFF00u), 356u);  // input 256 ms before the wrap, now 100 ms after
  EXPECT_EQ(IdleMs(7, 7), 0u);
}

// The limit is 64-bit, so the largest 32-bit interval times 60000 does not overflow.
TEST(LockRules, LimitOfAnyStoredIntervalFitsWithoutOverflow) {
  EXPECT_EQ(LockLimitMs(5), 300000u);
  EXPECT_EQ(LockLimitMs(0xFFFFFFFFu), 0xFFFFFFFFull * 60000u);
}

// Five minutes without input: whole minutes from 5 down to 2, then seconds from 60, and the
// lock at the first tick that reaches the limit.
TEST(LockRules, CountdownOfFiveMinutesTickByTick) {
  std::vector<std::pair<LockFieldKind, std::uint64_t>> shown;
  std::uint64_t lockedAt = 0;
  // The loop steps one second at a time and records each change of the field's kind or number. It
  // stops at the first tick whose timer step locks.
  for (std::uint64_t idle = 0; idle <= 6 * kMin; idle += 1000) {
    const LockView v = Counting(5, idle);
    if (DecideTimerStep(v).lock) {
      lockedAt = idle;
      break;
    }
    const LockFieldSpec f = DecideLockField(v);
    if (shown.empty() || shown.back() != std::make_pair(f.kind, f.number)) shown.emplace_back(f.kind, f.number);
  }
  EXPECT_EQ(lockedAt, 5 * kMin);
  // The minutes shown are 5, 4, 3 and 2, then seconds 60 down to 1. That makes 4 + 60 entries;
  // minutes never show 1 because the last 60 s count in seconds.
  ASSERT_EQ(shown.size(), 4u + 60u);
  for (std::uint64_t m = 5; m >= 2; --m) EXPECT_EQ(shown[5 - m], std::make_pair(LockFieldKind::Minutes, m));
  for (std::uint64_t s = 60; s >= 1; --s) EXPECT_EQ(shown[4 + 60 - s], std::make_pair(LockFieldKind::Seconds, s));
}

TEST(LockRules, FieldAtTheEdgesOfEachUnit) {
  // A document that carries 7 minutes.
  EXPECT_EQ(DecideLockField(Counting(7, 0)).number, 7u);
  // The shown number rounds the time left up: 1 ms idle leaves 6:59.999, which still shows 7.
  EXPECT_EQ(DecideLockField(Counting(7, 1)).number, 7u);
  EXPECT_EQ(DecideLockField(Counting(7, kMin)).number, 6u);
  // With 60001 ms left, the time rounds up to 2 minutes. At exactly 60000 ms left, the field
  // switches to 60 seconds.
  const LockFieldSpec lastMinute = DecideLockField(Counting(7, 6 * kMin - 1));
  EXPECT_EQ(lastMinute.kind, LockFieldKind::Minutes);  // 60.001 s left
  EXPECT_EQ(lastMinute.number, 2u);
  const LockFieldSpec sixty = DecideLockField(Counting(7, 6 * kMin));
  EXPECT_EQ(sixty.kind, LockFieldKind::Seconds);
  EXPECT_EQ(sixty.number, 60u);
  EXPECT_EQ(sixty.icon, kGlyphClock);
  EXPECT_EQ(sixty.color, 20);
  // 1 ms left still shows 1. Past the limit the field shows 0 seconds rather than wrapping.
  EXPECT_EQ(DecideLockField(Counting(7, 7 * kMin - 1)).number, 1u);
  const LockFieldSpec due = DecideLockField(Counting(7, 7 * kMin + 5000));
  EXPECT_EQ(due.kind, LockFieldKind::Seconds);
  EXPECT_EQ(due.number, 0u);
}

TEST(LockRules, FieldStatesInOrderOfPrecedence) {
  struct Case {
    const char* what;
    LockView view;
    LockFieldKind kind;
    wchar_t icon;
    int color;
  };
  LockView noPassword = Counting(5, 0);
  noPassword.hasPassword = false;
  noPassword.deferred = true;
  LockView deferred = Counting(5, 0);
  deferred.deferred = true;
  deferred.lockFailed = true;
  // Input, failure and its tick all at 1000: the failure would show, but deferred still wins.
  deferred.lockFailedAt = deferred.lastInput;
  deferred.lockFailedTick = deferred.lastInput;
  LockView failed = Counting(0, 0);
  failed.lockFailed = true;
  failed.lockFailedAt = failed.lastInput;
  // The failure shows even with an interval of 0, which otherwise shows Off.
  failed.lockFailedTick = failed.lastInput + 2000;
  LockView inputSinceFailure = Counting(5, 0);
  inputSinceFailure.lockFailed = true;
  // The last input came 3000 ms after the failure tick, so the failure is no longer shown and
  // counting resumes.
  inputSinceFailure.lockFailedAt = inputSinceFailure.lastInput - 4000;
  inputSinceFailure.lockFailedTick = inputSinceFailure.lastInput - 3000;
  // OK pressed 300 ms before the save's failure was taken; its key released 100 ms later.
  LockView keyReleasedAfterFailure = Counting(5, 0);
  keyReleasedAfterFailure.lockFailed = true;
  keyReleasedAfterFailure.lockFailedAt = keyReleasedAfterFailure.lastInput - 100;
  // The tick is 200 ms after the last input. An input that precedes the tick does not clear the
  // failure.
  keyReleasedAfterFailure.lockFailedTick = keyReleasedAfterFailure.lockFailedAt + 300;
  LockView inputAfterSettling = keyReleasedAfterFailure;
  // Input one past the tick plus kLockFailedSettleMs is the first that counts.
  inputAfterSettling.lastInput = inputAfterSettling.lockFailedTick + kLockFailedSettleMs + 1;
  LockView failedAcrossWrap = keyReleasedAfterFailure;
  failedAcrossWrap.lockFailedAt = 0xFFFFFF00u;
  failedAcrossWrap.lockFailedTick = 0x40;
  // The tick and the input lie on the far side of the 32-bit wrap; the input is 0x20 ms after the
  // tick. The failure must still show, so the comparison has to survive the wrap.
  failedAcrossWrap.lastInput = 0x60;
  LockView clockUnknown = Counting(5, 0);
  clockUnknown.lastInputKnown = false;
  LockView clockUnknownFailed = clockUnknown;
  clockUnknownFailed.lockFailed = true;
  // With the interval 0 and an unknown clock, the field shows Off, not Hidden. clockUnknown, with
  // an interval of 5, shows Hidden.
  LockView off = Counting(0, 99 * kMin);
  off.lastInputKnown = false;
  // The limit is reached while the window is disabled. The field shows Deferred although the
  // deferred flag is false.
  LockView dueUnderDialog = Counting(5, 5 * kMin);
  dueUnderDialog.windowEnabled = false;
  LockView dueWhileSaving = Counting(5, 6 * kMin);
  dueWhileSaving.saveBusy = true;
  // 30 s left under a dialog still counts down in seconds.
  LockView countingUnderDialog = Counting(5, 4 * kMin + 30000);
  countingUnderDialog.windowEnabled = false;

  const Case cases[] = {
      {"no password wins over everything", noPassword, LockFieldKind::NoPassword, kGlyphOpenLock, 8},
      {"deferred wins over a failure", deferred, LockFieldKind::Deferred, kGlyphLock, 8},
      {"failed, also with the lock off", failed, LockFieldKind::Failed, kGlyphWarning, 22},
      {"input since the failure counts again", inputSinceFailure, LockFieldKind::Minutes, kGlyphLock, 8},
      {"the release of the key that closed the message", keyReleasedAfterFailure, LockFieldKind::Failed,
       kGlyphWarning, 22},
      {"input after that", inputAfterSettling, LockFieldKind::Minutes, kGlyphLock, 8},
      {"failed across the tick counter wrap", failedAcrossWrap, LockFieldKind::Failed, kGlyphWarning, 22},
      {"unknown input clock hides the field", clockUnknown, LockFieldKind::Hidden, kGlyphLock, 8},
      {"a failure without input clock is not shown", clockUnknownFailed, LockFieldKind::Hidden, kGlyphLock, 8},
      {"lock off", off, LockFieldKind::Off, kGlyphLock, 8},
      {"limit reached under a dialog", dueUnderDialog, LockFieldKind::Deferred, kGlyphLock, 8},
      {"limit reached while saving", dueWhileSaving, LockFieldKind::Deferred, kGlyphLock, 8},
      {"counting on under a dialog", countingUnderDialog, LockFieldKind::Seconds, kGlyphClock, 20},
  };
  for (const Case& c : cases) {
    const LockFieldSpec f = DecideLockField(c.view);
    EXPECT_EQ(f.kind, c.kind) << c.what;
    EXPECT_EQ(f.icon, c.icon) << c.what;
    EXPECT_EQ(f.color, c.color) << c.what;
  }
}

TEST(LockRules, LockRequestWaitsForDialogsAndSaves) {
  // An argument of false in the first position ignores the request whatever the others are. With
  // it true, Run needs the second argument false and the third true; any other pair defers.
  EXPECT_EQ(DecideLockRequest(false, false, true), LockRequest::Ignore);
  EXPECT_EQ(DecideLockRequest(false, true, false), LockRequest::Ignore);
  EXPECT_EQ(DecideLockRequest(true, true, true), LockRequest::Defer);
  EXPECT_EQ(DecideLockRequest(true, false, false), LockRequest::Defer);
  EXPECT_EQ(DecideLockRequest(true, false, true), LockRequest::Run);
}

TEST(LockRules, TimerStep) {
  struct Case {
    const char* what;
    LockView view;
    bool lock, clearDeferred, clearFailed;
  };
  // A busy save blocks the lock even past the limit, and it keeps the deferred flag set for a
  // later tick.
  LockView busy = Counting(5, 9 * kMin);
  busy.saveBusy = true;
  busy.deferred = true;
  LockView closing = Counting(5, 9 * kMin);
  closing.closing = true;
  LockView deferredOpen = Counting(5, 0);
  deferredOpen.deferred = true;
  deferredOpen.windowEnabled = false;
  LockView deferredClosed = deferredOpen;
  deferredClosed.windowEnabled = true;
  LockView deferredNoLimit = deferredClosed;
  // A deferred lock runs once the window is enabled and clears the flag. This happens even with an
  // interval of 0.
  deferredNoLimit.lockMinutes = 0;  // a Ctrl+L under a dialog locks also with the automatic lock off
  LockView noPassword = Counting(5, 9 * kMin);
  noPassword.hasPassword = false;
  LockView clockUnknown = Counting(5, 9 * kMin);
  clockUnknown.lastInputKnown = false;
  LockView failedNoInput = Counting(5, 9 * kMin);
  failedNoInput.lockFailed = true;
  failedNoInput.lockFailedAt = failedNoInput.lastInput;
  // The failure's tick is 500 ms after the last input. The document sits at 9 minutes idle, yet no
  // lock runs while the failure stands.
  failedNoInput.lockFailedTick = failedNoInput.lastInput + 500;
  LockView failedThenRelease = failedNoInput;
  // The new input lands 120 ms after the failure tick, which is still within the settling window,
  // so the failure stays.
  failedThenRelease.lastInput += 620;
  failedThenRelease.idleMs = 9 * kMin;
  LockView failedThenKey = failedNoInput;
  // The new input lands 1100 ms after the tick, so the failure clears; idle drops to 0 because the
  // key just came.
  failedThenKey.lastInput += 1600;
  failedThenKey.idleMs = 0;
  LockView dueUnderDialog = Counting(5, 5 * kMin);
  // The timer still asks to lock here but leaves the deferred flag alone.
  dueUnderDialog.windowEnabled = false;  // the lock procedure defers it

  const Case cases[] = {
      {"save busy", busy, false, false, false},
      {"closing", closing, false, false, false},
      {"deferred while the dialog is open", deferredOpen, false, false, false},
      {"deferred, dialog closed", deferredClosed, true, true, false},
      {"deferred with the automatic lock off", deferredNoLimit, true, true, false},
      {"no password", noPassword, false, false, false},
      {"lock off", Counting(0, 99 * kMin), false, false, false},
      {"input clock unknown", clockUnknown, false, false, false},
      {"just below the limit", Counting(5, 5 * kMin - 1), false, false, false},
      {"at the limit", Counting(5, 5 * kMin), true, false, false},
      {"failed, no input since", failedNoInput, false, false, false},
      {"failed, only the closing key released since", failedThenRelease, false, false, false},
      {"failed, a key since", failedThenKey, false, false, true},
      {"due under a dialog", dueUnderDialog, true, false, false},
  };
  for (const Case& c : cases) {
    // The three flags are checked on their own, so a row can expect a lock without a clear, or a
    // clear without a lock.
    const TimerStep step = DecideTimerStep(c.view);
    EXPECT_EQ(step.lock, c.lock) << c.what;
    EXPECT_EQ(step.clearDeferred, c.clearDeferred) << c.what;
    EXPECT_EQ(step.clearFailed, c.clearFailed) << c.what;
  }
}

}  // namespace
}  // namespace mainwnd

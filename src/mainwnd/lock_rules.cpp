#include "mainwnd/lock_rules.h"

namespace mainwnd {

namespace {

constexpr int kColorSecondary = 8;
constexpr int kColorWarning = 20;
constexpr int kColorError = 22;

// No input since the lock's save failed (apart from what closing its message brings along):
// the automatic lock waits for the person. Time stamps are compared as distances from the
// input before the failure, so the wrap of the tick counter does no harm.
bool StillFailed(const LockView& v) {
  if (!v.lockFailed || !v.lastInputKnown) return false;
  const std::uint64_t since = IdleMs(v.lastInput, v.lockFailedAt);
  const std::uint64_t settled = std::uint64_t{IdleMs(v.lockFailedTick, v.lockFailedAt)} + kLockFailedSettleMs;
  return since <= settled;
}

}  // namespace

LockRequest DecideLockRequest(bool hasPassword, bool saveBusy, bool windowEnabled) {
  if (!hasPassword) return LockRequest::Ignore;
  if (saveBusy || !windowEnabled) return LockRequest::Defer;
  return LockRequest::Run;
}

TimerStep DecideTimerStep(const LockView& v) {
  TimerStep step;
  if (v.saveBusy || v.closing) return step;
  if (v.deferred) {
    // The dialog that held the lock back has closed.
    if (v.windowEnabled) step.clearDeferred = step.lock = true;
    return step;
  }
  if (!v.hasPassword || v.lockMinutes == 0 || !v.lastInputKnown) return step;
  if (StillFailed(v)) return step;
  step.clearFailed = v.lockFailed;
  step.lock = v.idleMs >= LockLimitMs(v.lockMinutes);
  return step;
}

LockFieldSpec DecideLockField(const LockView& v) {
  LockFieldSpec f;
  f.color = kColorSecondary;
  if (!v.hasPassword) {
    f.kind = LockFieldKind::NoPassword;
    f.icon = kGlyphOpenLock;
    return f;
  }
  if (v.deferred) {
    f.kind = LockFieldKind::Deferred;
    return f;
  }
  if (StillFailed(v)) {
    f.kind = LockFieldKind::Failed;
    f.icon = kGlyphWarning;
    f.color = kColorError;
    return f;
  }
  if (v.lockMinutes == 0) {
    f.kind = LockFieldKind::Off;
    return f;
  }
  if (!v.lastInputKnown) {
    f.kind = LockFieldKind::Hidden;
    return f;
  }
  const std::uint64_t limit = LockLimitMs(v.lockMinutes);
  if (v.idleMs >= limit && !(v.windowEnabled && !v.saveBusy)) {
    // The limit passed while a dialog is open or a save runs: the lock waits for it.
    f.kind = LockFieldKind::Deferred;
    return f;
  }
  const std::uint64_t remaining = v.idleMs < limit ? limit - v.idleMs : 0;
  if (remaining <= kLockSecondsFrom) {
    f.kind = LockFieldKind::Seconds;
    f.number = (remaining + 999) / 1000;
    f.icon = kGlyphClock;
    f.color = kColorWarning;
  } else {
    f.kind = LockFieldKind::Minutes;
    f.number = (remaining + kLockMinuteMs - 1) / kLockMinuteMs;
  }
  return f;
}

}  // namespace mainwnd

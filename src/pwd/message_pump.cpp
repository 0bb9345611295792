/*
 * Waits on one handle while dispatching the thread's messages. WM_QUIT is pulled out and stored,
 * so RepostQuit can post it again after the wait.
 */
#include "pwd/message_pump.h"

namespace pwd {

void MessagePump::Drain() {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // The quit request is stored rather than dispatched, so nested modal loops keep running.
    if (message.message == WM_QUIT) {
      quitSeen_ = true;
      quitCode_ = static_cast<int>(message.wParam);
      continue;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

MessagePump::Wait MessagePump::WaitFor(HANDLE handle, DWORD ms) {
  const ULONGLONG start = ::GetTickCount64();
  // A null handle makes this a timed message pump only.
  const DWORD count = handle != nullptr ? 1 : 0;
  for (;;) {
    Drain();
    DWORD left = INFINITE;
    if (ms != INFINITE) {
      const ULONGLONG elapsed = ::GetTickCount64() - start;
      if (elapsed >= ms) return Wait::TimedOut;
      left = static_cast<DWORD>(ms - elapsed);
    }
    const DWORD result =
        ::MsgWaitForMultipleObjectsEx(count, count ? &handle : nullptr, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (count && (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0)) return Wait::Signalled;
    // Messages arrived: the loop goes back to Drain them and waits for the remaining time.
    if (result == WAIT_OBJECT_0 + count) continue;
    if (result == WAIT_TIMEOUT) return Wait::TimedOut;
    return Wait::Failed;
  }
}

void MessagePump::RepostQuit() {
  if (!quitSeen_) return;
  quitSeen_ = false;
  ::PostQuitMessage(quitCode_);
}

}  // namespace pwd

// Waiting for a handle while the calling thread's windows keep working: queued messages are
// dispatched, and a WM_QUIT is taken out of the queue and kept, so that a quit request made
// meanwhile ends the caller's own loop afterwards instead of a dialog in between.
#pragma once

#include <windows.h>

namespace pwd {

class MessagePump {
 public:
  enum class Wait { Signalled, TimedOut, Failed };

  MessagePump() = default;
  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;

  // Pumps until `handle` is signalled (an abandoned mutex counts as acquired) or `ms`
  // milliseconds have passed (INFINITE: no limit). A null handle only pumps for `ms`.
  Wait WaitFor(HANDLE handle, DWORD ms);

  // Dispatches what is queued now.
  void Drain();

  // Posts a kept WM_QUIT again; the caller does this once its wait is over.
  void RepostQuit();

  bool QuitSeen() const { return quitSeen_; }

 private:
  bool quitSeen_ = false;
  int quitCode_ = 0;
};

}  // namespace pwd

// When the person last used the keyboard or the mouse, for the automatic lock. Only input
// from the devices themselves counts: keys and mouse moves that a program injects (a "mouse
// jiggler", or a program that wants the document to stay open) do not hold the lock off.
// Low-level hooks tell the two apart; they run on a thread of their own, so that a busy
// user-interface thread never delays the session's input or loses the hooks.
#pragma once

#include <cstdint>

namespace mainwnd {

struct ActivityTime {
  bool known = false;
  std::uint32_t time = 0;  // GetTickCount() of the last physical input
};

// Starts the hooks' thread once per process (later calls do nothing). The time starts at the
// first call, as if the person had just acted.
void StartActivityClock();

// The last physical key or mouse input on this desktop. Without the hooks (they could not be
// installed) the session's last input of any kind, as the system counts it.
ActivityTime LastPhysicalInput();

// Input the hooks cannot see counts from here on: a dialog on the secure desktop takes the
// person's keys there, while the hooks watch this desktop. Moves the time forward only.
void NoteActivity(std::uint32_t time);

}  // namespace mainwnd

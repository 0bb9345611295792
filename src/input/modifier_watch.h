// The low-level keyboard hook that tells who pressed Shift, Ctrl and Alt. Every key of the
// desktop waits for a low-level hook, so it runs on a thread of its own: the person's keyboard
// never waits for the editor, and Windows has no reason to drop the hook while the editor is
// busy (saving, deriving a key).
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "input/modifier_rules.h"

namespace input {

class ModifierWatch {
 public:
  ModifierWatch() = default;
  ModifierWatch(const ModifierWatch&) = delete;
  ModifierWatch& operator=(const ModifierWatch&) = delete;
  ~ModifierWatch() { Stop(); }

  // Starts the thread and its hook; false when the hook could not be set.
  bool Start();
  void Stop();
  bool running() const { return thread_.joinable(); }

  // What the hook saw last of each modifier key.
  KeyOrigin Origin(ModifierKey key) const;
  // Whether the hook saw the key event stamped `time` (or a later one): a key message from the
  // hardware that it missed means Windows dropped it.
  bool Saw(DWORD time) const;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
  void Run(HANDLE started, bool* installed);

  std::thread thread_;
  std::atomic<DWORD> threadId_{0};
};

}  // namespace input

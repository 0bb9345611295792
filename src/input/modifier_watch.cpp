/*
 * Runs a low-level keyboard hook on a thread of its own and publishes, for each modifier key,
 * whether its last press was physical or injected, plus the time stamp of the hook's last event of
 * any key. Start resets that shared state, starts Run and waits until it reports whether the hook
 * was set. Run pumps the thread's queue until Stop posts WM_QUIT. Origin and Saw read the atomics
 * from the user-interface thread.
 */
#include "input/modifier_watch.h"

#include <system_error>

#include "base/unique_handle.h"

namespace input {
namespace {

// Written by the hook's thread, read by the user-interface thread.
std::array<std::atomic<KeyOrigin>, kModifierKeyCount> g_origins{};
// Until the first event arrives g_lastTime means nothing, so Saw answers false.
std::atomic<bool> g_heardAny{false};
std::atomic<DWORD> g_lastTime{0};

}  // namespace

LRESULT CALLBACK ModifierWatch::Hook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (auto modifier = ModifierKeyOf(key->vkCode, key->scanCode, (key->flags & LLKHF_EXTENDED) != 0)) {
      const bool down = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
      const bool injected = (key->flags & (LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED)) != 0;
      // A release resets the key to Unknown rather than keeping its origin.
      g_origins[static_cast<std::size_t>(*modifier)] =
          !down ? KeyOrigin::Unknown : injected ? KeyOrigin::Injected : KeyOrigin::Physical;
    }
    // Every key, modifier or not, moves the time, so Saw can judge any key message.
    g_lastTime = key->time;
    g_heardAny = true;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void ModifierWatch::Run(HANDLE started, bool* installed) {
  MSG message;
  ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, for WM_QUIT
  HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, &Hook, ::GetModuleHandleW(nullptr), 0);
  threadId_ = ::GetCurrentThreadId();
  *installed = hook != nullptr;
  ::SetEvent(started);
  if (!hook) return;
  // The hook is only called while this thread waits here.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
  }
  ::UnhookWindowsHookEx(hook);
}

bool ModifierWatch::Start() {
  Stop();
  for (auto& origin : g_origins) origin = KeyOrigin::Unknown;
  g_heardAny = false;
  base::UniqueKernel started(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!started) return false;
  bool installed = false;
  try {
    thread_ = std::thread(&ModifierWatch::Run, this, started.get(), &installed);
  } catch (const std::system_error&) {
    return false;
  }
  ::WaitForSingleObject(started.get(), INFINITE);
  if (installed) return true;
  thread_.join();
  return false;
}

void ModifierWatch::Stop() {
  if (!thread_.joinable()) return;
  ::PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  thread_.join();
  threadId_ = 0;
}

KeyOrigin ModifierWatch::Origin(ModifierKey key) const {
  return running() ? g_origins[static_cast<std::size_t>(key)].load() : KeyOrigin::Unknown;
}

bool ModifierWatch::Saw(DWORD time) const {
  // The difference is signed, so tick wrap works: time 100 against last 120 gives -20, seen.
  return g_heardAny && static_cast<LONG>(time - g_lastTime.load()) <= 0;
}

}  // namespace input

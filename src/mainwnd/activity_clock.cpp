/*
 * Keeps the tick count of the last keyboard or mouse input not flagged as injected, from low-level
 * hooks on a thread of their own. Touch moves g_last forward only, for both the hooks and
 * NoteActivity. StartActivityClock runs once, starts the thread and waits until it stores in
 * g_hooks whether both hooks were set. LastPhysicalInput reads g_last when they were, else the
 * session's own last-input count.
 */
#include "mainwnd/activity_clock.h"

#include <windows.h>

#include <atomic>

namespace mainwnd {
namespace {

std::atomic<std::uint32_t> g_last{0};
std::atomic<int> g_hooks{0};  // 0 not started, 1 watching, -1 no hooks
std::atomic<bool> g_started{false};

void Touch(std::uint32_t time) {
  // Tick counts wrap; "later" is the one at most half the range ahead.
  std::uint32_t seen = g_last.load();
  // With wrap, seen 0xFFFFFF00 and time 0x100 differ by 0x200, so time is later. A failed exchange
  // reloads seen; the loop stops once another thread stored a later time.
  while (static_cast<std::int32_t>(time - seen) > 0 && !g_last.compare_exchange_weak(seen, time)) {
  }
}

LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    // Stamped with the current tick count, the clock LastPhysicalInput's callers compare with.
    if ((key->flags & LLKHF_INJECTED) == 0) Touch(static_cast<std::uint32_t>(::GetTickCount()));
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* mouse = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    if ((mouse->flags & LLMHF_INJECTED) == 0) Touch(static_cast<std::uint32_t>(::GetTickCount()));
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

struct Started {
  HANDLE ready;
};

DWORD WINAPI WatchThread(void* param) {
  HANDLE ready = static_cast<Started*>(param)->ready;
  HMODULE module = ::GetModuleHandleW(nullptr);
  HHOOK keyboard = ::SetWindowsHookExW(WH_KEYBOARD_LL, &KeyboardHook, module, 0);
  HHOOK mouse = ::SetWindowsHookExW(WH_MOUSE_LL, &MouseHook, module, 0);
  // Both hooks or none: one left alone is removed, and the session count is used.
  const bool watching = keyboard != nullptr && mouse != nullptr;
  if (!watching) {
    if (keyboard != nullptr) ::UnhookWindowsHookEx(keyboard);
    if (mouse != nullptr) ::UnhookWindowsHookEx(mouse);
  }
  g_hooks.store(watching ? 1 : -1);
  ::SetEvent(ready);
  if (!watching) return 0;
  // The hooks are called from this loop; it runs for the life of the process.
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
  }
  ::UnhookWindowsHookEx(keyboard);
  ::UnhookWindowsHookEx(mouse);
  return 0;
}

}  // namespace

void StartActivityClock() {
  if (g_started.exchange(true)) return;
  // Starts as if the person had just acted.
  g_last.store(static_cast<std::uint32_t>(::GetTickCount()));
  Started started{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (started.ready == nullptr) {
    g_hooks.store(-1);
    return;
  }
  // `started` is on this stack; waiting for ready keeps it alive while WatchThread reads it.
  HANDLE thread = ::CreateThread(nullptr, 0, &WatchThread, &started, 0, nullptr);
  if (thread == nullptr) {
    g_hooks.store(-1);
  } else {
    ::WaitForSingleObject(started.ready, INFINITE);
    ::CloseHandle(thread);
  }
  ::CloseHandle(started.ready);
}

ActivityTime LastPhysicalInput() {
  // Both 0 (never started) and -1 fall back to GetLastInputInfo.
  if (g_hooks.load() == 1) return {true, g_last.load()};
  LASTINPUTINFO info{sizeof info};
  if (!::GetLastInputInfo(&info)) return {};
  return {true, info.dwTime};
}

void NoteActivity(std::uint32_t time) { Touch(time); }

}  // namespace mainwnd

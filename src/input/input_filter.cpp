#include "input/input_filter.h"

#include <commctrl.h>

#include <array>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "input/input_rules.h"
#include "input/menu_tracker.h"
#include "input/modifier_rules.h"
#include "input/modifier_watch.h"

namespace input {
namespace {

constexpr std::uint64_t kRemoteCacheMs = 1000;

struct InputState {
  std::uint64_t counter = 0;  // messages taken by the main loop
  DispatchFlags flags;
  ExpectedChar expected;
  bool remoteKnown = false;
  bool remote = false;
  std::uint64_t remoteTick = 0;
  HHOOK messageFilter = nullptr;
  HHOOK getMessage = nullptr;
  HHOOK keyboard = nullptr;
  HHOOK mouse = nullptr;
  // Who holds Shift, Ctrl and Alt: the queue's key messages and a low-level keyboard hook that
  // lives as long as the window, on a thread of its own.
  ModifierOrigins modifiers;
  ModifierWatch watch;
  std::uint64_t modifierMessages = 0;  // key messages of modifiers taken by any loop
  MenuPickTracker tracker;
  PendingPick pending;
  POINT menuPoint{};  // where the pointer was for the menu message being judged
  FilterHost host;
};

InputState g_input;


LoopWindows Windows() { return g_input.host.windows ? g_input.host.windows() : LoopWindows{}; }

// The editor and the find box: nobody may post selection or clipboard messages to them.
bool IsGuardedEdit(HWND window) {
  if (!window) return false;
  const LoopWindows w = Windows();
  return window == w.guarded[0] || window == w.guarded[1];
}

bool IsFor(HWND root, HWND window) { return root && window && (window == root || ::IsChild(root, window)); }

bool Translate(HWND main, HACCEL table, MSG& message, bool keyDownPhysical) {
  if (!table) return false;
  g_input.flags.inAccelerator = true;
  g_input.flags.keyDownPhysical = keyDownPhysical;
  const bool translated = ::TranslateAcceleratorW(main, table, &message) != 0;
  g_input.flags.inAccelerator = false;
  g_input.flags.keyDownPhysical = false;
  return translated;
}

void RemoveLowLevelHooks() {
  if (g_input.keyboard) ::UnhookWindowsHookEx(g_input.keyboard);
  if (g_input.mouse) ::UnhookWindowsHookEx(g_input.mouse);
  g_input.keyboard = g_input.mouse = nullptr;
}

LRESULT CALLBACK LowLevelKeyboard(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN)) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const bool injected = (key->flags & (LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED)) != 0;
    g_input.tracker.ring().Add(true, NormaliseKey(key->vkCode), key->time, !injected);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// A key message from the hardware that the hook never saw: Windows dropped the hook (it does
// so silently when a hook answers too slowly), so what it knew is stale. Start it again.
void CheckModifierHook(const MSG& message) {
  if (g_input.watch.running() && !g_input.watch.Saw(message.time)) g_input.watch.Start();
}

// The modifier keys down in the thread's key state, the one the message is judged with.
unsigned ModifierKeysDown() {
  unsigned down = 0;
  for (std::size_t i = 0; i < kModifierKeyCount; ++i) {
    if (::GetKeyState(static_cast<int>(SideVirtualKey(static_cast<ModifierKey>(i)))) & 0x8000) down |= 1u << i;
  }
  // Should a system report only the plain key, both sides count as down: a side the person
  // holds still keeps its class.
  constexpr struct {
    int plain;
    unsigned sides;
  } kPlain[] = {{VK_SHIFT, 0x03}, {VK_CONTROL, 0x0C}, {VK_MENU, 0x30}};
  for (const auto& p : kPlain) {
    if ((::GetKeyState(p.plain) & 0x8000) && !(down & p.sides)) down |= p.sides;
  }
  return down;
}

// The key state as it was before a message was judged without someone else's modifiers.
struct ClearedModifiers {
  unsigned classes = 0;
  std::array<std::uint8_t, 256> before{};
  std::uint64_t modifierMessages = 0;
};

// A physical key or click is judged with only the person's own modifiers: one that another
// program holds down counts as up, for the accelerators, the character it types and the edit
// control alike. The key state goes back afterwards (RestoreModifiers): the next message is
// judged afresh, and a click's key flags, stamped when it happened, are judged with the same
// state as a key.
ClearedModifiers DropForeignModifiers(MSG& message) {
  ClearedModifiers cleared;
  for (std::size_t i = 0; i < kModifierKeyCount; ++i) {
    const auto key = static_cast<ModifierKey>(i);
    const KeyOrigin seen = g_input.watch.Origin(key);
    g_input.modifiers.FromHook(key, seen != KeyOrigin::Unknown, seen == KeyOrigin::Injected);
  }
  const unsigned foreign = g_input.modifiers.ForeignHeld(ModifierKeysDown());
  if (!foreign) return cleared;
  const UnheldMessage m = WithoutForeignModifiers(message.message, message.wParam, message.lParam, foreign);
  if (m.clear && ::GetKeyboardState(cleared.before.data())) {
    std::array<std::uint8_t, 256> keys = cleared.before;
    ClearModifiers(keys, m.clear);
    if (::SetKeyboardState(keys.data())) {
      cleared.classes = m.clear;
      cleared.modifierMessages = g_input.modifierMessages;
    }
  }
  message.message = m.message;
  message.wParam = m.wParam;
  message.lParam = m.lParam;
  if (m.notice) NoticeRefused();
  return cleared;
}

// Puts the cleared modifiers back, unless a loop took a key message of a modifier meanwhile:
// then the key state already tells the newer truth.
void RestoreModifiers(const ClearedModifiers& cleared) {
  if (!cleared.classes || cleared.modifierMessages != g_input.modifierMessages) return;
  std::array<std::uint8_t, 256> keys{};
  if (!::GetKeyboardState(keys.data())) return;
  std::array<std::uint8_t, 256> up = cleared.before;
  ClearModifiers(up, cleared.classes);
  for (std::size_t vk = 0; vk < keys.size(); ++vk) {
    if (up[vk] != cleared.before[vk]) keys[vk] = static_cast<std::uint8_t>((keys[vk] & 0x7F) | (cleared.before[vk] & 0x80));
  }
  ::SetKeyboardState(keys.data());
}

LRESULT CALLBACK LowLevelMouse(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam >= WM_LBUTTONDOWN && wParam <= WM_MBUTTONDBLCLK) {
    const auto* mouse = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    const bool injected = (mouse->flags & (LLMHF_INJECTED | LLMHF_LOWER_IL_INJECTED)) != 0;
    g_input.tracker.ring().Add(false, static_cast<std::uint32_t>(wParam), mouse->time, !injected);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// The menus of this thread on screen, newest first.
std::vector<HWND> VisibleMenus() {
  std::vector<HWND> menus;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM found) -> BOOL {
        wchar_t name[16];
        if (::IsWindowVisible(window) && ::GetClassNameW(window, name, 16) && std::wcscmp(name, L"#32768") == 0)
          reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&menus));
  return menus;
}

HMENU MenuOf(HWND menuWindow) { return reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0)); }

// The command of the item at `position`, or 0 when it cannot be picked.
unsigned SelectableId(HMENU menu, int position, UINT* state = nullptr) {
  MENUITEMINFOW info{sizeof info};
  info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU;
  if (!::GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) return 0;
  if (state) *state = info.fState;
  if (info.hSubMenu || (info.fType & MFT_SEPARATOR) || (info.fState & (MFS_DISABLED | MFS_GRAYED))) return 0;
  return info.wID;
}

class WindowsMenuView : public MenuView {
 public:
  unsigned HighlightedCommand() override {
    unsigned found = 0;
    for (HWND window : VisibleMenus()) {
      HMENU menu = MenuOf(window);
      for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
        UINT state = 0;
        const unsigned id = SelectableId(menu, i, &state);
        if (id && (state & MFS_HILITE)) found = id;
      }
    }
    return found;
  }

  unsigned CommandUnderPointer() override {
    HWND window = ::WindowFromPoint(g_input.menuPoint);
    wchar_t name[16];
    if (!window || ::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId() ||
        !::GetClassNameW(window, name, 16) || std::wcscmp(name, L"#32768") != 0)
      return 0;
    HMENU menu = MenuOf(window);
    const int position = ::MenuItemFromPoint(nullptr, menu, g_input.menuPoint);
    return position < 0 ? 0 : SelectableId(menu, position);
  }

  unsigned CommandForMnemonic(char16_t upperChar) override {
    const std::vector<HWND> menus = VisibleMenus();
    if (menus.empty()) return 0;
    HMENU menu = MenuOf(menus.front());
    unsigned id = 0;
    int matches = 0;
    for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
      wchar_t text[256] = L"";
      if (::GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION) <= 0) continue;
      const wchar_t mnemonic = MnemonicOf(text);
      if (!mnemonic || Upper(static_cast<char16_t>(mnemonic)) != upperChar) continue;
      ++matches;
      id = SelectableId(menu, i);
    }
    return matches == 1 ? id : 0;
  }

  char16_t CharForKey(unsigned virtualKey) override {
    const UINT c = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_CHAR) & 0x7FFFFFFF;
    return c ? Upper(static_cast<char16_t>(c)) : 0;
  }

  char16_t Upper(char16_t c) override {
    wchar_t w = static_cast<wchar_t>(c);
    ::CharUpperBuffW(&w, 1);
    return static_cast<char16_t>(w);
  }
};

LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam) {
  if (code == MSGF_MENU && g_input.tracker.active()) {
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    MenuMessage m{message->message, message->wParam, static_cast<std::uint32_t>(message->time), false};
    const InputKind kind = KindOf(m.message);
    if (kind == InputKind::Key || kind == InputKind::MouseButton) m.remoteSession = IsRemoteSession();
    g_input.menuPoint = message->pt;
    WindowsMenuView view;
    g_input.tracker.OnMenuMessage(m, view, ::GetTickCount64());
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Every key message of a modifier that any loop of the thread takes: pressed by the person or
// by another program.
void NoteModifierMessage(const MSG& message) {
  if (KindOf(message.message) != InputKind::Key) return;
  const unsigned scan = static_cast<unsigned>((message.lParam >> 16) & 0xFF);
  const bool extended = (message.lParam & (1 << 24)) != 0;
  auto modifier = ModifierKeyOf(static_cast<unsigned>(message.wParam), scan, extended);
  if (!modifier) return;
  const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
  ++g_input.modifierMessages;
  const InputOrigin origin = CurrentOrigin();
  const bool physical = !IsRemoteSession() && (origin == InputOrigin::Hardware || origin == InputOrigin::System);
  g_input.modifiers.FromQueue(*modifier, down, physical);
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    // Inside the main loop's dispatch another loop (a dialog, message box, menu) is taking
    // messages: whatever it takes is not the message the main loop judged.
    g_input.flags.OnMessageTaken();
    MSG* message = reinterpret_cast<MSG*>(lParam);
    if (wParam == PM_REMOVE) NoteModifierMessage(*message);
    if (IsForbiddenPost(message->message) && IsGuardedEdit(message->hwnd)) message->message = WM_NULL;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

InputOrigin CurrentOrigin() {
  INPUT_MESSAGE_SOURCE source{};
  if (!::GetCurrentInputMessageSource(&source)) return InputOrigin::Unknown;
  switch (source.originId) {
    case IMO_HARDWARE:
      return InputOrigin::Hardware;
    case IMO_INJECTED:
      return InputOrigin::Injected;
    case IMO_SYSTEM:
      return InputOrigin::System;
    default:
      return InputOrigin::Unknown;
  }
}

bool IsRemoteSession() {
  if (::GetSystemMetrics(SM_REMOTESESSION)) return true;
  const std::uint64_t now = ::GetTickCount64();
  if (g_input.remoteKnown && now - g_input.remoteTick <= kRemoteCacheMs) return g_input.remote;
  g_input.remoteKnown = true;
  g_input.remoteTick = now;
  g_input.remote = false;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Terminal Server", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
    DWORD type = 0, value = 0, size = sizeof value;
    const bool read = ::RegQueryValueExW(key, L"GlassSessionId", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                         &size) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    DWORD own = 0;
    const bool haveOwn = ::ProcessIdToSessionId(::GetCurrentProcessId(), &own) != FALSE;
    g_input.remote = IsRemoteByGlassSession(read && type == REG_DWORD && size == sizeof value, value, haveOwn, own);
  }
  return g_input.remote;
}

bool IsPhysicalInput() {
  if (IsRemoteSession() || ::InSendMessage()) return false;
  const InputOrigin origin = CurrentOrigin();
  return origin == InputOrigin::Hardware || origin == InputOrigin::System;
}

bool IsForeignSend() { return ::InSendMessage() && OwnCallDepth() == 0; }

bool CurrentMessageIsPhysical() { return g_input.flags.currentPhysical && !::InSendMessage(); }

void NoticeRefused() {
  if (g_input.host.refused) g_input.host.refused();
}

int RunMessageLoop() {
  MSG message{};
  for (;;) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return 1;

    ++g_input.counter;
    // A menu session whose end never arrived ends here.
    if (g_input.keyboard || g_input.mouse || g_input.tracker.active()) {
      RemoveLowLevelHooks();
      g_input.tracker.Abandon();
    }
    if (CancelsPendingPick(message.message)) g_input.pending = PendingPick{};
    if (IsForbiddenPost(message.message) && IsGuardedEdit(message.hwnd)) continue;

    g_input.flags.insideDispatch = true;
    LoopMessage facts;
    facts.message = message.message;
    facts.wParam = message.wParam;
    facts.counter = g_input.counter;
    facts.expected = g_input.expected;
    const InputKind kind = KindOf(message.message);
    if (kind == InputKind::Key || kind == InputKind::MouseButton || kind == InputKind::MouseMove) {
      facts.remoteSession = IsRemoteSession();
      facts.sent = ::InSendMessage() != FALSE;
      facts.origin = CurrentOrigin();
    }
    const bool physical = IsPhysicalLoopMessage(facts);
    if (kind == InputKind::Char) g_input.expected = ExpectedChar{};
    if (physical && kind == InputKind::Key) CheckModifierHook(message);
    ClearedModifiers cleared;
    if (physical && kind != InputKind::Char) {
      cleared = DropForeignModifiers(message);
      facts.message = message.message;
    }
    g_input.flags.currentPhysical = physical;

    const LoopWindows w = Windows();
    const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    bool handled = false;
    if (w.bar && ::IsWindowVisible(w.bar) && IsFor(w.bar, message.hwnd)) {
      handled = Translate(w.main, w.barKeys, message, keyDown && physical);
      if (!handled) {
        g_input.expected = ExpectAfter(facts, physical, g_input.expected);
        handled = ::IsDialogMessageW(w.bar, &message) != FALSE;
      }
    } else if (IsFor(w.main, message.hwnd)) {
      handled = Translate(w.main, w.mainKeys, message, keyDown && physical);
    }
    if (!handled) {
      g_input.expected = ExpectAfter(facts, physical, g_input.expected);
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    RestoreModifiers(cleared);
    g_input.flags.currentPhysical = false;
    g_input.flags.insideDispatch = false;
  }
}

bool InstallInputHooks(const FilterHost& host) {
  g_input.host = host;
  const DWORD thread = ::GetCurrentThreadId();
  g_input.messageFilter = ::SetWindowsHookExW(WH_MSGFILTER, MessageFilter, nullptr, thread);
  g_input.getMessage = ::SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, thread);
  // Without this hook the queue alone tells who pressed a modifier; keys pressed while another
  // program had the focus then count as not the person's.
  g_input.watch.Start();
  return g_input.messageFilter && g_input.getMessage;
}

void RemoveInputHooks() {
  if (g_input.messageFilter) ::UnhookWindowsHookEx(g_input.messageFilter);
  if (g_input.getMessage) ::UnhookWindowsHookEx(g_input.getMessage);
  g_input.watch.Stop();
  g_input.messageFilter = g_input.getMessage = nullptr;
  g_input.modifiers = ModifierOrigins{};
  RemoveLowLevelHooks();
  g_input.tracker.Abandon();
}

void OnEnterMenuLoop() {
  const bool openedPhysically = g_input.flags.currentPhysical && !::InSendMessage();
  g_input.tracker.Enter(openedPhysically, ::GetTickCount());
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  if (!g_input.keyboard) g_input.keyboard = ::SetWindowsHookExW(WH_KEYBOARD_LL, LowLevelKeyboard, module, 0);
  if (!g_input.mouse) g_input.mouse = ::SetWindowsHookExW(WH_MOUSE_LL, LowLevelMouse, module, 0);
  g_input.tracker.SetHooksInstalled(g_input.keyboard != nullptr, g_input.mouse != nullptr);
  g_input.flags.currentPhysical = false;
}

void OnDeactivateApp() { g_input.modifiers.ForgetQueue(); }

void OnExitMenuLoop() {
  g_input.pending = g_input.tracker.Exit(::InSendMessage() != FALSE, ::GetTickCount64(), g_input.counter);
  RemoveLowLevelHooks();
}

bool CommandIsPhysical(WPARAM wParam) {
  CommandFacts c;
  c.id = LOWORD(wParam);
  c.notifyCode = HIWORD(wParam);
  c.sent = ::InSendMessage() != FALSE;
  c.inAccelerator = g_input.flags.inAccelerator;
  c.keyDownPhysical = g_input.flags.keyDownPhysical;
  c.currentPhysical = g_input.flags.currentPhysical;
  c.loopCounter = g_input.counter;
  c.now = ::GetTickCount64();
  const bool physical = IsPhysicalCommand(c, g_input.pending);
  g_input.pending = PendingPick{};
  return physical;
}

EditMessage JudgedMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  EditMessage m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.foreignSend = IsForeignSend();
  m.physical = CurrentMessageIsPhysical();
  m.leftButtonDown = message == WM_MOUSEMOVE && (wParam & MK_LBUTTON);
  return m;
}

}  // namespace input

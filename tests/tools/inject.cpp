// inject keys KEY... | inject click X Y [right] | inject drag X1 Y1 X2 Y2 | inject move X Y
// inject down MOD | inject up MOD   (MOD: shift, ctrl, alt, rshift, rctrl, ralt)
// Sends keyboard or mouse input through SendInput, the way a program that fakes a person's
// input would. KEY: a key name or a letter, with modifiers: "shift+Right", "ctrl+c", "Return".
// Prints {"sent": N, "expected": M}; exit 0 when every event was accepted.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

struct Named {
  const wchar_t* name;
  WORD key;
  bool extended;
};
constexpr Named kKeys[] = {
    {L"Right", VK_RIGHT, true}, {L"Left", VK_LEFT, true},     {L"Up", VK_UP, true},
    {L"Down", VK_DOWN, true},   {L"Home", VK_HOME, true},     {L"End", VK_END, true},
    {L"Insert", VK_INSERT, true}, {L"Delete", VK_DELETE, true}, {L"Return", VK_RETURN, false},
    {L"Escape", VK_ESCAPE, false}, {L"Tab", VK_TAB, false},   {L"space", VK_SPACE, false},
    {L"F3", VK_F3, false},      {L"F10", VK_F10, false},      {L"BackSpace", VK_BACK, false},
};

INPUT Key(WORD key, bool up, bool extended) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = key;
  in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
  return in;
}

bool ParseKey(std::wstring name, std::vector<INPUT>& inputs) {
  std::vector<WORD> modifiers;
  for (;;) {
    const size_t plus = name.find(L'+');
    if (plus == std::wstring::npos || plus + 1 == name.size()) break;
    const std::wstring mod = name.substr(0, plus);
    name = name.substr(plus + 1);
    if (mod == L"shift") modifiers.push_back(VK_SHIFT);
    else if (mod == L"ctrl") modifiers.push_back(VK_CONTROL);
    else if (mod == L"alt") modifiers.push_back(VK_MENU);
    else return false;
  }
  WORD key = 0;
  bool extended = false;
  for (const Named& n : kKeys)
    if (name == n.name) key = n.key, extended = n.extended;
  if (!key && name.size() == 1) {
    const SHORT scan = ::VkKeyScanW(name[0]);
    if (scan == -1) return false;
    key = LOBYTE(scan);
    if (HIBYTE(scan) & 1) modifiers.push_back(VK_SHIFT);
  }
  if (!key) return false;
  for (WORD m : modifiers) inputs.push_back(Key(m, false, false));
  inputs.push_back(Key(key, false, extended));
  inputs.push_back(Key(key, true, extended));
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) inputs.push_back(Key(*it, true, false));
  return true;
}

// A modifier pressed or released on its own, and left that way: other programs can hold Shift,
// Ctrl or Alt down while the person types.
bool ParseModifier(const std::wstring& name, bool up, std::vector<INPUT>& inputs) {
  struct Modifier {
    const wchar_t* name;
    WORD key;
    bool extended;
  };
  constexpr Modifier kModifiers[] = {{L"shift", VK_LSHIFT, false}, {L"ctrl", VK_LCONTROL, false},
                                     {L"alt", VK_LMENU, false},    {L"rshift", VK_RSHIFT, false},
                                     {L"rctrl", VK_RCONTROL, true}, {L"ralt", VK_RMENU, true}};
  for (const Modifier& m : kModifiers) {
    if (name != m.name) continue;
    inputs.push_back(Key(m.key, up, m.extended));
    return true;
  }
  return false;
}

INPUT Mouse(DWORD flags, int x, int y) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  // Absolute coordinates are 0..65535 over the primary screen.
  in.mi.dx = ::MulDiv(x, 65536, ::GetSystemMetrics(SM_CXSCREEN)) + 1;
  in.mi.dy = ::MulDiv(y, 65536, ::GetSystemMetrics(SM_CYSCREEN)) + 1;
  in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  return in;
}

int Send(std::vector<INPUT>& inputs) {
  UINT sent = 0;
  // One event at a time, a little apart, as a person's typing would arrive.
  for (INPUT& in : inputs) {
    sent += ::SendInput(1, &in, sizeof(INPUT));
    ::Sleep(15);
  }
  // Where the system's cursor is once the events went in: a test's proof that a move arrived.
  POINT cursor{};
  ::GetCursorPos(&cursor);
  std::printf("{\"sent\": %u, \"expected\": %zu, \"cursor\": [%ld, %ld]}\n", sent, inputs.size(), cursor.x,
              cursor.y);
  return sent == inputs.size() ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<INPUT> inputs;
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (verb == L"keys" && argc > 2) {
    for (int i = 2; i < argc; ++i) {
      if (!ParseKey(argv[i], inputs)) {
        std::fwprintf(stderr, L"inject: unknown key %ls\n", argv[i]);
        return 2;
      }
    }
  } else if ((verb == L"down" || verb == L"up") && argc == 3) {
    if (!ParseModifier(argv[2], verb == L"up", inputs)) {
      std::fwprintf(stderr, L"inject: unknown modifier %ls\n", argv[2]);
      return 2;
    }
  } else if (verb == L"click" && argc > 3) {
    const int x = std::wcstol(argv[2], nullptr, 10), y = std::wcstol(argv[3], nullptr, 10);
    const bool right = argc > 4 && std::wcscmp(argv[4], L"right") == 0;
    inputs.push_back(Mouse(0, x, y));
    inputs.push_back(Mouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, x, y));
    inputs.push_back(Mouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP, x, y));
  } else if (verb == L"drag" && argc > 5) {
    const int x1 = std::wcstol(argv[2], nullptr, 10), y1 = std::wcstol(argv[3], nullptr, 10);
    const int x2 = std::wcstol(argv[4], nullptr, 10), y2 = std::wcstol(argv[5], nullptr, 10);
    inputs.push_back(Mouse(0, x1, y1));
    inputs.push_back(Mouse(MOUSEEVENTF_LEFTDOWN, x1, y1));
    for (int step = 1; step <= 5; ++step)
      inputs.push_back(Mouse(0, x1 + (x2 - x1) * step / 5, y1 + (y2 - y1) * step / 5));
    inputs.push_back(Mouse(MOUSEEVENTF_LEFTUP, x2, y2));
  } else if (verb == L"move" && argc > 3) {
    const int x = std::wcstol(argv[2], nullptr, 10), y = std::wcstol(argv[3], nullptr, 10);
    POINT from{};
    ::GetCursorPos(&from);
    for (int step = 1; step <= 5; ++step)
      inputs.push_back(Mouse(0, from.x + (x - from.x) * step / 5, from.y + (y - from.y) * step / 5));
  } else {
    std::fprintf(stderr, "usage: inject keys KEY... | inject click X Y [right] | inject drag X1 Y1 X2 Y2 | "
                         "inject move X Y | inject down|up MOD\n");
    return 2;
  }
  return Send(inputs);
}

// boxprobe: the top-level windows other programs have open, as any program of the same user
// can see them, with the controls of each dialog. One line of JSON:
//   {"windows": [{"desktop": "Default", "class": "#32770", "title": "...", "rect": [l,t,r,b],
//                 "controls": [{"class": "Button", "id": 6, "text": "...", "rect": [...],
//                               "visible": true}, ...]}, ...]}
// Windows of every desktop of the window station are listed where the system lets them be
// enumerated. Controls are listed for dialogs only (class #32770), depth first.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "json_out.h"

namespace {

std::string RectJson(const RECT& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "]";
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[2048] = L"";
  ::GetWindowTextW(hwnd, text, 2048);
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = L"";
  ::GetClassNameW(hwnd, name, 256);
  return name;
}

struct Walk {
  std::wstring desktop;
  std::vector<std::string> items;
  std::vector<HWND> seen;
};

BOOL CALLBACK OnChild(HWND child, LPARAM data) {
  auto& controls = *reinterpret_cast<std::vector<std::string>*>(data);
  RECT r{};
  ::GetWindowRect(child, &r);
  controls.push_back("{\"class\": " + testtools::JsonString(ClassOf(child)) +
                     ", \"id\": " + std::to_string(::GetDlgCtrlID(child)) + ", \"text\": " +
                     testtools::JsonString(TextOf(child)) + ", \"rect\": " + RectJson(r) +
                     ", \"visible\": " + (::IsWindowVisible(child) ? "true" : "false") + "}");
  return TRUE;
}

BOOL CALLBACK OnTop(HWND hwnd, LPARAM data) {
  auto& walk = *reinterpret_cast<Walk*>(data);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid == ::GetCurrentProcessId() || !::IsWindowVisible(hwnd)) return TRUE;
  for (HWND s : walk.seen) {
    if (s == hwnd) return TRUE;
  }
  walk.seen.push_back(hwnd);
  const std::wstring cls = ClassOf(hwnd);
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  std::vector<std::string> controls;
  if (cls == L"#32770") ::EnumChildWindows(hwnd, OnChild, reinterpret_cast<LPARAM>(&controls));
  std::string list;
  for (const auto& c : controls) list += (list.empty() ? "" : ", ") + c;
  walk.items.push_back("{\"desktop\": " + testtools::JsonString(walk.desktop) + ", \"class\": " +
                       testtools::JsonString(cls) + ", \"title\": " + testtools::JsonString(TextOf(hwnd)) +
                       ", \"pid\": " + std::to_string(pid) + ", \"rect\": " + RectJson(r) + ", \"controls\": [" +
                       list + "]}");
  return TRUE;
}

BOOL CALLBACK OnDesktop(LPWSTR name, LPARAM data) {
  auto& walk = *reinterpret_cast<Walk*>(data);
  HDESK desk = ::OpenDesktopW(name, 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE);
  if (desk == nullptr) return TRUE;
  walk.desktop = name;
  ::EnumDesktopWindows(desk, OnTop, data);
  ::CloseDesktop(desk);
  return TRUE;
}

}  // namespace

int wmain() {
  Walk walk;
  walk.desktop = L"Default";
  ::EnumWindows(OnTop, reinterpret_cast<LPARAM>(&walk));
  ::EnumDesktopsW(::GetProcessWindowStation(), OnDesktop, reinterpret_cast<LPARAM>(&walk));
  std::string out;
  for (const auto& item : walk.items) out += (out.empty() ? "" : ", ") + item;
  std::printf("{\"windows\": [%s]}\n", out.c_str());
  return 0;
}

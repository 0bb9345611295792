// dlgattack VERB TITLE ARGS... [--post]
// Another program of the same user that drives the editor's dialogs with window messages, as
// an attacker without the person's hands would: it finds the top-level window titled TITLE on
// any desktop of the window station it may open (attaching its thread to that desktop first),
// then
//   settext ID TEXT      WM_SETTEXT to control ID (sent)
//   replacesel ID TEXT   EM_REPLACESEL to control ID (sent)
//   chars ID TEXT        WM_CHAR for each character to control ID (sent, or posted)
//   keydown ID VK        WM_KEYDOWN to control ID (sent, or posted)
//   paste ID | clear ID | undo ID    WM_PASTE / WM_CLEAR / WM_UNDO to control ID (sent)
//   click ID             BM_CLICK to control ID (sent, or posted)
//   command ID [CODE]    WM_COMMAND (ID, CODE) with the control's handle to the window (sent,
//                        or posted)
//   check ID             BM_SETCHECK BST_CHECKED to control ID (sent)
//   cursel ID N          CB_SETCURSEL N to control ID, then its CBN_SELCHANGE to the window
//   message MSG WP LP    any message to the window itself (sent, or posted)
//   text ID              only reads the text of control ID (WM_GETTEXT, sent) and its place
// and prints one line of JSON: {"found": bool, "desktop": name, "delivered": bool, "text": ...,
// "rect": [left, top, right, bottom] of control ID on the screen}.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "json_out.h"

namespace {

constexpr UINT kTimeoutMs = 5000;

struct Search {
  std::wstring title;
  HWND found = nullptr;
  std::wstring desktop;
};

BOOL CALLBACK OnTop(HWND hwnd, LPARAM data) {
  auto& s = *reinterpret_cast<Search*>(data);
  wchar_t text[512] = L"";
  ::GetWindowTextW(hwnd, text, 512);
  if (::IsWindowVisible(hwnd) && s.title == text) {
    s.found = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK OnDesktop(LPWSTR name, LPARAM data) {
  auto& s = *reinterpret_cast<Search*>(data);
  HDESK desk = ::OpenDesktopW(name, 0, FALSE, GENERIC_ALL);
  if (desk == nullptr) desk = ::OpenDesktopW(name, 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE | DESKTOP_WRITEOBJECTS);
  if (desk == nullptr) return TRUE;
  // Look, and talk to the dialog, from its own desktop, as a hooking or injecting attacker would.
  HDESK previous = ::GetThreadDesktop(::GetCurrentThreadId());
  ::SetThreadDesktop(desk);
  ::EnumDesktopWindows(desk, OnTop, data);
  if (s.found) {
    s.desktop = name;
    return FALSE;
  }
  ::SetThreadDesktop(previous);
  ::CloseDesktop(desk);
  return TRUE;
}

bool g_post = false;

bool Deliver(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  if (window == nullptr) return false;
  if (g_post) return ::PostMessageW(window, message, wp, lp) != FALSE;
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(window, message, wp, lp, SMTO_ABORTIFHUNG, kTimeoutMs, &result) != 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--post") == 0) g_post = true;
    else args.push_back(argv[i]);
  }
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: dlgattack VERB TITLE ARGS... [--post]\n");
    return 2;
  }
  Search search;
  search.title = args[1];
  ::EnumDesktopsW(::GetProcessWindowStation(), OnDesktop, reinterpret_cast<LPARAM>(&search));
  if (!search.found) {
    search.desktop = L"Default";
    ::EnumWindows(OnTop, reinterpret_cast<LPARAM>(&search));
  }
  HWND window = search.found;
  auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::wstring(); };
  auto number = [&](std::size_t i) { return std::wcstol(arg(i).c_str(), nullptr, 0); };
  HWND control = window ? ::GetDlgItem(window, static_cast<int>(number(2))) : nullptr;
  const std::wstring& verb = args[0];
  bool delivered = false;
  std::wstring read;
  if (window) {
    if (verb == L"text") {
      wchar_t buffer[1024] = L"";
      DWORD_PTR ignored = 0;
      delivered = control != nullptr && ::SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                                                              SMTO_ABORTIFHUNG, kTimeoutMs, &ignored) != 0;
      read = buffer;
    } else if (verb == L"settext") {
      delivered = Deliver(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arg(3).c_str()));
    } else if (verb == L"replacesel") {
      delivered = Deliver(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(arg(3).c_str()));
    } else if (verb == L"chars") {
      delivered = control != nullptr;
      for (wchar_t c : arg(3)) delivered = Deliver(control, WM_CHAR, c, 1) && delivered;
    } else if (verb == L"keydown") {
      delivered = Deliver(control, WM_KEYDOWN, static_cast<WPARAM>(number(3)), 1);
    } else if (verb == L"paste") {
      delivered = Deliver(control, WM_PASTE, 0, 0);
    } else if (verb == L"clear") {
      delivered = Deliver(control, WM_CLEAR, 0, 0);
    } else if (verb == L"undo") {
      delivered = Deliver(control, WM_UNDO, 0, 0);
    } else if (verb == L"click") {
      delivered = Deliver(control, BM_CLICK, 0, 0);
    } else if (verb == L"command") {
      const WPARAM wp = MAKEWPARAM(number(2), args.size() > 3 ? number(3) : BN_CLICKED);
      delivered = Deliver(window, WM_COMMAND, wp, reinterpret_cast<LPARAM>(control));
    } else if (verb == L"check") {
      delivered = Deliver(control, BM_SETCHECK, BST_CHECKED, 0);
    } else if (verb == L"cursel") {
      delivered = Deliver(control, CB_SETCURSEL, static_cast<WPARAM>(number(3)), 0) &&
                  Deliver(window, WM_COMMAND, MAKEWPARAM(number(2), CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
    } else if (verb == L"message") {
      delivered = Deliver(window, static_cast<UINT>(number(2)), static_cast<WPARAM>(number(3)),
                          static_cast<LPARAM>(number(4)));
    } else {
      std::fprintf(stderr, "unknown verb\n");
      return 2;
    }
  }
  RECT r{};
  if (control) ::GetWindowRect(control, &r);
  std::printf("{\"found\": %s, \"desktop\": %s, \"delivered\": %s, \"text\": %s, \"rect\": [%ld, %ld, %ld, %ld]}\n",
              window ? "true" : "false", testtools::JsonString(search.desktop).c_str(), delivered ? "true" : "false",
              testtools::JsonString(read).c_str(), r.left, r.top, r.right, r.bottom);
  return window ? 0 : 1;
}

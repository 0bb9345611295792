// sessiontool VERB: what other programs and Windows itself see of the running editor's
// session, as one line of JSON.
//   windows            every visible top-level window of the regular desktop that is a dialog
//                      (#32770) or the main window ("Quillcrest.Main"): process id, class,
//                      caption, rectangle, and each child's id, class, text and rectangle (so a
//                      message box's heading, body and buttons can be read and clicked)
//   endsession [--end] WM_QUERYENDSESSION to the main window as Windows sends it at shutdown,
//                      and the answer; with --end and a TRUE answer, WM_ENDSESSION TRUE after it
//   minimize           minimises the main window as its taskbar button would, and says
//                      whether it is minimised afterwards
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "json_out.h"

namespace {

using testtools::JsonString;

std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 3000, &length)) return L"";
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 3000,
                        &copied);
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[128] = {};
  ::GetClassNameW(hwnd, name, 128);
  return name;
}

std::string RectJson(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  char out[96];
  std::snprintf(out, sizeof out, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom);
  return out;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM out) {
  auto& json = *reinterpret_cast<std::string*>(out);
  if (json.back() != '[') json += ",";
  json += "{\"id\":" + std::to_string(::GetDlgCtrlID(child)) + ",\"class\":" + JsonString(ClassOf(child)) +
          ",\"text\":" + JsonString(TextOf(child)) + ",\"visible\":" + (::IsWindowVisible(child) ? "true" : "false") +
          ",\"rect\":" + RectJson(child) + "}";
  return TRUE;
}

BOOL CALLBACK CollectTop(HWND hwnd, LPARAM out) {
  if (!::IsWindowVisible(hwnd)) return TRUE;
  const std::wstring cls = ClassOf(hwnd);
  if (cls != L"#32770" && cls != L"Quillcrest.Main") return TRUE;
  auto& json = *reinterpret_cast<std::string*>(out);
  if (json.back() != '[') json += ",";
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  json += "{\"pid\":" + std::to_string(pid) + ",\"class\":" + JsonString(cls) + ",\"caption\":" +
          JsonString(TextOf(hwnd)) + ",\"rect\":" + RectJson(hwnd) + ",\"foreground\":" +
          (::GetForegroundWindow() == hwnd ? "true" : "false") + ",\"iconic\":" +
          (::IsIconic(hwnd) ? "true" : "false") + ",\"children\":[";
  if (cls == L"#32770") ::EnumChildWindows(hwnd, CollectChild, out);
  json += "]}";
  return TRUE;
}

int Windows() {
  std::string json = "[";
  ::EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&json));
  json += "]";
  std::printf("%s\n", json.c_str());
  return 0;
}

int EndSession(bool end) {
  HWND main = ::FindWindowW(L"Quillcrest.Main", nullptr);
  if (main == nullptr) {
    std::printf("{\"found\":false}\n");
    return 1;
  }
  DWORD_PTR answer = 0;
  const bool sent = ::SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 60000, &answer) != 0;
  bool ended = false;
  if (sent && answer && end) {
    DWORD_PTR ignored = 0;
    ended = ::SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 60000, &ignored) != 0;
  }
  std::printf("{\"found\":true,\"sent\":%s,\"answer\":%lld,\"ended\":%s}\n", sent ? "true" : "false",
              static_cast<long long>(answer), ended ? "true" : "false");
  return 0;
}

int Minimize() {
  HWND main = ::FindWindowW(L"Quillcrest.Main", nullptr);
  if (main == nullptr) {
    std::printf("{\"found\":false}\n");
    return 1;
  }
  ::ShowWindow(main, SW_MINIMIZE);
  std::printf("{\"found\":true,\"iconic\":%s}\n", ::IsIconic(main) ? "true" : "false");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wcscmp(argv[1], L"windows") == 0) return Windows();
  if (argc >= 2 && std::wcscmp(argv[1], L"endsession") == 0) {
    return EndSession(argc >= 3 && std::wcscmp(argv[2], L"--end") == 0);
  }
  if (argc >= 2 && std::wcscmp(argv[1], L"minimize") == 0) return Minimize();
  std::fprintf(stderr, "usage: sessiontool windows | endsession [--end] | minimize\n");
  return 2;
}

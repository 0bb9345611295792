// msgtool: shows one message box through msg::Show and reports what the dialog looks like.
//
//   msgtool [--owner L,T,W,H] [--front] (--flags N | --kind K [--buttons ID:KEY,...] [--default ID]) TEXTFILE
//
// TEXTFILE holds the message text as UTF-8 (LF line ends). While the dialog is open a
// watcher thread prints one line "ready {json}" describing it (caption, client size in
// dialog units, each control's existence, visibility, text and rectangle, default button,
// focused control, z-order, window and work-area rectangles). When the dialog closes the
// program prints "result N" and exits with N.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "ids.h"
#include "json_out.h"
#include "msg/message_box.h"

namespace {

// Id of the thread that calls msg::Show. It is set before the watcher starts, and the watcher uses
// it to enumerate and query that thread's windows.
DWORD g_uiThread = 0;

// Two-pass conversion: first to get the length, then to fill the buffer. Empty input returns
// early, because a zero-length call gives n = 0 anyway.
std::wstring FromUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// Keeps only the low byte of each UTF-16 unit, so only ASCII arguments and paths keep their
// meaning.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);
  return out;
}

std::wstring TextOf(HWND hwnd) {
  const int length = ::GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  // GetWindowText's returned count sets the final length; 0 on failure yields an empty string.
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

// Emits edges [left,top,right,bottom], not width and height.
std::string RectJson(const RECT& r) {
  std::ostringstream out;
  out << "[" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "]";
  return out.str();
}

// Returning FALSE stops EnumThreadWindows at the first visible dialog-class window. Sixteen units
// hold "#32770" with room to spare.
BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found) {
  wchar_t cls[16] = {};
  ::GetClassNameW(hwnd, cls, 16);
  if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// MapDialogRect on a 4×8 dialog-unit rectangle yields the pixel base units. dluX and dluY divide
// back, so with baseX = 8 a 160 px width becomes MulDiv(160, 4, 8) = 80 dialog units.
std::string Describe(HWND dialog) {
  RECT units{0, 0, 4, 8};
  ::MapDialogRect(dialog, &units);
  const int baseX = units.right;
  const int baseY = units.bottom;
  auto dluX = [&](long px) { return ::MulDiv(static_cast<int>(px), 4, baseX); };
  auto dluY = [&](long px) { return ::MulDiv(static_cast<int>(px), 8, baseY); };

  std::ostringstream out;
  RECT client{};
  ::GetClientRect(dialog, &client);
  RECT window{};
  ::GetWindowRect(dialog, &window);
  MONITORINFO monitor{sizeof monitor};
  ::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
  // Focus is per thread, so it is read from the UI thread's GUI info; the watcher thread has no
  // focus of its own.
  GUITHREADINFO gui{sizeof gui};
  ::GetGUIThreadInfo(g_uiThread, &gui);

  out << "{\"caption\":" << testtools::JsonString(TextOf(dialog));
  out << ",\"client\":[" << dluX(client.right) << "," << dluY(client.bottom) << "]";
  out << ",\"clientPx\":[" << client.right << "," << client.bottom << "]";
  POINT origin{0, 0};
  ::ClientToScreen(dialog, &origin);
  out << ",\"window\":" << RectJson(window) << ",\"work\":" << RectJson(monitor.rcWork);
  out << ",\"clientOrigin\":[" << origin.x << "," << origin.y << "]";
  // DM_GETDEFID puts the default button id in the low word; the high word only flags that one
  // exists.
  out << ",\"default\":" << LOWORD(::SendMessageW(dialog, DM_GETDEFID, 0, 0));
  out << ",\"focus\":" << (gui.hwndFocus != nullptr ? ::GetDlgCtrlID(gui.hwndFocus) : 0);
  out << ",\"hasIcon\":" << (::SendMessageW(dialog, WM_GETICON, ICON_BIG, 0) != 0 ? "true" : "false");
  out << ",\"zorder\":[";
  bool first = true;
  // GW_CHILD followed by GW_HWNDNEXT walks the children from top to bottom of the z-order.
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    out << (first ? "" : ",") << ::GetDlgCtrlID(child);
    first = false;
  }
  out << "],\"controls\":{";
  // Every id always appears as a key, with null for controls that do not exist, so consumers can
  // index the JSON directly.
  const int ids[] = {IDC_MSG_ICON, IDC_MSG_HEADING, IDC_MSG_BODY, IDC_MSG_LONG_BODY, IDYES, IDNO, IDOK, IDCANCEL};
  first = true;
  for (int id : ids) {
    HWND control = ::GetDlgItem(dialog, id);
    out << (first ? "" : ",") << "\"" << id << "\":";
    first = false;
    if (control == nullptr) {
      out << "null";
      continue;
    }
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    out << "{\"visible\":" << (::IsWindowVisible(control) ? "true" : "false")
        << ",\"enabled\":" << (::IsWindowEnabled(control) ? "true" : "false")
        << ",\"text\":" << testtools::JsonString(TextOf(control)) << ",\"px\":" << RectJson(r) << ",\"dlu\":["
        << dluX(r.left) << "," << dluY(r.top) << "," << dluX(r.right - r.left) << "," << dluY(r.bottom - r.top) << "]"
        << ",\"fontHeight\":" << font.lfHeight << ",\"fontWeight\":" << font.lfWeight << "}";
  }
  out << "}}";
  return out.str();
}

// Runs on its own thread because msg::Show returns only after the dialog closes. It polls up to
// 400 × 50 ms (about 20 s) and prints "no dialog" if nothing appears.
DWORD WINAPI Watch(LPVOID) {
  for (int i = 0; i < 400; ++i) {
    HWND dialog = nullptr;
    ::EnumThreadWindows(g_uiThread, &FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog != nullptr) {
      ::Sleep(100);  // let the dialog finish its first paint
      std::printf("ready %s\n", Describe(dialog).c_str());
      std::fflush(stdout);
      return 0;
    }
    ::Sleep(50);
  }
  std::printf("no dialog\n");
  std::fflush(stdout);
  return 1;
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// All four of "L,T,W,H" must parse; otherwise no owner is made and the dialog is shown unowned.
HWND CreateOwner(const std::string& geometry) {
  long l = 0, t = 0, w = 0, h = 0;
  if (std::sscanf(geometry.c_str(), "%ld,%ld,%ld,%ld", &l, &t, &w, &h) != 4) return nullptr;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &OwnerProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hbrBackground = ::GetSysColorBrush(COLOR_APPWORKSPACE);
  wc.lpszClassName = L"MsgToolOwner";
  ::RegisterClassW(&wc);
  // A borderless visible popup, so its window rectangle matches the requested geometry; main
  // prints that rectangle as "owner [...]".
  HWND owner = ::CreateWindowExW(0, wc.lpszClassName, L"owner", WS_POPUP | WS_VISIBLE, l, t, w, h, nullptr, nullptr,
                                 wc.hInstance, nullptr);
  return owner;
}

// Parses "6:yes,7:no" into {6,"yes"} and {7,"no"}. Items without a colon are dropped, and a
// non-numeric id becomes 0 through atoi.
std::vector<msg::Button> ParseButtons(const std::string& list) {
  std::vector<msg::Button> buttons;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    buttons.push_back({std::atoi(item.substr(0, colon).c_str()), item.substr(colon + 1)});
  }
  return buttons;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::string ownerArg, buttonsArg, textFile;
  int kind = 2;
  int defaultId = 0;
  // -1 means "--flags not given". Any value ≥ 0 selects msg::ShowFlags and ignores kind, buttons,
  // default and front. strtol with base 0 also accepts 0x hex.
  long flags = -1;
  bool front = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = Narrow(argv[i]);
    auto next = [&]() { return i + 1 < argc ? Narrow(argv[++i]) : std::string(); };
    if (arg == "--owner") ownerArg = next();
    else if (arg == "--buttons") buttonsArg = next();
    else if (arg == "--kind") kind = std::atoi(next().c_str());
    else if (arg == "--default") defaultId = std::atoi(next().c_str());
    else if (arg == "--flags") flags = std::strtol(next().c_str(), nullptr, 0);
    else if (arg == "--front") front = true;
    else textFile = arg;
  }
  // Binary mode passes the bytes unchanged to FromUtf8.
  std::ifstream file(textFile, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "msgtool: cannot read %s\n", textFile.c_str());
    // Exit code 100 marks an unreadable text file, apart from dialog results.
    return 100;
  }
  const std::wstring text = FromUtf8(std::string(std::istreambuf_iterator<char>(file), {}));

  i18n::Init();
  // Must be set before CreateThread so the watcher sees the right thread.
  g_uiThread = ::GetCurrentThreadId();
  HWND owner = ownerArg.empty() ? nullptr : CreateOwner(ownerArg);
  if (owner != nullptr) {
    RECT r{};
    ::GetWindowRect(owner, &r);
    std::printf("owner %s\n", RectJson(r).c_str());
    std::fflush(stdout);
  }
  // Started before Show so it can observe the modal dialog. If thread creation fails, the dialog
  // still runs but no "ready" line is printed.
  HANDLE watcher = ::CreateThread(nullptr, 0, &Watch, nullptr, 0, nullptr);
  int result = 0;
  if (flags >= 0) {
    result = msg::ShowFlags(owner, text, static_cast<unsigned>(flags));
  } else {
    result = msg::Show(owner, static_cast<msg::Kind>(kind), text, ParseButtons(buttonsArg), defaultId, front);
  }
  std::printf("result %d\n", result);
  std::fflush(stdout);
  // Waits up to 2 s so the watcher's line is not lost when returning from wmain ends the process.
  if (watcher != nullptr) {
    ::WaitForSingleObject(watcher, 2000);
    ::CloseHandle(watcher);
  }
  // The dialog's result doubles as the exit code.
  return result;
}

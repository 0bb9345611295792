// wndprobe: looks at the running editor from outside, as another program of the same user.
//
//   wndprobe state               one line of JSON about the main window "Quillcrest.Main":
//                                title, window rectangle, the editor's text (WM_GETTEXT),
//                                selection, line count and the length of each of the first
//                                lines, formatting rectangle, client size, the caret and
//                                focus of its thread, and any open popup menu
//   wndprobe clipboard TEXT      puts TEXT on the clipboard as CF_UNICODETEXT; in TEXT, \n
//                                \r \t and \\ stand for LF, CR, tab and a backslash
#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "json_out.h"

namespace {

// Control id of the editor inside the main window, looked up with GetDlgItem.
constexpr int kEditorId = 1191;

// Writes a rectangle as a JSON array in left, top, right, bottom order, so a rectangle from
// (10,20) to (510,320) becomes "[10,20,510,320]".
std::string RectJson(const RECT& r) {
  std::ostringstream out;
  out << "[" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "]";
  return out.str();
}

// Reads a window's text from the other process in two steps: the length first, then a buffer one
// character longer for the terminator. The buffer is then cut to the count WM_GETTEXT reports, so
// text that shrank between the two messages leaves no trailing NULs.
std::wstring TextOf(HWND hwnd) {
  const LRESULT length = ::SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = ::SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(got));
  return text;
}

// Enumeration callback that writes the first visible window of class "#32768", the system popup
// menu class, into the HWND that found points to. It returns FALSE to stop enumerating once one is
// found. Longer class names are cut to 15 characters, which can never equal that name.
BOOL CALLBACK FindMenuWindow(HWND hwnd, LPARAM found) {
  wchar_t cls[16] = {};
  ::GetClassNameW(hwnd, cls, 16);
  if (std::wstring(cls) == L"#32768" && ::IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Prints the report, or {"main":false} with exit code 1 when no such window exists. Editor fields
// appear only when the control is found. Caret and focus appear only when GetGUIThreadInfo
// succeeds. "menu" is always written, as null when no menu is open.
int State() {
  HWND main = ::FindWindowW(L"Quillcrest.Main", nullptr);
  if (main == nullptr) {
    std::printf("{\"main\":false}\n");
    return 1;
  }
  HWND editor = ::GetDlgItem(main, kEditorId);
  std::ostringstream out;
  RECT window{};
  ::GetWindowRect(main, &window);
  out << "{\"main\":true,\"title\":" << testtools::JsonString(TextOf(main)) << ",\"window\":" << RectJson(window);
  if (editor != nullptr) {
    DWORD start = 0, end = 0;
    ::SendMessageW(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    RECT format{};
    ::SendMessageW(editor, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    RECT client{};
    ::GetClientRect(editor, &client);
    RECT editorWindow{};
    ::GetWindowRect(editor, &editorWindow);
    // Only the first 8 lines get a length. EM_LINELENGTH takes a character index, not a line
    // number, so EM_LINEINDEX converts each line number first.
    const LRESULT lines = ::SendMessageW(editor, EM_GETLINECOUNT, 0, 0);
    out << ",\"text\":" << testtools::JsonString(TextOf(editor)) << ",\"sel\":[" << start << "," << end << "]"
        << ",\"lineCount\":" << lines << ",\"lineLengths\":[";
    for (LRESULT i = 0; i < lines && i < 8; ++i) {
      const LRESULT index = ::SendMessageW(editor, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
      out << (i ? "," : "") << ::SendMessageW(editor, EM_LINELENGTH, static_cast<WPARAM>(index), 0);
    }
    out << "],\"format\":" << RectJson(format) << ",\"client\":" << RectJson(client)
        << ",\"editorWindow\":" << RectJson(editorWindow);
  }
  // The editor's GUI thread: both the caret and focus query and the first menu search are limited
  // to it.
  const DWORD thread = ::GetWindowThreadProcessId(main, nullptr);
  GUITHREADINFO gui{sizeof gui};
  if (::GetGUIThreadInfo(thread, &gui)) {
    // rcCaret is in the client coordinates of hwndCaret and is turned into screen coordinates to
    // match the other rectangles. Without a caret window the raw values are printed.
    POINT caret{gui.rcCaret.left, gui.rcCaret.top};
    if (gui.hwndCaret != nullptr) ::ClientToScreen(gui.hwndCaret, &caret);
    out << ",\"caretScreen\":[" << caret.x << "," << caret.y << "]"
        << ",\"focusIsEditor\":" << (gui.hwndFocus == editor ? "true" : "false");
  }
  HWND menu = nullptr;
  ::EnumThreadWindows(thread, &FindMenuWindow, reinterpret_cast<LPARAM>(&menu));
  // When no popup menu belongs to that thread, every top-level window is searched instead.
  if (menu == nullptr) ::EnumWindows(&FindMenuWindow, reinterpret_cast<LPARAM>(&menu));
  if (menu != nullptr) {
    RECT r{};
    ::GetWindowRect(menu, &r);
    out << ",\"menu\":" << RectJson(r);
  } else {
    out << ",\"menu\":null";
  }
  out << "}";
  std::printf("%s\n", out.str().c_str());
  return 0;
}

std::wstring Unescape(const wchar_t* text) {
  std::wstring out;
  for (; *text; ++text) {
    if (*text == L'\\' && text[1] != 0) {
      ++text;
      switch (*text) {
        case L'n': out += L'\n'; break;
        case L'r': out += L'\r'; break;
        case L't': out += L'\t'; break;
        default: out += *text; break;
      }
    } else {
      out += *text;
    }
  }
  return out;
}

// CF_UNICODETEXT needs a NUL-terminated UTF-16 block in movable global memory, so the text is
// copied there first. The clipboard is then tried up to 50 times, 20 ms apart, because another
// program may hold it open. Prints ok, failed or busy; the exit code is 0 only for ok.
int Clipboard(const wchar_t* text) {
  const std::wstring value = Unescape(text);
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (value.size() + 1) * sizeof(wchar_t));
  if (memory == nullptr) return 1;
  auto* target = static_cast<wchar_t*>(::GlobalLock(memory));
  value.copy(target, value.size());
  target[value.size()] = 0;
  ::GlobalUnlock(memory);
  for (int attempt = 0; attempt < 50; ++attempt) {
    // EmptyClipboard must come before SetClipboardData. After a successful set, the system owns
    // the memory block.
    if (::OpenClipboard(nullptr)) {
      ::EmptyClipboard();
      const bool set = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
      ::CloseClipboard();
      std::printf(set ? "ok\n" : "failed\n");
      return set ? 0 : 1;
    }
    ::Sleep(20);
  }
  ::GlobalFree(memory);
  std::printf("busy\n");
  return 1;
}

}  // namespace

// Exit code 2 with a usage line when neither command matches or clipboard has no TEXT.
int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wstring(argv[1]) == L"state") return State();
  if (argc >= 3 && std::wstring(argv[1]) == L"clipboard") return Clipboard(argv[2]);
  std::fprintf(stderr, "usage: wndprobe state | wndprobe clipboard TEXT\n");
  return 2;
}

// msgprobe: reads the program's open message boxes from outside, as another program of the
// same user could, and answers them.
//
//   msgprobe list          one line of JSON per open message box (dialog class, caption
//                          "Hollowbrick Quillcrest"): {"pid","heading","body","buttons":[[id,"label"],..]}
//   msgprobe press ID      clicks the button ID of the first open message box (BM_CLICK)
//   msgprobe hint          the main window's drop hint panel: {"visible":bool,"text":"..."}
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "json_out.h"

namespace {

// Control ids looked up with GetDlgItem: a dialog counts as one of the program's message boxes
// only if it has a kHeading child, and its body is read from kShortBody when that control is
// visible, otherwise from kLongBody.
constexpr int kHeading = 1161;
constexpr int kShortBody = 1162;
constexpr int kLongBody = 1163;

// Sends WM_GETTEXTLENGTH and WM_GETTEXT directly, so the text of controls in another process is
// read as well. The buffer has one extra unit for the terminator.
std::wstring TextOf(HWND hwnd) {
  const LRESULT length = ::SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got = ::SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  // Trimmed to the count WM_GETTEXT reports, so a failed read gives an empty string rather than a
  // run of NULs.
  text.resize(static_cast<std::size_t>(got));
  return text;
}

// EnumWindows callback over top-level windows. It keeps windows of the standard dialog class
// "#32770" that are visible, have a heading control and carry the exact caption, and it always
// returns TRUE so every match is collected.
BOOL CALLBACK Collect(HWND hwnd, LPARAM param) {
  wchar_t cls[32] = {};
  ::GetClassNameW(hwnd, cls, 32);
  if (std::wcscmp(cls, L"#32770") == 0 && ::IsWindowVisible(hwnd) && ::GetDlgItem(hwnd, kHeading) != nullptr &&
      TextOf(hwnd) == L"Hollowbrick Quillcrest") {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  }
  return TRUE;
}

// The boxes come in the order EnumWindows reports them, which is the order "press" relies on for
// "first".
std::vector<HWND> MessageBoxes() {
  std::vector<HWND> found;
  ::EnumWindows(Collect, reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wcscmp(argv[1], L"list") == 0) {
    for (HWND box : MessageBoxes()) {
      DWORD pid = 0;
      ::GetWindowThreadProcessId(box, &pid);
      HWND shortBody = ::GetDlgItem(box, kShortBody);
      // Falls back to kLongBody when the short body is missing or hidden; if neither control
      // exists, the body prints as "".
      HWND body = shortBody != nullptr && ::IsWindowVisible(shortBody) ? shortBody : ::GetDlgItem(box, kLongBody);
      HWND heading = ::GetDlgItem(box, kHeading);
      std::string line = "{\"pid\":" + std::to_string(pid) + ",\"heading\":" +
                         testtools::JsonString(::IsWindowVisible(heading) ? TextOf(heading) : L"") +
                         ",\"body\":" + testtools::JsonString(body ? TextOf(body) : L"") + ",\"buttons\":[";
      bool first = true;
      // Button ids in a fixed order (IDYES, IDNO, IDOK, IDCANCEL). Absent or hidden buttons are
      // skipped, and `first` keeps commas only between entries.
      for (int id : {6, 7, 1, 2}) {
        HWND button = ::GetDlgItem(box, id);
        if (button == nullptr || !::IsWindowVisible(button)) continue;
        line += std::string(first ? "" : ",") + "[" + std::to_string(id) + "," + testtools::JsonString(TextOf(button)) + "]";
        first = false;
      }
      // Prints the closing "]}" of the buttons array and the object that the string left open.
      std::printf("%s]}\n", line.c_str());
    }
    return 0;
  }
  if (argc >= 3 && std::wcscmp(argv[1], L"press") == 0) {
    const std::vector<HWND> boxes = MessageBoxes();
    if (boxes.empty()) return 1;
    HWND button = ::GetDlgItem(boxes.front(), _wtoi(argv[2]));
    if (button == nullptr) return 1;
    ::PostMessageW(button, BM_CLICK, 0, 0);
    return 0;
  }
  if (argc >= 2 && std::wcscmp(argv[1], L"hint") == 0) {
    HWND main = ::FindWindowW(L"Quillcrest.Main", nullptr);
    HWND hint = main != nullptr ? ::GetDlgItem(main, 1194) : nullptr;
    // Exits 1 when the main window or its hint control is missing.
    if (hint == nullptr) return 1;
    std::printf("{\"visible\":%s,\"text\":%s}\n", ::IsWindowVisible(hint) ? "true" : "false",
                testtools::JsonString(TextOf(hint)).c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: msgprobe list | msgprobe press ID | msgprobe hint\n");
  return 2;
}

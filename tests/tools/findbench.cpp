// findbench MIB: the cost of "find next" in the main window with a document of MIB mebibytes
// (ASCII lines of 78 characters and CR LF), the way scripts/bench-find.sh reports it.
//
// Prints one line of JSON: the time of a forward search from the start to the one occurrence
// at the very end and of a search that finds nothing (each with match case and without, the
// median of 9 runs, measured through the find bar's command with the editor's buffer read
// and the selection moved), and for comparison one read of the edit control's text plus a
// plain std::search over it, and what selecting the last word and scrolling to it costs the
// edit control by itself.
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "ids.h"
#include "mainwnd/main_window.h"

namespace {

double Micros(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& frequency) {
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

void Pump() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

LARGE_INTEGER g_frequency;

double MedianMs(const std::function<void()>& prepare, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < 9; ++i) {
    prepare();
    LARGE_INTEGER t0, t1;
    ::QueryPerformanceCounter(&t0);
    run();
    ::QueryPerformanceCounter(&t1);
    times.push_back(Micros(t0, t1, g_frequency) / 1000.0);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int mib = argc > 1 ? _wtoi(argv[1]) : 10;
  const size_t units = static_cast<size_t>(mib) * 1024 * 1024;
  ::OleInitialize(nullptr);
  i18n::Init();
  ::QueryPerformanceFrequency(&g_frequency);

  const std::wstring last = L"Zebrafinch";
  mainwnd::StartInfo start;
  start.path = L"C:\\bench\\bench.exe";
  start.documentName = L"bench";
  start.showCommand = SW_SHOWNORMAL;
  start.text.New(units);
  for (size_t i = 0; i < units; ++i) {
    const size_t column = i % 80;
    start.text[i] = column == 78 ? L'\r' : column == 79 ? L'\n' : static_cast<wchar_t>(L'a' + (i / 7) % 26);
  }
  std::copy(last.begin(), last.end(), start.text.data() + units - last.size());
  if (!mainwnd::Create(start)) {
    std::printf("{\"error\":\"the main window could not be created\"}\n");
    return 1;
  }
  Pump();
  start.text.New(0);

  HWND main = ::FindWindowW(L"Quillcrest.Main", nullptr);
  HWND editor = ::GetDlgItem(main, IDC_EDITOR);
  mainwnd::Command(IDM_FIND, true);
  HWND bar = ::GetDlgItem(main, IDC_FINDBAR);
  HWND box = ::GetDlgItem(bar, IDC_FIND_BOX);
  HWND matchCase = ::GetDlgItem(bar, IDC_FIND_CASE);
  Pump();

  auto toStart = [&] { ::SendMessageW(editor, EM_SETSEL, 0, 0); };
  auto search = [&](const wchar_t* needle, bool withCase) {
    ::SetWindowTextW(box, needle);
    ::SendMessageW(matchCase, BM_SETCHECK, withCase ? BST_CHECKED : BST_UNCHECKED, 0);
    return [] { mainwnd::Command(IDM_FIND_NEXT, true); };
  };
  const double lastCase = MedianMs(toStart, search(last.c_str(), true));
  DWORD s = 0, e = 0;
  ::SendMessageW(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  const bool foundLast = s == units - last.size() && e == units;
  const double lastNoCase = MedianMs(toStart, search(L"zebrafinch", false));
  const double missingCase = MedianMs(toStart, search(L"Quokka", true));
  const double missingNoCase = MedianMs(toStart, search(L"quokka", false));

  // The baseline: one read of the edit control's buffer and std::search over it.
  auto plain = [&](const std::wstring& needle) {
    return [&, needle] {
      const int length = ::GetWindowTextLengthW(editor);
      std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
      ::GetWindowTextW(editor, text.data(), length + 1);
      volatile auto found = std::search(text.begin(), text.begin() + length, needle.begin(), needle.end()) - text.begin();
      (void)found;
    };
  };
  const double plainLast = MedianMs([] {}, plain(last));
  const double plainMissing = MedianMs([] {}, plain(L"Quokka"));
  // What selecting the last word and scrolling it into view costs the edit control alone.
  const double selectOnly = MedianMs(toStart, [&] {
    ::SendMessageW(editor, EM_SETSEL, units - last.size(), units);
    ::SendMessageW(editor, EM_SCROLLCARET, 0, 0);
  });

  std::printf(
      "{\"mib\":%d,\"foundLast\":%s,\"lastMs\":{\"matchCase\":%.1f,\"ignoreCase\":%.1f},"
      "\"notFoundMs\":{\"matchCase\":%.1f,\"ignoreCase\":%.1f},"
      "\"plainSearchMs\":{\"last\":%.1f,\"notFound\":%.1f},\"selectAndScrollMs\":%.1f}\n",
      mib, foundLast ? "true" : "false", lastCase, lastNoCase, missingCase, missingNoCase, plainLast, plainMissing,
      selectOnly);
  std::fflush(stdout);
  mainwnd::Destroy();
  return 0;
}

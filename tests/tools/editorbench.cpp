// editorbench MIB: the cost of typing into the main window with a document of MIB mebibytes
// (ASCII lines of 78 characters and CR LF), the way scripts/bench-editor.sh reports it.
//
// Prints one line of JSON: load time, per-keystroke times (a WM_CHAR into the editor with
// the window's change handling and repaint, 100 times), per-notification times (EN_CHANGE
// alone: snapshot taken and history trimmed, 100 times), the undo history afterwards, and
// the working set before typing and at its peak; and, for comparison, the same keystrokes
// into a plain edit control with the same text.
#include <windows.h>
#include <ole2.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

struct Stats {
  double median = 0;
  double p90 = 0;
  double max = 0;
};

Stats Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  Stats s;
  s.median = values[values.size() / 2];
  s.p90 = values[values.size() * 9 / 10];
  s.max = values.back();
  return s;
}

double MiB(SIZE_T bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int mib = argc > 1 ? _wtoi(argv[1]) : 1;
  const size_t units = static_cast<size_t>(mib) * 1024 * 1024;
  ::OleInitialize(nullptr);
  i18n::Init();

  mainwnd::StartInfo start;
  start.path = L"C:\\bench\\bench.exe";
  start.documentName = L"bench";
  start.showCommand = SW_SHOWNORMAL;
  start.text.New(units);
  for (size_t i = 0; i < units; ++i) {
    const size_t column = i % 80;
    start.text[i] = column == 78 ? L'\r' : column == 79 ? L'\n' : static_cast<wchar_t>(L'a' + (i / 7) % 26);
  }
  LARGE_INTEGER frequency, t0, t1;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&t0);
  if (!mainwnd::Create(start)) {
    std::printf("{\"error\":\"the main window could not be created\"}\n");
    return 1;
  }
  Pump();
  ::QueryPerformanceCounter(&t1);
  const double loadMs = Micros(t0, t1, frequency) / 1000.0;
  start.text.New(0);

  HWND main = ::FindWindowW(L"Quillcrest.Main", nullptr);
  HWND editor = ::GetDlgItem(main, IDC_EDITOR);
  // Type in the middle of the text, where the edit control has the most to move.
  ::SendMessageW(editor, EM_SETSEL, units / 2, units / 2);
  Pump();

  PROCESS_MEMORY_COUNTERS memory{sizeof memory};
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
  const SIZE_T before = memory.WorkingSetSize;

  std::vector<double> keystrokes;
  for (int i = 0; i < 100; ++i) {
    ::QueryPerformanceCounter(&t0);
    ::SendMessageW(editor, WM_CHAR, L'x', 1);
    Pump();
    ::QueryPerformanceCounter(&t1);
    keystrokes.push_back(Micros(t0, t1, frequency));
  }
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
  const SIZE_T peakAfterTyping = memory.PeakWorkingSetSize;

  std::vector<double> notifications;
  for (int i = 0; i < 100; ++i) {
    ::QueryPerformanceCounter(&t0);
    ::SendMessageW(main, WM_COMMAND, MAKEWPARAM(IDC_EDITOR, EN_CHANGE), reinterpret_cast<LPARAM>(editor));
    ::QueryPerformanceCounter(&t1);
    notifications.push_back(Micros(t0, t1, frequency));
  }
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);

  // The same typing into a plain edit control of the same size, style and text, without the
  // main window's handling: what the edit control itself costs.
  RECT frame{};
  ::GetWindowRect(main, &frame);
  RECT area{};
  ::GetClientRect(editor, &area);
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(editor, WM_GETFONT, 0, 0));
  const int textLength = ::GetWindowTextLengthW(editor);
  std::vector<wchar_t> copy(static_cast<size_t>(textLength) + 1);
  ::GetWindowTextW(editor, copy.data(), textLength + 1);
  HWND host = ::CreateWindowExW(0, L"Static", L"baseline", WS_POPUP | WS_VISIBLE, frame.left, frame.top,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
  HWND plain = ::CreateWindowExW(0, L"Edit", L"",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL |
                                     ES_WANTRETURN,
                                 0, 0, area.right, area.bottom, host, nullptr, nullptr, nullptr);
  ::SendMessageW(plain, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
  ::SendMessageW(plain, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ::SetWindowTextW(plain, copy.data());
  ::SendMessageW(plain, EM_SETSEL, units / 2, units / 2);
  Pump();
  std::vector<double> plainKeystrokes;
  for (int i = 0; i < 100; ++i) {
    ::QueryPerformanceCounter(&t0);
    ::SendMessageW(plain, WM_CHAR, L'x', 1);
    Pump();
    ::QueryPerformanceCounter(&t1);
    plainKeystrokes.push_back(Micros(t0, t1, frequency));
  }
  ::DestroyWindow(host);

  const Stats k = Summarise(keystrokes);
  const Stats p = Summarise(plainKeystrokes);
  const Stats n = Summarise(notifications);
  std::printf(
      "{\"mib\":%d,\"loadMs\":%.1f,"
      "\"keystrokeUs\":{\"median\":%.0f,\"p90\":%.0f,\"max\":%.0f},"
      "\"notificationUs\":{\"median\":%.0f,\"p90\":%.0f,\"max\":%.0f},"
      "\"plainEditKeystrokeUs\":{\"median\":%.0f,\"p90\":%.0f,\"max\":%.0f},"
      "\"workingSetBeforeMiB\":%.1f,\"peakAfterTypingMiB\":%.1f,\"peakMiB\":%.1f}\n",
      mib, loadMs, k.median, k.p90, k.max, n.median, n.p90, n.max, p.median, p.p90, p.max, MiB(before),
      MiB(peakAfterTyping),
      MiB(memory.PeakWorkingSetSize));
  std::fflush(stdout);
  mainwnd::Destroy();
  return 0;
}

// preptool: the preparation of hardware keys as the program runs it, for the end-to-end tests
// against the board emulator (tests/e2e/test_prepare.py).
//
//   preptool prepare [--random HEX] [--hold] [--relaxed]
//       picosetup::Prepare without owner window. --random makes the operating system's random
//       generator of this process deliver the 32 bytes HEX over and over, so the new secret
//       (and its recovery code) is known to the test. While it runs, a watcher prints
//       "dialog {json}" each time a dialog of this process appears or changes, whatever its
//       desktop (kind "pico", "recovery" or "message" with their texts, enabled buttons and
//       screen rectangles; for the recovery dialog also what WM_GETTEXT of the code field
//       gives another thread). Then "result {json}" with the outcome and "closed".
//       --hold keeps the process alive afterwards for the memory scan. --relaxed lets the
//       firmware loader accept the folder drive that stands in for a board in boot mode
//       (tests/e2e/test_fwload.py): its storage identity and FAT name are not checked.
//   preptool watch --ms N
//       For N ms prints "dialog {json}" for the dialogs on this desktop that belong to other
//       processes, as another program sees them.
//   preptool --desktop-guard ...
//       The guard mode the secure desktop starts from the running executable.
#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "crypto/random_source.h"
#include "fwload/embedded.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "json_out.h"
#include "picosetup/prepare.h"
#include "pwd/secure_desktop.h"

namespace {

using testtools::JsonString;

void Line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[2048] = {};
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
  return text;
}

std::string RectOf(HWND dialog, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(dialog, id), &r);
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "]";
}

std::string Flag(bool on) { return on ? "true" : "false"; }

bool Shown(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }
bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }

std::string DescribeDialog(HWND dialog) {
  if (::GetDlgItem(dialog, IDC_PICO_MESSAGE) != nullptr) {
    return "{\"kind\":\"pico\",\"caption\":" + JsonString(TextOf(dialog)) +
           ",\"message\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_PICO_MESSAGE))) +
           ",\"cancelEnabled\":" + Flag(Enabled(dialog, IDCANCEL)) +
           ",\"recoveryShown\":" + Flag(Shown(dialog, IDC_PICO_RECOVERY)) +
           ",\"recoveryEnabled\":" + Flag(Enabled(dialog, IDC_PICO_RECOVERY)) + ",\"cancel\":" +
           RectOf(dialog, IDCANCEL) + ",\"recovery\":" + RectOf(dialog, IDC_PICO_RECOVERY) + "}";
  }
  if (::GetDlgItem(dialog, IDC_CODE_EXPLANATION) != nullptr) {
    HWND code = ::GetDlgItem(dialog, IDC_CODE_DISPLAY);
    return "{\"kind\":\"recovery\",\"show\":" + Flag(Shown(dialog, IDC_CODE_DISPLAY)) +
           ",\"caption\":" + JsonString(TextOf(dialog)) +
           ",\"heading\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_PWD_HEADING))) +
           ",\"explanation\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_CODE_EXPLANATION))) +
           ",\"desktop\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_PWD_DESKTOP))) +
           ",\"codeText\":" + JsonString(TextOf(code)) +
           ",\"codeLength\":" + std::to_string(::SendMessageW(code, WM_GETTEXTLENGTH, 0, 0)) +
           ",\"entryText\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_CODE_ENTRY))) +
           ",\"okEnabled\":" + Flag(Enabled(dialog, IDOK)) + ",\"cancelShown\":" + Flag(Shown(dialog, IDCANCEL)) +
           ",\"ok\":" + RectOf(dialog, IDOK) + ",\"confirm\":" + RectOf(dialog, IDC_CODE_CONFIRM) +
           ",\"entry\":" + RectOf(dialog, IDC_CODE_ENTRY) + ",\"cancel\":" + RectOf(dialog, IDCANCEL) +
           ",\"display\":" + RectOf(dialog, IDC_CODE_DISPLAY) + "}";
  }
  if (::GetDlgItem(dialog, IDC_MSG_BODY) != nullptr) {
    std::wstring text = TextOf(::GetDlgItem(dialog, IDC_MSG_HEADING));
    if (!text.empty()) text += L"\n\n";
    text += TextOf(::GetDlgItem(dialog, IDC_MSG_BODY));
    std::string buttons;
    for (int id : {IDYES, IDNO, IDOK, IDCANCEL}) {
      if (!Shown(dialog, id)) continue;
      buttons += std::string(buttons.empty() ? "" : ",") + "\"" + std::to_string(id) + "\":" + RectOf(dialog, id);
    }
    return "{\"kind\":\"message\",\"text\":" + JsonString(text) + ",\"buttons\":{" + buttons + "}}";
  }
  return "{\"kind\":\"other\",\"caption\":" + JsonString(TextOf(dialog)) + "}";
}

BOOL CALLBACK CollectDialogs(HWND window, LPARAM list) {
  wchar_t cls[16] = {};
  ::GetClassNameW(window, cls, 16);
  if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(window))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// Every visible dialog of this process's other threads, whatever their desktop.
std::vector<HWND> OwnDialogs() {
  std::vector<HWND> found;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  THREADENTRY32 entry{sizeof entry};
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != ::GetCurrentProcessId() || entry.th32ThreadID == ::GetCurrentThreadId())
      continue;
    if (HDESK desktop = ::GetThreadDesktop(entry.th32ThreadID)) ::SetThreadDesktop(desktop);
    ::EnumThreadWindows(entry.th32ThreadID, &CollectDialogs, reinterpret_cast<LPARAM>(&found));
  }
  ::CloseHandle(snapshot);
  return found;
}

// The dialogs of other processes on this desktop.
std::vector<HWND> ForeignDialogs() {
  std::vector<HWND> all, found;
  ::EnumWindows(&CollectDialogs, reinterpret_cast<LPARAM>(&all));
  for (HWND window : all) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != ::GetCurrentProcessId()) found.push_back(window);
  }
  return found;
}

// Prints each dialog when it appears and whenever what it shows changes.
void Report(const std::vector<HWND>& dialogs, std::map<HWND, std::string>& seen) {
  for (HWND dialog : dialogs) {
    const std::string description = DescribeDialog(dialog);
    auto found = seen.find(dialog);
    if (found != seen.end() && found->second == description) continue;
    if (found == seen.end()) {
      ::Sleep(150);  // past WM_INITDIALOG and the first layout
      if (!::IsWindow(dialog)) continue;
      seen[dialog] = DescribeDialog(dialog);
    } else {
      seen[dialog] = description;
    }
    Line("dialog " + seen[dialog]);
  }
  // A closed dialog's handle may come back for the next one.
  for (auto it = seen.begin(); it != seen.end();) it = ::IsWindow(it->first) ? std::next(it) : seen.erase(it);
}

std::atomic<bool> g_running{false};

DWORD WINAPI WatchOwn(void*) {
  std::map<HWND, std::string> seen;
  while (g_running.load()) {
    Report(OwnDialogs(), seen);
    ::Sleep(40);
  }
  return 0;
}

std::uint8_t g_random[32];

bool FixedRandom(std::uint8_t* out, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out[i] = g_random[i % sizeof g_random];
  return true;
}

bool ParseHex(const wchar_t* text, std::uint8_t* out) {
  if (text == nullptr || std::wcslen(text) != 64) return false;
  for (int i = 0; i < 64; ++i) {
    const wchar_t c = text[i];
    const int v = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
    if (v < 0) return false;
    out[i / 2] = static_cast<std::uint8_t>(i % 2 ? out[i / 2] | v : v << 4);
  }
  return true;
}

const wchar_t* Option(int argc, wchar_t** argv, const wchar_t* name) {
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::wcscmp(argv[i], name) == 0) return argv[i + 1];
  }
  return nullptr;
}

bool Has(int argc, wchar_t** argv, const wchar_t* name) {
  for (int i = 2; i < argc; ++i) {
    if (std::wcscmp(argv[i], name) == 0) return true;
  }
  return false;
}

int PrepareCommand(int argc, wchar_t** argv) {
  if (const wchar_t* random = Option(argc, argv, L"--random")) {
    if (!ParseHex(random, g_random)) return 2;
    cryptolayer::detail::SetRandomSourceForTesting(&FixedRandom);
  }
  fwload::detail::SetRelaxedVolumeChecksForTesting(Has(argc, argv, L"--relaxed"));
  g_running = true;
  HANDLE watcher = ::CreateThread(nullptr, 0, &WatchOwn, nullptr, 0, nullptr);
  const bool prepared = picosetup::Prepare(nullptr);
  // The fixed bytes are the secret: they must not be what a memory scan finds afterwards.
  cryptolayer::detail::SetRandomSourceForTesting(nullptr);
  ::SecureZeroMemory(g_random, sizeof g_random);
  ::Sleep(200);
  g_running = false;
  if (watcher != nullptr) {
    ::WaitForSingleObject(watcher, 5000);
    ::CloseHandle(watcher);
  }
  Line("result {\"prepared\":" + Flag(prepared) + "}");
  Line("closed");
  if (Has(argc, argv, L"--hold")) {
    for (;;) ::Sleep(1000);
  }
  return 0;
}

int WatchCommand(int argc, wchar_t** argv) {
  const wchar_t* ms = Option(argc, argv, L"--ms");
  const ULONGLONG end = ::GetTickCount64() + (ms != nullptr ? std::wcstoul(ms, nullptr, 10) : 5000);
  std::map<HWND, std::string> seen;
  while (::GetTickCount64() < end) {
    Report(ForeignDialogs(), seen);
    ::Sleep(40);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wcscmp(argv[1], L"--desktop-guard") == 0) return securedesk::GuardMain(argc, argv);
  i18n::Init();
  if (argc >= 2 && std::wcscmp(argv[1], L"prepare") == 0) return PrepareCommand(argc, argv);
  if (argc >= 2 && std::wcscmp(argv[1], L"watch") == 0) return WatchCommand(argc, argv);
  std::fprintf(stderr, "preptool: usage: preptool {prepare [--random HEX] [--hold] [--relaxed] | watch --ms N}\n");
  return 2;
}

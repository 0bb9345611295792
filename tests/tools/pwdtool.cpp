// pwdtool: the password dialogs and the progress window as a test program uses them.
//
//   pwdtool unlock [--regular] [--purpose N] [--name NAME] [--device] [--hold] [--quit-after MS]
//                  [--owner-dies-after MS]
//       Asks for a password with the unlock dialog on the secure desktop (--regular: directly
//       on this desktop). While the dialog is open prints one line "ready {json}" (dialog and
//       edit handles, the dialog's desktop, caption, texts), then "caps true" or "caps false"
//       whenever the Caps Lock line appears or goes (another process cannot ask a window of
//       another desktop under Wine). When it closes prints
//       "result {json}" with the outcome, whether the secure desktop was used and the password
//       as hexadecimal UTF-16 units, wipes every copy, and prints "closed". With --hold it then
//       stays alive until killed, so its memory can be searched. --quit-after posts WM_QUIT
//       (code 7) to the asking thread while the dialog is open; the result then tells whether
//       it was still queued afterwards. --owner-dies-after gives the dialog an owner window that
//       destroys itself after MS milliseconds.
//   pwdtool endsession HWND
//       Sends WM_ENDSESSION (logging off) to a window.
//   pwdtool peek HWND
//       Another process reading a password edit: WM_GETTEXT, WM_GETTEXTLENGTH and EM_GETLINE.
//   pwdtool progress MS [NAME] [--no-animations]
//       Runs a task of MS milliseconds behind the progress window; prints "shown {json}" when
//       the window appears and "done {json}" at the end.
//   pwdtool --desktop-guard ...
//       The guard mode, as the program's own executable runs it (the secure desktop starts a
//       guard from the running executable, which is this one here).
#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include <cryptopp/secblock.h>

#include "guard/desktop.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "json_out.h"
#include "pwd/progress.h"
#include "pwd/secure_desktop.h"
#include "pwd/unlock_dialog.h"

namespace {

using testtools::JsonString;

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(window, text, 1024);
  return text;
}

std::wstring DesktopOfThread(DWORD threadId) {
  wchar_t name[256] = {};
  DWORD needed = 0;
  ::GetUserObjectInformationW(::GetThreadDesktop(threadId), UOI_NAME, name, sizeof name - 2, &needed);
  return name;
}

void Line(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  wchar_t cls[16] = {};
  ::GetClassNameW(window, cls, 16);
  if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// The visible dialog of one of this process's threads, whatever desktop that thread is on.
HWND FindOwnDialog(DWORD& threadId) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  HWND dialog = nullptr;
  THREADENTRY32 entry{sizeof entry};
  for (BOOL more = ::Thread32First(snapshot, &entry); more && dialog == nullptr;
       more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != ::GetCurrentProcessId() || entry.th32ThreadID == ::GetCurrentThreadId())
      continue;
    // Windows of another desktop are enumerated from that desktop only.
    if (HDESK desktop = ::GetThreadDesktop(entry.th32ThreadID)) ::SetThreadDesktop(desktop);
    ::EnumThreadWindows(entry.th32ThreadID, &FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog != nullptr) threadId = entry.th32ThreadID;
  }
  ::CloseHandle(snapshot);
  return dialog;
}

// Describes the dialog once it is visible.
DWORD WINAPI Watch(void*) {
  DWORD threadId = 0;
  HWND dialog = nullptr;
  for (int i = 0; i < 800 && dialog == nullptr; ++i) {
    dialog = FindOwnDialog(threadId);
    if (dialog == nullptr) ::Sleep(25);
  }
  if (dialog == nullptr) return 1;
  ::Sleep(100);  // past WM_INITDIALOG's texts and the first layout
  HWND edit = ::GetDlgItem(dialog, IDC_UNLOCK_PASSWORD);
  RECT editRect{};
  ::GetWindowRect(edit, &editRect);
  auto visible = [&](int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) ? "true" : "false"; };
  std::string json = "{\"dialog\":" + std::to_string(reinterpret_cast<std::uintptr_t>(dialog)) +
                     ",\"edit\":" + std::to_string(reinterpret_cast<std::uintptr_t>(edit)) +
                     ",\"editRect\":[" + std::to_string(editRect.left) + "," + std::to_string(editRect.top) + "," +
                     std::to_string(editRect.right) + "," + std::to_string(editRect.bottom) + "]" +
                     ",\"desktop\":" + JsonString(DesktopOfThread(threadId)) +
                     ",\"caption\":" + JsonString(TextOf(dialog)) +
                     ",\"heading\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_PWD_HEADING))) +
                     ",\"prompt\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_UNLOCK_PROMPT))) +
                     ",\"ok\":" + JsonString(TextOf(::GetDlgItem(dialog, IDOK))) +
                     ",\"layout\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_PWD_LAYOUT))) +
                     ",\"indicator\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_PWD_DESKTOP))) +
                     ",\"fallbackVisible\":" + visible(IDC_PWD_FALLBACK) +
                     ",\"picoVisible\":" + visible(IDC_UNLOCK_PICO) + ",\"capsVisible\":" + visible(IDC_PWD_CAPS) +
                     ",\"foreground\":" + (::GetForegroundWindow() == dialog ? "true" : "false") + "}";
  Line("ready " + json);
  // Afterwards every change of the Caps Lock line, until the dialog is gone.
  bool caps = ::IsWindowVisible(::GetDlgItem(dialog, IDC_PWD_CAPS)) != FALSE;
  while (::IsWindow(dialog)) {
    const bool now = ::IsWindowVisible(::GetDlgItem(dialog, IDC_PWD_CAPS)) != FALSE;
    if (now != caps) Line(std::string("caps ") + (now ? "true" : "false"));
    caps = now;
    ::Sleep(20);
  }
  return 0;
}

void StartWatcher() {
  HANDLE watcher = ::CreateThread(nullptr, 0, &Watch, nullptr, 0, nullptr);
  if (watcher != nullptr) ::CloseHandle(watcher);
}

void CALLBACK PostQuitOnce(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  ::PostQuitMessage(7);
}

void CALLBACK DestroyOwner(HWND owner, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(owner, id);
  Line(std::string("owner-destroyed ") + (::DestroyWindow(owner) ? "true" : "false"));
}

int Unlock(int argc, wchar_t** argv) {
  pwd::UnlockArgs args;
  bool regular = false, hold = false;
  int quitAfter = -1, ownerDiesAfter = -1;
  for (int i = 2; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--regular") regular = true;
    else if (a == L"--hold") hold = true;
    else if (a == L"--device") args.device = true;
    else if (a == L"--purpose" && i + 1 < argc) args.purpose = static_cast<pwd::UnlockPurpose>(_wtoi(argv[++i]));
    else if (a == L"--name" && i + 1 < argc) args.name = argv[++i];
    else if (a == L"--quit-after" && i + 1 < argc) quitAfter = _wtoi(argv[++i]);
    else if (a == L"--owner-dies-after" && i + 1 < argc) ownerDiesAfter = _wtoi(argv[++i]);
  }
  if (quitAfter >= 0) ::SetTimer(nullptr, 0, static_cast<UINT>(quitAfter), &PostQuitOnce);
  if (ownerDiesAfter >= 0) {
    args.owner = ::CreateWindowExW(0, L"STATIC", L"pwdtool-owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200,
                                   100, nullptr, nullptr, nullptr, nullptr);
    ::SetTimer(args.owner, 1, static_cast<UINT>(ownerDiesAfter), &DestroyOwner);
  }
  Line("started");
  bool accepted = false, notCreated = false, secure = false;
  {
    CryptoPP::SecBlock<wchar_t> password;
    if (regular) {
      StartWatcher();
      accepted = pwd::ShowUnlockDialog(args, password, notCreated);
    } else {
      StartWatcher();
      accepted = pwd::AskForUnlockPassword(args, password, notCreated);
      secure = !guard::RegularDesktopUsed();
    }

    // Hexadecimal, so that the printed form is not itself a copy of the password.
    std::string hex;
    for (wchar_t c : password) {
      char unit[8];
      std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(c));
      hex += unit;
    }
    MSG quit{};
    const bool quitQueued = ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
    Line("result {\"accepted\":" + std::string(accepted ? "true" : "false") +
         (quitAfter >= 0 ? ",\"quitQueued\":" + std::string(quitQueued ? "true" : "false") +
                               ",\"quitCode\":" + std::to_string(quitQueued ? quit.wParam : 0)
                         : std::string()) +
         ",\"secure\":" + (secure ? "true" : "false") + ",\"notCreated\":" + (notCreated ? "true" : "false") +
         ",\"password\":\"" + hex + "\"}");
  }
  Line("closed");
  if (hold)
    for (;;) ::Sleep(1000);
  return accepted ? 0 : 1;
}

int Peek(const wchar_t* handleText) {
  HWND edit = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::wcstoull(handleText, nullptr, 10)));
  wchar_t text[256] = L"untouched";
  DWORD_PTR got = 0, length = 0, line = 0;
  ::SendMessageTimeoutW(edit, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &got);
  ::SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
  wchar_t lineText[256] = {};
  *reinterpret_cast<WORD*>(lineText) = 255;
  ::SendMessageTimeoutW(edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(lineText), SMTO_ABORTIFHUNG, 5000, &line);
  lineText[line < 256 ? line : 255] = 0;
  Line("{\"gettext\":" + JsonString(text) + ",\"gettextResult\":" + std::to_string(got) +
       ",\"length\":" + std::to_string(length) + ",\"getline\":" + JsonString(lineText) +
       ",\"getlineResult\":" + std::to_string(line) + "}");
  return 0;
}

int EndSession(const wchar_t* handleText) {
  HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::wcstoull(handleText, nullptr, 10)));
  DWORD_PTR result = 0;
  const bool sent =
      ::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 3000, &result) != 0;
  Line(std::string("{\"sent\":") + (sent ? "true" : "false") + "}");
  return 0;
}

BOOL CALLBACK FindProgress(HWND window, LPARAM found) {
  wchar_t cls[32] = {};
  ::GetClassNameW(window, cls, 32);
  if (std::wstring(cls) == L"Quillcrest.Progress" && ::IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

std::atomic<bool> g_taskRunning{false};

// Pixels of the progress track's row (3 pixels high, 84 pixels below the client top at 96
// DPI) that differ from the background just above it: none when no bar is drawn.
int BarPixels(HWND window) {
  ::Sleep(150);  // a few animation steps
  RECT client{};
  ::GetClientRect(window, &client);
  POINT origin{0, 0};
  ::ClientToScreen(window, &origin);
  HDC screen = ::GetDC(nullptr);
  int differing = 0;
  for (int x = 20; x < client.right - 20; x += 2) {
    const COLORREF background = ::GetPixel(screen, origin.x + x, origin.y + 80);
    if (::GetPixel(screen, origin.x + x, origin.y + 85) != background) ++differing;
  }
  ::ReleaseDC(nullptr, screen);
  return differing;
}

DWORD WINAPI WatchProgress(void* parameter) {
  const ULONGLONG start = *static_cast<ULONGLONG*>(parameter);
  while (g_taskRunning.load()) {
    HWND window = nullptr;
    ::EnumWindows(&FindProgress, reinterpret_cast<LPARAM>(&window));
    if (window != nullptr) {
      const ULONGLONG afterMs = ::GetTickCount64() - start;
      RECT r{};
      ::GetWindowRect(window, &r);
      Line("shown {\"afterMs\":" + std::to_string(afterMs) + ",\"barPixels\":" + std::to_string(BarPixels(window)) +
           ",\"window\":" + std::to_string(reinterpret_cast<std::uintptr_t>(window)) + ",\"rect\":[" +
           std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "],\"title\":" + JsonString(TextOf(window)) + "}");
      return 0;
    }
    ::Sleep(10);
  }
  return 0;
}

int Progress(const wchar_t* msText, const wchar_t* name, bool animations) {
  const DWORD ms = static_cast<DWORD>(_wtoi(msText));
  // Switched off for the session (not written to the profile) and restored at the end.
  BOOL animated = TRUE;
  ::SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animated, 0);
  if (!animations) ::SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void*>(FALSE), 0);
  // A window of our own with the focus, as the main window would have it.
  HWND focus = ::CreateWindowExW(0, L"EDIT", L"pwdtool-focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
  ::SetForegroundWindow(focus);
  ::SetFocus(focus);
  Line("focus {\"window\":" + std::to_string(reinterpret_cast<std::uintptr_t>(focus)) + "}");
  ULONGLONG start = ::GetTickCount64();
  g_taskRunning = true;
  HANDLE watcher = ::CreateThread(nullptr, 0, &WatchProgress, &start, 0, nullptr);
  pwd::RunWithProgress(i18n::Tr("odemykani.nadpis", {{"nazev", i18n::Isolate(name)}}), i18n::Tr("odemykani.text"),
                       [ms] { ::Sleep(ms); });
  g_taskRunning = false;
  if (watcher != nullptr) {
    ::WaitForSingleObject(watcher, INFINITE);
    ::CloseHandle(watcher);
  }
  Line("done {\"elapsedMs\":" + std::to_string(::GetTickCount64() - start) +
       ",\"focusKept\":" + (::GetFocus() == focus ? "true" : "false") + ",\"foregroundKept\":" +
       (::GetForegroundWindow() == focus ? "true" : "false") + "}");
  ::DestroyWindow(focus);
  if (!animations)
    ::SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void*>(static_cast<INT_PTR>(animated)), 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wstring(argv[1]) == L"--desktop-guard") return securedesk::GuardMain(argc, argv);
  i18n::Init();
  if (argc >= 2 && std::wstring(argv[1]) == L"unlock") return Unlock(argc, argv);
  if (argc == 3 && std::wstring(argv[1]) == L"peek") return Peek(argv[2]);
  if (argc >= 3 && std::wstring(argv[1]) == L"progress") {
    const bool still = std::wstring(argv[argc - 1]) == L"--no-animations";
    const int named = argc - (still ? 1 : 0);
    return Progress(argv[2], named == 4 ? argv[3] : L"Test", !still);
  }
  if (argc == 3 && std::wstring(argv[1]) == L"endsession") return EndSession(argv[2]);
  std::fputs("usage: pwdtool unlock [--regular] [--purpose N] [--name NAME] [--device] [--hold] | peek HWND | "
             "progress MS [NAME] [--no-animations] | endsession HWND\n",
             stderr);
  return 2;
}

// keytool: the new-password dialog and the key flows as the program runs them, for the
// end-to-end tests.
//
//   keytool new [--regular] [--purpose N] [--name NAME] [--hide-note] [--device-default] [--device-box]
//       [--hold]
//       Asks for a new password on the secure desktop (--regular: on this desktop). While the
//       dialog is open prints "ready {json}" (control rectangles in screen pixels), then one
//       line "check {json}" whenever the check line changes and "phrase true|false" /
//       "copied true|false" when the passphrase block or the clipboard note appears or goes,
//       "note {json}" when the strength note changes
//       (another process cannot read windows of another desktop under Wine), and "rects {json}"
//       when the controls moved. At the end prints
//       "result {json}" with the outcome, the cost triple, the hardware-key box and the
//       password as hexadecimal UTF-16 units, wipes it and prints "closed". --hold then keeps
//       the process alive for the memory scan. --device-box installs a response prompt that
//       never answers, so that the hardware-key box can be ticked.
//   keytool unlock FILE [--hold]
//       keyflow::Unlock of the bare locked document FILE as the program starts up (progress
//       window, no owner). keytool newkey [--fail-argon2-above KiB] [--hold]: keyflow::NewKey for
//       a first password. Both print "dialog {json}" for every dialog that appears (kind
//       "unlock", "new" or "message", its rectangles, and for a message its text), then
//       "result {json}": the outcome, the text of the unlocked document (UTF-8, hexadecimal)
//       or the cost and salt of the new key, and the number of message boxes shown.
//       --fail-argon2-above makes every Argon2 allocation above that many KiB fail, as on a
//       machine without that much free memory. --hold: the process stays for the memory scan.
//       keytool unlock FILE --gone-after-dialog: the flow's cancelled predicate is true from the
//       start, as when the main window was destroyed while the dialog was open.
//   keytool verify PASSWORD
//       keyflow::VerifyCurrent against a key made from PASSWORD, on the calling thread with
//       the wait cursor; prints the dialogs and "result {json}" (verified, messages, how often
//       the busy callback was told true).
//   keytool --desktop-guard ...
//       The guard mode the secure desktop starts from the running executable.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <cryptopp/secblock.h>

#include "guard/desktop.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "json_out.h"
#include "crypto/argon2_seam_state.h"
#include "crypto/material.h"
#include "pwd/keyflow.h"
#include "pwd/new_password_dialog.h"
#include "pwd/secure_desktop.h"

namespace {

using testtools::JsonString;

void Line(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(window, text, 1024);
  return text;
}

std::string Hex(const CryptoPP::SecBlock<wchar_t>& text) {
  std::string hex;
  for (wchar_t c : text) {
    char unit[8];
    std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(c));
    hex += unit;
  }
  return hex;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  wchar_t cls[16] = {};
  ::GetClassNameW(window, cls, 16);
  if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(window) &&
      ::GetDlgItem(window, IDC_NEW_PASSWORD) != nullptr) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// The visible new-password dialog of one of this process's threads, whatever its desktop.
HWND FindOwnDialog() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  HWND dialog = nullptr;
  THREADENTRY32 entry{sizeof entry};
  for (BOOL more = ::Thread32First(snapshot, &entry); more && dialog == nullptr;
       more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != ::GetCurrentProcessId() || entry.th32ThreadID == ::GetCurrentThreadId())
      continue;
    if (HDESK desktop = ::GetThreadDesktop(entry.th32ThreadID)) ::SetThreadDesktop(desktop);
    ::EnumThreadWindows(entry.th32ThreadID, &FindDialog, reinterpret_cast<LPARAM>(&dialog));
  }
  ::CloseHandle(snapshot);
  return dialog;
}

std::string RectOf(HWND dialog, int id) {
  RECT r{};
  ::GetWindowRect(id == 0 ? dialog : ::GetDlgItem(dialog, id), &r);
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "]";
}

// Where the controls a test clicks are now (the dialog moves when it grows).
std::string Rects(HWND dialog) {
  return "\"password\":" + RectOf(dialog, IDC_NEW_PASSWORD) + ",\"confirm\":" + RectOf(dialog, IDC_NEW_CONFIRM) +
         ",\"generate\":" + RectOf(dialog, IDC_NEW_GENERATE) + ",\"copy\":" + RectOf(dialog, IDC_NEW_COPY) +
         ",\"ok\":" + RectOf(dialog, IDOK) + ",\"strength\":" + RectOf(dialog, IDC_NEW_STRENGTH) +
         ",\"pico\":" + RectOf(dialog, IDC_NEW_PICO) + ",\"window\":" + RectOf(dialog, 0);
}

bool Shown(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }

DWORD WINAPI Watch(void*) {
  HWND dialog = nullptr;
  for (int i = 0; i < 800 && dialog == nullptr; ++i) {
    dialog = FindOwnDialog();
    if (dialog == nullptr) ::Sleep(25);
  }
  if (dialog == nullptr) return 1;
  ::Sleep(150);
  HWND list = ::GetDlgItem(dialog, IDC_NEW_STRENGTH);
  Line("ready {\"dialog\":" + std::to_string(reinterpret_cast<std::uintptr_t>(dialog)) + "," + Rects(dialog) +
       ",\"caption\":" + JsonString(TextOf(dialog)) +
       ",\"heading\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_PWD_HEADING))) +
       ",\"introShown\":" + (Shown(dialog, IDC_NEW_INTRO) ? "true" : "false") +
       ",\"generateShown\":" + (Shown(dialog, IDC_NEW_GENERATE) ? "true" : "false") +
       ",\"selection\":" + std::to_string(::SendMessageW(list, CB_GETCURSEL, 0, 0)) + "}");
  std::wstring check = L"\x1";
  bool phrase = false, copied = false;
  std::wstring note;
  std::string rects = Rects(dialog);
  while (::IsWindow(dialog)) {
    const std::string rectsNow = Rects(dialog);
    if (rectsNow != rects) Line("rects {" + rectsNow + "}");
    rects = rectsNow;
    const std::wstring now = TextOf(::GetDlgItem(dialog, IDC_NEW_CHECK));
    if (now != check) Line("check {\"text\":" + JsonString(now) + "}");
    check = now;
    const bool phraseNow = Shown(dialog, IDC_NEW_PHRASE) && Shown(dialog, IDC_NEW_COPY);
    if (phraseNow != phrase) {
      Line(std::string("phrase ") + (phraseNow ? "true" : "false"));
    }
    phrase = phraseNow;
    const bool copiedNow = Shown(dialog, IDC_NEW_COPIED);
    if (copiedNow != copied) Line(std::string("copied ") + (copiedNow ? "true" : "false"));
    copied = copiedNow;
    const std::wstring noteNow =
        Shown(dialog, IDC_NEW_STRENGTH_NOTE) ? TextOf(::GetDlgItem(dialog, IDC_NEW_STRENGTH_NOTE)) : L"";
    if (noteNow != note) Line("note {\"text\":" + JsonString(noteNow) + "}");
    note = noteNow;
    ::Sleep(20);
  }
  return 0;
}

// A response prompt that never gets an answer: enough for the dialog to offer its hardware-key box.
bool NoBoard(HWND, const CryptoPP::SecByteBlock&, CryptoPP::SecByteBlock&) { return false; }

int NewPassword(int argc, wchar_t** argv) {
  pwd::NewArgs args;
  bool regular = false, hold = false;
  for (int i = 2; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--regular") regular = true;
    else if (a == L"--hold") hold = true;
    else if (a == L"--hide-note") args.hideClipboardNote = true;
    else if (a == L"--device-default") args.deviceDefault = true;
    else if (a == L"--device-box") keyflow::SetResponsePrompt(&NoBoard);
    else if (a == L"--purpose" && i + 1 < argc) args.purpose = static_cast<pwd::NewPurpose>(_wtoi(argv[++i]));
    else if (a == L"--name" && i + 1 < argc) args.name = argv[++i];
  }
  bool accepted = false, notCreated = false;
  {
    pwd::NewResult result;
    HANDLE watcher = ::CreateThread(nullptr, 0, &Watch, nullptr, 0, nullptr);
    if (watcher != nullptr) ::CloseHandle(watcher);
    accepted = regular ? pwd::ShowNewPasswordDialog(args, result, notCreated)
                       : pwd::AskForNewPassword(args, result, notCreated);
    Line("result {\"accepted\":" + std::string(accepted ? "true" : "false") +
         ",\"secure\":" + (!regular && !guard::RegularDesktopUsed() ? "true" : "false") +
         ",\"memoryKiB\":" + std::to_string(result.memoryKiB) + ",\"passes\":" + std::to_string(result.passes) +
         ",\"lanes\":" + std::to_string(result.lanes) + ",\"device\":" + (result.device ? "true" : "false") +
         ",\"password\":\"" + Hex(result.password) + "\"}");
  }
  Line("closed");
  if (hold)
    for (;;) ::Sleep(1000);
  return accepted ? 0 : 1;
}

// ---- The key flows ---------------------------------------------------------------------------

std::atomic<bool> g_flowRunning{false};
std::atomic<int> g_messages{0};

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

std::string DescribeDialog(HWND dialog) {
  if (::GetDlgItem(dialog, IDC_UNLOCK_PASSWORD) != nullptr)
    return "{\"kind\":\"unlock\",\"edit\":" + RectOf(dialog, IDC_UNLOCK_PASSWORD) + ",\"ok\":" + RectOf(dialog, IDOK) + "}";
  if (::GetDlgItem(dialog, IDC_NEW_PASSWORD) != nullptr)
    return "{\"kind\":\"new\"," + Rects(dialog) + "}";
  if (::GetDlgItem(dialog, IDC_MSG_BODY) != nullptr) {
    ++g_messages;
    return "{\"kind\":\"message\",\"heading\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_MSG_HEADING))) +
           ",\"body\":" + JsonString(TextOf(::GetDlgItem(dialog, IDC_MSG_BODY))) + ",\"ok\":" +
           RectOf(dialog, IDOK) + "}";
  }
  return "{\"kind\":\"other\"}";
}

DWORD WINAPI WatchFlow(void*) {
  std::set<HWND> seen;
  while (g_flowRunning.load()) {
    for (HWND dialog : OwnDialogs()) {
      if (!seen.insert(dialog).second) continue;
      ::Sleep(150);  // past WM_INITDIALOG and the first layout
      if (::IsWindow(dialog)) Line("dialog " + DescribeDialog(dialog));
    }
    // A closed dialog's handle may come back for the next one.
    for (auto it = seen.begin(); it != seen.end();) it = ::IsWindow(*it) ? std::next(it) : seen.erase(it);
    ::Sleep(25);
  }
  return 0;
}

HANDLE StartFlowWatcher() {
  g_flowRunning = true;
  return ::CreateThread(nullptr, 0, &WatchFlow, nullptr, 0, nullptr);
}

void StopFlowWatcher(HANDLE watcher) {
  g_flowRunning = false;
  if (watcher != nullptr) {
    ::WaitForSingleObject(watcher, 5000);
    ::CloseHandle(watcher);
  }
}

std::string HexBytes(const std::uint8_t* bytes, std::size_t size) {
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    hex += pair;
  }
  return hex;
}

keyflow::Mode StartupMode(const std::wstring& name) {
  keyflow::Mode mode;
  mode.useProgressWindow = true;
  mode.progressTitle = i18n::Tr("odemykani.nadpis", {{"nazev", i18n::Isolate(name)}});
  mode.progressText = i18n::Tr("odemykani.text");
  return mode;
}

// With --hold: tells where the key's own bytes are (the scan may find them there and nowhere
// else; CryptProtectMemory does nothing under Wine), then keeps the key alive as the program
// keeps it for saving, until killed.
void HoldWithKey(bool hold, const cryptolayer::Key& key) {
  if (!hold) return;
  CryptoPP::SecByteBlock plain;
  const bool usable = cryptolayer::detail::UnprotectMaterial(key, plain);
  Line("key {\"usable\":" + std::string(usable ? "true" : "false") + ",\"hex\":\"" +
       HexBytes(plain.data(), plain.size()) + "\",\"address\":" +
       std::to_string(reinterpret_cast<std::uintptr_t>(key.material.data())) + "}");
  plain.CleanNew(0);
  Line("closed");
  for (;;) ::Sleep(1000);
}

// --gone-after-dialog: the flow's cancelled predicate turns true once the first dialog has
// been answered, as when a lock destroys the main window meanwhile.
bool g_goneAfterDialog = false;

int UnlockFlow(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool hold = false;
  for (int i = 3; i < argc; ++i) {
    hold = hold || std::wstring(argv[i]) == L"--hold";
    g_goneAfterDialog = g_goneAfterDialog || std::wstring(argv[i]) == L"--gone-after-dialog";
  }
  HANDLE watcher = StartFlowWatcher();
  bool ok = false;
  {
    cryptolayer::Key key;
    cryptolayer::Document document;
    keyflow::Mode mode = StartupMode(L"Notes");
    if (g_goneAfterDialog) mode.cancelled = [] { return true; };
    ok = keyflow::Unlock(mode, pwd::UnlockPurpose::Start, L"Notes", bytes, key, document);
    StopFlowWatcher(watcher);
    Line("result {\"unlocked\":" + std::string(ok ? "true" : "false") +
         ",\"messages\":" + std::to_string(g_messages.load()) +
         ",\"text\":\"" + HexBytes(document.text.data(), document.text.size()) + "\"}");
    HoldWithKey(hold, key);
  }
  Line("closed");
  return ok ? 0 : 1;
}

int NewKeyFlow(int argc, wchar_t** argv) {
  bool hold = false;
  for (int i = 2; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--hold") hold = true;
    else if (a == L"--fail-argon2-above" && i + 1 < argc)
      cryptolayer::detail::SetArgon2MemoryLimitForTesting(static_cast<std::uint32_t>(_wtoi(argv[++i])));
  }
  HANDLE watcher = StartFlowWatcher();
  bool ok = false, errorShown = false;
  {
    cryptolayer::Key key;
    ok = keyflow::NewKey(StartupMode(L"Notes"), pwd::NewPurpose::First, L"Notes", false, false, key, &errorShown);
    StopFlowWatcher(watcher);
    Line("result {\"created\":" + std::string(ok ? "true" : "false") +
         ",\"errorShown\":" + (errorShown ? "true" : "false") + ",\"messages\":" + std::to_string(g_messages.load()) +
         ",\"memoryKiB\":" + std::to_string(key.memoryKiB) + ",\"passes\":" + std::to_string(key.passes) +
         ",\"lanes\":" + std::to_string(key.lanes) + ",\"usable\":" + (cryptolayer::KeyUsable(key) ? "true" : "false") +
         ",\"salt\":\"" + HexBytes(key.salt.data(), key.salt.size()) + "\"}");
    HoldWithKey(hold, key);
  }
  Line("closed");
  return ok ? 0 : 1;
}

// The current key from PASSWORD with small costs, then keyflow::VerifyCurrent without the
// progress window (as the main window runs it).
int VerifyFlow(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  CryptoPP::SecBlock<wchar_t> password(reinterpret_cast<const wchar_t*>(argv[2]), std::wcslen(argv[2]));
  CryptoPP::SecByteBlock utf8;
  cryptolayer::Key current;
  cryptolayer::Salt salt{};
  if (!cryptolayer::PasswordBytes(password, utf8) || cryptolayer::RandomSalt(salt) != cryptolayer::Result::Ok ||
      cryptolayer::DeriveKey(utf8, cryptolayer::Params{256, 1, 2}, salt, current) != cryptolayer::Result::Ok) {
    return 3;
  }
  password.New(0);
  utf8.CleanNew(0);
  HANDLE watcher = StartFlowWatcher();
  keyflow::Mode mode;
  int busy = 0;
  mode.onBusy = [&busy](bool on) { busy += on ? 1 : 0; };
  const bool ok = keyflow::VerifyCurrent(mode, L"Notes", current);
  StopFlowWatcher(watcher);
  Line("result {\"verified\":" + std::string(ok ? "true" : "false") + ",\"messages\":" +
       std::to_string(g_messages.load()) + ",\"busy\":" + std::to_string(busy) + "}");
  return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wstring(argv[1]) == L"--desktop-guard") return securedesk::GuardMain(argc, argv);
  i18n::Init();
  if (argc >= 2 && std::wstring(argv[1]) == L"new") return NewPassword(argc, argv);
  if (argc >= 2 && std::wstring(argv[1]) == L"unlock") return UnlockFlow(argc, argv);
  if (argc >= 2 && std::wstring(argv[1]) == L"newkey") return NewKeyFlow(argc, argv);
  if (argc >= 2 && std::wstring(argv[1]) == L"verify") return VerifyFlow(argc, argv);
  std::fputs("usage: keytool new [--regular] [--purpose N] [--name NAME] [--hide-note] [--device-default] [--device-box] [--hold] | "
             "unlock FILE [--hold] [--gone-after-dialog] | newkey [--fail-argon2-above KiB] [--hold] | verify PASSWORD\n",
             stderr);
  return 2;
}

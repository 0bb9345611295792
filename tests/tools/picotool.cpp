// picotool: the hardware-key procedures from the command line, over the real device set
// (COM ports found in the registry), for the end-to-end tests against the board emulator.
//
//   picotool list
//   picotool identify --port COMn
//   picotool respond --challenge HEX
//   picotool prepare [--secret HEX] [--port COMn] [--accept-old-chip]
//   picotool exchange --port COMn --send LINE [--timeout MS]     one line out, one line back
//   picotool hold --port COMn --ms MS                            keeps the port open
//   picotool prompt --challenge HEX                              the waiting dialog (PromptForResponse)
// While the prompt runs, a watcher thread prints "prompt {json}" each time the dialog appears
// or its message or Cancel button changes (caption, message, cancelEnabled, recoveryShown,
// clientOrigin and the Cancel button's client rectangle), and "message {json}" for every
// message box shown, which it then closes with OK. The last line is {"ok":..,"response":..}.
// Common options: --cancel-after MS (signals the cancel event), and the shortened limits
// --identify-ms, --command-ms, --pause-ms (Respond and Prepare) and --settle-ms,
// --reappear-ms, --poll-ms, --cancel-settle-ms, --cancel-reappear-ms (Prepare).
// Prints one line of JSON: "error" (the pico::Error number), "name", "ms" (time taken) and
// what the command found. Exit code 0 when the command ran, 2 on bad usage.
#include <windows.h>

#include <cryptopp/secblock.h>

#include <cstdio>
#include <atomic>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_handle.h"
#include "json_out.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "pico/protocol.h"
#include "picosetup/prompt.h"

namespace {

// Maps each pico::Error to its enumerator name for the "name" field; a value outside the listed
// cases, such as an integer cast to the enum, prints as "?".
const char* ErrorName(pico::Error e) {
  switch (e) {
    case pico::Error::Ok: return "Ok";
    case pico::Error::NotPrepared: return "NotPrepared";
    case pico::Error::AlreadyPrepared: return "AlreadyPrepared";
    case pico::Error::Timeout: return "Timeout";
    case pico::Error::Cancelled: return "Cancelled";
    case pico::Error::BadReply: return "BadReply";
    case pico::Error::IoError: return "IoError";
    case pico::Error::OldFirmware: return "OldFirmware";
    case pico::Error::DeviceFailure: return "DeviceFailure";
    case pico::Error::OldChipRevision: return "OldChipRevision";
  }
  return "?";
}

// Gives the upper-case state names printed in the "state" field of identify; an unlisted value
// prints as "?".
const char* StateName(pico::State s) {
  switch (s) {
    case pico::State::Empty: return "EMPTY";
    case pico::State::Partial: return "PARTIAL";
    case pico::State::Locked: return "LOCKED";
    case pico::State::Ready: return "READY";
  }
  return "?";
}

// Indexes the table by the phase's numeric value, so the names must stay in enumerator order; any
// value of 5 or more prints as "?".
const char* PhaseName(pico::Phase p) {
  static const char* const names[] = {"Searching", "PressToLock", "Locking", "PressToStore", "Storing"};
  const auto i = static_cast<unsigned>(p);
  return i < 5 ? names[i] : "?";
}

// A view of the words after the command word, with no parsing in advance: every lookup scans them
// afresh, so options may come in any order and the first match wins.
struct Args {
  int argc;
  wchar_t** argv;
  // Returns the word that follows the name, so a name given as the very last word counts as absent
  // here although Has reports it present.
  const wchar_t* Get(const wchar_t* name) const {
    for (int i = 0; i + 1 < argc; ++i) {
      if (std::wcscmp(argv[i], name) == 0) return argv[i + 1];
    }
    return nullptr;
  }
  bool Has(const wchar_t* name) const {
    for (int i = 0; i < argc; ++i) {
      if (std::wcscmp(argv[i], name) == 0) return true;
    }
    return false;
  }
  // Reads the value in base 10; text that is not a number gives 0, not the fallback (for example
  // "--poll-ms abc" yields 0).
  std::uint32_t Number(const wchar_t* name, std::uint32_t fallback) const {
    const wchar_t* v = Get(name);
    return v ? static_cast<std::uint32_t>(std::wcstoul(v, nullptr, 10)) : fallback;
  }
};

// Accepts exactly 64 lower-case hex digits as 32 bytes; upper case or any other length fails. An
// even index stores the digit in the high nibble and the odd one ORs in the low nibble, so "a3"
// becomes 0xa0 and then 0xa3.
bool ParseHex(const wchar_t* text, CryptoPP::SecByteBlock& out) {
  if (!text || std::wcslen(text) != 64) return false;
  // CleanNew leaves a zeroed 32-byte block, which the high-nibble write relies on before the OR.
  out.CleanNew(32);
  for (int i = 0; i < 64; ++i) {
    const wchar_t c = text[i];
    int v = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
    if (v < 0) return false;
    out[i / 2] = static_cast<std::uint8_t>(i % 2 ? out[i / 2] | v : v << 4);
  }
  return true;
}

// The inverse of ParseHex: two lower-case digits per byte, high nibble first, so 0xa3 gives "a3".
std::string Hex(const CryptoPP::SecByteBlock& b) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (std::uint8_t x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

// Converts each wchar_t to char one by one, so only ASCII text comes through unchanged.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Signals the cancel event after the given time unless the command has ended first.
class Canceller {
 public:
  // finished_ is a manual-reset event, so the single SetEvent in the destructor releases the wait
  // for good. Without --cancel-after no thread starts. With --cancel-after 500 and a command
  // taking 2 s, the wait times out at 500 ms and cancel is set; a command ending sooner wakes the
  // wait first.
  Canceller(HANDLE cancel, const wchar_t* afterMs) : finished_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!afterMs) return;
    const DWORD ms = std::wcstoul(afterMs, nullptr, 10);
    thread_ = std::thread([this, cancel, ms] {
      if (::WaitForSingleObject(finished_.get(), ms) == WAIT_TIMEOUT) ::SetEvent(cancel);
    });
  }
  // Setting finished_ before the join makes the thread return at once instead of sleeping out the
  // whole delay.
  ~Canceller() {
    ::SetEvent(finished_.get());
    if (thread_.joinable()) thread_.join();
  }

 private:
  base::UniqueKernel finished_;
  std::thread thread_;
};

// The buffer holds length plus the terminator; resizing to the count actually copied avoids
// trailing nulls if the text shrank between the two calls.
std::wstring TextOf(HWND hwnd) {
  const int length = ::GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

// Watches the dialogs of the thread that runs the prompt and reports what a person would see.
class PromptWatcher {
 public:
  // thread_ is declared last, so uiThread_ and stop_ are set before Run starts on the new thread.
  explicit PromptWatcher(DWORD uiThread) : uiThread_(uiThread), thread_([this] { Run(); }) {}
  // The loop checks stop_ only once per pass, so the join can wait for one full pass, about 450 ms
  // when a message box was being handled.
  ~PromptWatcher() {
    stop_ = true;
    thread_.join();
  }

 private:
  // For each kind, the last visible matching window found in enumeration order.
  struct Found {
    HWND prompt = nullptr;
    HWND message = nullptr;
  };

  // Classifies a window by the child control it contains; returning TRUE keeps the enumeration
  // going over every window of the thread.
  static BOOL CALLBACK Collect(HWND hwnd, LPARAM param) {
    auto& found = *reinterpret_cast<Found*>(param);
    if (!::IsWindowVisible(hwnd)) return TRUE;
    if (::GetDlgItem(hwnd, IDC_PICO_MESSAGE) != nullptr) found.prompt = hwnd;
    if (::GetDlgItem(hwnd, IDC_MSG_BODY) != nullptr) found.message = hwnd;
    return TRUE;
  }

  // Polls every 50 ms. A prompt line is printed only when its description differs from the last
  // one printed, and last survives the dialog closing, so an identical prompt that reappears is
  // not printed again.
  void Run() {
    std::string last;
    while (!stop_) {
      Found found;
      ::EnumThreadWindows(uiThread_, &Collect, reinterpret_cast<LPARAM>(&found));
      if (found.prompt != nullptr) {
        const std::string state = DescribePrompt(found.prompt);
        if (state != last) {
          std::printf("prompt %s\n", state.c_str());
          std::fflush(stdout);
          last = state;
        }
      }
      // Each message box is reported and then dismissed with a posted OK; the 300 ms pause gives
      // it time to close, so one box is not reported twice.
      if (found.message != nullptr) {
        ::Sleep(100);  // let it paint, as a person would see it
        std::wstring text = TextOf(::GetDlgItem(found.message, IDC_MSG_HEADING));
        const std::wstring body = TextOf(::GetDlgItem(found.message, IDC_MSG_BODY));
        // Heading, a blank line, then the body; an empty heading is left out together with the
        // blank line.
        if (!text.empty()) text += L"\n\n";
        text += body;
        std::printf("message {\"text\":%s}\n", testtools::JsonString(text).c_str());
        std::fflush(stdout);
        ::PostMessageW(found.message, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ::Sleep(300);
      }
      ::Sleep(50);
    }
  }

  // With a null source, MapWindowPoints turns the Cancel button's screen rectangle into dialog
  // client coordinates, and clientOrigin gives that client origin on screen, so a test can add the
  // two to find the button's screen position.
  static std::string DescribePrompt(HWND dialog) {
    HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
    RECT r{};
    ::GetWindowRect(cancel, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    POINT origin{0, 0};
    ::ClientToScreen(dialog, &origin);
    return "{\"caption\":" + testtools::JsonString(TextOf(dialog)) +
           ",\"message\":" + testtools::JsonString(TextOf(::GetDlgItem(dialog, IDC_PICO_MESSAGE))) +
           ",\"cancelEnabled\":" + (::IsWindowEnabled(cancel) ? "true" : "false") +
           ",\"recoveryShown\":" + (::IsWindowVisible(::GetDlgItem(dialog, IDC_PICO_RECOVERY)) ? "true" : "false") +
           ",\"clientOrigin\":[" + std::to_string(origin.x) + "," + std::to_string(origin.y) + "]" +
           ",\"cancel\":[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + "]}";
  }

  // The thread whose windows Run enumerates: the one that calls PromptForResponse.
  DWORD uiThread_;
  // Atomic because the destructor writes it on one thread while Run reads it on another.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Callers return this 2 directly as the exit code.
int Usage() {
  std::fprintf(stderr, "picotool: usage: picotool {list|identify|respond|prepare|exchange|hold|prompt} [options]\n");
  return 2;
}

// extra is appended right after the "ms" field, so it must be empty or begin with a comma, as in
// ",\"line\":\"...\"".
void Print(pico::Error e, ULONGLONG ms, const std::string& extra) {
  std::printf("{\"error\":%u,\"name\":\"%s\",\"ms\":%llu%s}\n", static_cast<unsigned>(e), ErrorName(e), ms,
              extra.c_str());
  std::fflush(stdout);
}

}  // namespace

// The program name and the command word are skipped, so Args sees only the options.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  const std::wstring command = argv[1];
  const Args args{argc - 2, argv + 2};

  // The overrides are installed before any pico call and removed at the end, since the library is
  // handed a pointer to this local.
  pico::detail::Timing timing;
  timing.identifyMs = args.Number(L"--identify-ms", timing.identifyMs);
  timing.commandMs = args.Number(L"--command-ms", timing.commandMs);
  timing.searchPauseMs = args.Number(L"--pause-ms", timing.searchPauseMs);
  pico::detail::SetTimingForTesting(&timing);

  base::UniqueKernel cancel(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Canceller canceller(cancel.get(), args.Get(L"--cancel-after"));
  // The device set is taken before start is recorded, so "ms" does not include building it.
  const pico::Devices devices = pico::SerialDevices();
  const ULONGLONG start = ::GetTickCount64();
  auto elapsed = [start] { return ::GetTickCount64() - start; };
  int code = 0;

  if (command == L"list") {
    std::string ports = ",\"ports\":[";
    const std::vector<std::wstring> list = devices.list();
    for (std::size_t i = 0; i < list.size(); ++i) ports += (i ? "," : "") + testtools::JsonString(list[i]);
    Print(pico::Error::Ok, elapsed(), ports + "]");
  } else if (command == L"identify") {
    const wchar_t* port = args.Get(L"--port");
    if (!port) return Usage();
    std::unique_ptr<pico::Transport> transport = devices.open(port);
    pico::Status status;
    // A port that cannot be opened is reported as IoError without Identify being tried.
    const pico::Error e = transport ? pico::Identify(*transport, status, cancel.get(), timing.identifyMs)
                                    : pico::Error::IoError;
    Print(e, elapsed(),
          e == pico::Error::Ok ? std::string(",\"state\":\"") + StateName(status.state) +
                                     "\",\"revision\":" + std::to_string(status.revision) +
                                     ",\"trailing\":" + std::to_string(status.trailingNumber)
                               : std::string());
  } else if (command == L"respond") {
    CryptoPP::SecByteBlock challenge, response;
    if (!ParseHex(args.Get(L"--challenge"), challenge)) return Usage();
    // No port is given here: Respond searches the whole device set itself.
    const pico::Error e = pico::Respond(challenge, response, cancel.get(), devices);
    Print(e, elapsed(), e == pico::Error::Ok ? ",\"response\":\"" + Hex(response) + "\"" : std::string());
  } else if (command == L"prepare") {
    CryptoPP::SecByteBlock secret;
    const wchar_t* secretText = args.Get(L"--secret");
    // A secret is optional, but a malformed one is a usage error. Without one, Prepare receives
    // nullptr.
    if (secretText && !ParseHex(secretText, secret)) return Usage();
    pico::PrepareOptions options;
    options.acceptOldChip = args.Has(L"--accept-old-chip");
    std::string phases;
    // Appends each reported phase in order, comma-separated, ready for the "phases" array.
    options.onPhase = [&phases](pico::Phase p) { phases += std::string(phases.empty() ? "" : ",") + "\"" + PhaseName(p) + "\""; };
    // These outputs start with defined values, so the printed fields are meaningful even if
    // Prepare never writes them.
    std::int32_t step = 0;
    bool wasLocked = false;
    std::wstring portUsed;
    options.stepOut = &step;
    options.wasLockedOut = &wasLocked;
    options.portOut = &portUsed;
    if (const wchar_t* port = args.Get(L"--port")) options.port = port;
    options.settleMs = args.Number(L"--settle-ms", options.settleMs);
    options.reappearMs = args.Number(L"--reappear-ms", options.reappearMs);
    options.pollMs = args.Number(L"--poll-ms", options.pollMs);
    options.cancelSettleMs = args.Number(L"--cancel-settle-ms", options.cancelSettleMs);
    options.cancelReappearMs = args.Number(L"--cancel-reappear-ms", options.cancelReappearMs);
    const pico::Error e = pico::Prepare(secretText ? &secret : nullptr, cancel.get(), devices, options);
    Print(e, elapsed(),
          ",\"step\":" + std::to_string(step) + ",\"wasLocked\":" + (wasLocked ? "true" : "false") +
              ",\"port\":" + testtools::JsonString(portUsed) + ",\"phases\":[" + phases + "]");
  } else if (command == L"exchange") {
    const wchar_t* port = args.Get(L"--port");
    const wchar_t* send = args.Get(L"--send");
    if (!port || !send) return Usage();
    // Unlike identify, this opens the port directly by name rather than through the device set.
    std::unique_ptr<pico::Transport> transport = pico::OpenSerial(port);
    pico::Error e = transport ? pico::Error::Ok : pico::Error::IoError;
    std::string line;
    if (transport) e = transport->WriteLine(Narrow(send), 1000, cancel.get());
    // The read runs only after a successful write, which also guarantees transport is set. "line"
    // is printed even on error, empty or partial.
    if (e == pico::Error::Ok) e = transport->ReadLine(line, args.Number(L"--timeout", 2000), cancel.get());
    Print(e, elapsed(), ",\"line\":" + testtools::JsonStringUtf8(line));
  } else if (command == L"hold") {
    const wchar_t* port = args.Get(L"--port");
    if (!port) return Usage();
    std::unique_ptr<pico::Transport> transport = pico::OpenSerial(port);
    // The result is printed before the sleep, so the test knows the port is held while the process
    // waits.
    Print(transport ? pico::Error::Ok : pico::Error::IoError, elapsed(), "");
    if (transport) ::Sleep(args.Number(L"--ms", 3000));
  } else if (command == L"prompt") {
    CryptoPP::SecByteBlock challenge, response;
    if (!ParseHex(args.Get(L"--challenge"), challenge)) return Usage();
    i18n::Init();
    bool ok = false;
    {
      PromptWatcher watcher(::GetCurrentThreadId());
      ok = picosetup::PromptForResponse(nullptr, challenge, response);
    }
    // "size" is printed even on failure, but the response hex only when ok is true.
    std::printf("{\"ok\":%s,\"size\":%u,\"response\":\"%s\",\"ms\":%llu}\n", ok ? "true" : "false",
                static_cast<unsigned>(response.size()), ok ? Hex(response).c_str() : "", elapsed());
    std::fflush(stdout);
  } else {
    code = Usage();
  }
  pico::detail::SetTimingForTesting(nullptr);
  return code;
}

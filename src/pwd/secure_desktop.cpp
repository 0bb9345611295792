#include "pwd/secure_desktop.h"

#include <sddl.h>

#include <atomic>
#include <cwchar>
#include <exception>
#include <memory>
#include <utility>

#include "base/unique_handle.h"
#include "crypto/random_source.h"
#include "pwd/guard_args.h"
#include "pwd/message_pump.h"
#include "ui/theme.h"

namespace securedesk {
namespace {

struct DesktopTraits {
  using Native = HDESK;
  static Native Invalid() { return nullptr; }
  static void Close(Native h) { ::CloseDesktop(h); }
};
using UniqueDesktop = base::UniqueHandle<DesktopTraits>;
using base::UniqueKernel;

constexpr wchar_t kMutexName[] = L"Local\\Tessary.SecureDesktop";
constexpr ACCESS_MASK kDesktopAccess = DESKTOP_READOBJECTS | DESKTOP_CREATEWINDOW | DESKTOP_CREATEMENU |
                                       DESKTOP_WRITEOBJECTS | DESKTOP_SWITCHDESKTOP;  // 0x187
// Reading the name of the screen's desktop needs no more than this: it is all the user's
// other programs (the guard among them) get on the secure desktop.
constexpr ACCESS_MASK kNameAccess = READ_CONTROL;
constexpr int kMaxRetries = 3;
constexpr DWORD kHomeWaitMs = 250;
constexpr DWORD kWatchMs = 500;

thread_local bool t_onSecureDesktop = false;
std::atomic<bool> g_shown{false};  // a secure desktop of this process is on the screen

std::wstring DesktopName(HDESK desktop) {
  wchar_t name[256] = {};
  DWORD needed = 0;
  if (!::GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof name - sizeof(wchar_t), &needed)) return {};
  return name;
}

// The desktop the screen shows now; empty when it cannot be opened (while the workstation is
// locked, the input desktop is Winlogon's).
std::wstring InputDesktopName() {
  HDESK input = ::OpenInputDesktop(0, FALSE, kNameAccess);
  if (input == nullptr) return {};
  UniqueDesktop owned(input);
  return DesktopName(input);
}

bool IsInputDesktop(const std::wstring& name) {
  const std::wstring input = InputDesktopName();
  return !input.empty() && input == name;
}

// Holds the descriptor of NewDesktopSecurity for one CreateDesktopW.
class DesktopSecurity {
 public:
  DesktopSecurity() : descriptor_(NewDesktopSecurity()) { attributes_.lpSecurityDescriptor = descriptor_.get(); }
  // Null when the descriptor could not be made: the desktop then gets the default one, which
  // still keeps the dialog off the regular desktop.
  SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  base::UniqueLocal descriptor_;
  SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// The thread that owns the secure desktop's windows.
struct DesktopThread {
  HDESK desktop = nullptr;
  HKL layout = nullptr;
  const std::function<void()>* task = nullptr;
  std::atomic<bool> switched{false};
  bool started = false;
  std::exception_ptr error;
};

DWORD WINAPI DesktopThreadMain(void* parameter) {
  auto& t = *static_cast<DesktopThread*>(parameter);
  if (!::SetThreadDesktop(t.desktop)) return 1;
  // The same keyboard layout as on the regular desktop, so the password types the same.
  if (t.layout != nullptr) ::ActivateKeyboardLayout(t.layout, 0);
  if (!::SwitchDesktop(t.desktop)) return 1;
  g_shown.store(true);
  t.switched.store(true);
  t.started = true;
  t_onSecureDesktop = true;
  try {
    (*t.task)();
  } catch (...) {
    t.error = std::current_exception();
  }
  t_onSecureDesktop = false;
  theme::ReleaseThread();
  return 0;
}

// The guard process and the event that tells it the desktop was closed normally.
struct Guard {
  UniqueKernel event;
  UniqueKernel process;

  // Signalled first, so the guard never mistakes a normal end for the program's death.
  void Release() {
    if (event) ::SetEvent(event.get());
    event.reset();
    process.reset();
  }
};

std::wstring ImagePath() {
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(::GetCurrentProcess(), 0, path.data(), &size)) return {};
  path.resize(size);
  return path;
}

Guard SpawnGuard(const std::wstring& secureName, const std::wstring& homeName) {
  Guard guard;
  const std::wstring exe = ImagePath();
  if (exe.empty()) return guard;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  guard.event.reset(::CreateEventW(&inherit, TRUE, FALSE, nullptr));
  if (!guard.event) return guard;
  HANDLE self = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &self, SYNCHRONIZE,
                         TRUE, 0))
    return guard;
  UniqueKernel parent(self);

  // Only these two handles are inherited, whatever else this process holds.
  SIZE_T listSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  auto listMemory = std::make_unique<unsigned char[]>(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.get());
  if (::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
    HANDLE handles[2] = {parent.get(), guard.event.get()};
    if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr,
                                    nullptr)) {
      std::wstring commandLine = L"\"" + exe + L"\" --desktop-guard " +
                                 HandleText(reinterpret_cast<std::uintptr_t>(parent.get())) + L" " +
                                 HandleText(reinterpret_cast<std::uintptr_t>(guard.event.get())) + L" " + secureName +
                                 L" \"" + homeName + L"\"";
      STARTUPINFOEXW startup{};
      startup.StartupInfo.cb = sizeof startup;
      startup.StartupInfo.dwFlags = STARTF_FORCEOFFFEEDBACK;
      startup.lpAttributeList = list;
      PROCESS_INFORMATION info{};
      if (::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                           &info)) {
        ::CloseHandle(info.hThread);
        guard.process.reset(info.hProcess);
      }
    }
    ::DeleteProcThreadAttributeList(list);
  }
  ::SetHandleInformation(guard.event.get(), HANDLE_FLAG_INHERIT, 0);
  return guard;
}

// Everything one use holds; the destructor order does not matter because Close() runs the
// steps in the order the screen needs.
class Session {
 public:
  Session(HWND owner) : owner_(owner) {}
  ~Session() { Close(); }

  bool Run(const std::function<void()>& task);

 private:
  bool OwnerGone() const { return owner_ != nullptr && !::IsWindow(owner_); }
  void WaitForMutex();
  void WaitForHomeDesktop();
  // One attempt. Ran: the task ran on the secure desktop (its exception, if any, is in
  // `thread`); Failed: the desktop could not be shown, worth another try; NoDesktop: give up.
  enum class Attempt { Ran, Failed, NoDesktop };
  Attempt TryOnce(const std::function<void()>& task, DesktopThread& thread);
  void WatchDesktopThread(HANDLE threadHandle, DesktopThread& thread);
  void SwitchBackAndTearDown();
  void Close();
  void CancelThreadWindows(DWORD threadId);

  HWND owner_ = nullptr;
  bool ownerWasEnabled_ = false;
  HDESK home_ = nullptr;  // the thread's desktop: never closed
  std::wstring homeName_;
  UniqueKernel mutex_;
  bool mutexOwned_ = false;
  UniqueDesktop secure_;
  std::wstring secureName_;
  Guard guard_;
  pwd::MessagePump pump_;
  bool closed_ = false;
};

void Session::WaitForMutex() {
  mutex_.reset(::CreateMutexW(nullptr, FALSE, kMutexName));
  if (!mutex_) return;
  // Another copy of the program shows its secure desktop: ours follows when it has finished.
  for (;;) {
    const auto waited = pump_.WaitFor(mutex_.get(), INFINITE);
    if (waited == pwd::MessagePump::Wait::Signalled) {
      mutexOwned_ = true;
      return;
    }
    if (waited == pwd::MessagePump::Wait::Failed) return;
  }
}

void Session::WaitForHomeDesktop() {
  // While the workstation is locked the screen is not ours to switch. Without a name for our
  // own desktop there is nothing to compare with, and nothing to wait for.
  if (homeName_.empty()) return;
  while (!IsInputDesktop(homeName_) && !OwnerGone()) pump_.WaitFor(nullptr, kHomeWaitMs);
}

void Session::CancelThreadWindows(DWORD threadId) {
  // A thread enumerates the windows of its own desktop only, and this one has windows on the
  // regular desktop: a short-lived helper thread attaches to the secure desktop to do it.
  struct Request {
    HDESK desktop;
    DWORD threadId;
  } request{secure_.get(), threadId};
  auto cancel = [](void* parameter) -> DWORD {
    const auto& r = *static_cast<Request*>(parameter);
    if (!::SetThreadDesktop(r.desktop)) return 1;
    ::EnumThreadWindows(
        r.threadId,
        [](HWND window, LPARAM) -> BOOL {
          ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
          return TRUE;
        },
        0);
    return 0;
  };
  UniqueKernel helper(::CreateThread(nullptr, 0, cancel, &request, 0, nullptr));
  if (helper) ::WaitForSingleObject(helper.get(), INFINITE);
}

void Session::WatchDesktopThread(HANDLE threadHandle, DesktopThread& thread) {
  const DWORD threadId = ::GetThreadId(threadHandle);
  for (;;) {
    const auto waited = pump_.WaitFor(threadHandle, kWatchMs);
    if (waited == pwd::MessagePump::Wait::Signalled) return;
    if (waited == pwd::MessagePump::Wait::Failed) {
      ::WaitForSingleObject(threadHandle, INFINITE);
      return;
    }
    // Something put the regular desktop back on screen: show the dialog again.
    if (thread.switched.load() && IsInputDesktop(homeName_)) ::SwitchDesktop(secure_.get());
    if (OwnerGone()) CancelThreadWindows(threadId);
  }
}

Session::Attempt Session::TryOnce(const std::function<void()>& task, DesktopThread& thread) {
  HWND foreground = ::GetForegroundWindow();
  thread.layout =
      foreground != nullptr ? ::GetKeyboardLayout(::GetWindowThreadProcessId(foreground, nullptr)) : nullptr;
  secureName_ = NewDesktopName();
  if (secureName_.empty()) return Attempt::NoDesktop;
  DesktopSecurity security;
  secure_.reset(::CreateDesktopW(secureName_.c_str(), nullptr, nullptr, 0, kDesktopAccess, security.get()));
  if (!secure_) return Attempt::NoDesktop;
  guard_ = SpawnGuard(secureName_, homeName_);

  thread.desktop = secure_.get();
  thread.task = &task;
  DWORD threadId = 0;
  UniqueKernel threadHandle(::CreateThread(nullptr, 0, &DesktopThreadMain, &thread, 0, &threadId));
  if (threadHandle) WatchDesktopThread(threadHandle.get(), thread);
  if (threadHandle && thread.started) return Attempt::Ran;

  if (IsInputDesktop(secureName_)) ::SwitchDesktop(home_);
  g_shown.store(false);
  secure_.reset();
  guard_.Release();
  return Attempt::Failed;
}

bool Session::Run(const std::function<void()>& task) {
  if (owner_ != nullptr) ownerWasEnabled_ = !::EnableWindow(owner_, FALSE);
  home_ = ::GetThreadDesktop(::GetCurrentThreadId());
  homeName_ = DesktopName(home_);
  WaitForMutex();

  for (int attempt = 0;; ++attempt) {
    WaitForHomeDesktop();
    if (OwnerGone()) return false;
    DesktopThread thread;
    const Attempt result = TryOnce(task, thread);
    if (result == Attempt::Ran) {
      SwitchBackAndTearDown();
      if (thread.error) {
        Close();
        std::rethrow_exception(thread.error);
      }
      return true;
    }
    if (result == Attempt::NoDesktop) break;
    // Something else took the screen (a lock, a credential prompt): wait for it and try again.
    if (attempt >= kMaxRetries || IsInputDesktop(homeName_)) break;
  }

  task();
  return false;
}

void Session::SwitchBackAndTearDown() {
  if (!secure_) return;
  if (IsInputDesktop(secureName_) && !::SwitchDesktop(home_)) {
    if (HDESK home = ::OpenDesktopW(homeName_.c_str(), 0, FALSE, DESKTOP_SWITCHDESKTOP)) {
      ::SwitchDesktop(home);
      ::CloseDesktop(home);
    }
  }
  g_shown.store(false);
  secure_.reset();
  guard_.Release();
}

void Session::Close() {
  if (closed_) return;
  closed_ = true;
  SwitchBackAndTearDown();
  if (owner_ != nullptr && ownerWasEnabled_ && ::IsWindow(owner_)) {
    ::EnableWindow(owner_, TRUE);
    ::SetForegroundWindow(owner_);
  }
  if (mutexOwned_) ::ReleaseMutex(mutex_.get());
  mutexOwned_ = false;
  mutex_.reset();
  pump_.RepostQuit();
}

}  // namespace

bool IsOnSecureDesktop() { return t_onSecureDesktop; }

bool SecureDesktopShown() { return g_shown.load(); }

// Windows itself (SYSTEM, and the groups of the window manager and of the font driver host)
// keeps every right. The user's programs - which are every program of the same user, this
// one's guard process included - may read the descriptor and so open the desktop just far
// enough to read its name, and nothing more: they cannot list or create its windows, set
// hooks, record or play back a journal, write to it, switch the screen to it, or change this
// list (the OWNER RIGHTS entry takes away the owner's implicit right to rewrite it). This
// process does its work through the handle CreateDesktopW returns, which carries the rights it
// asked for, not through the list.
PSECURITY_DESCRIPTOR NewDesktopSecurity() {
  HANDLE rawToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return nullptr;
  UniqueKernel token(rawToken);
  alignas(TOKEN_USER) BYTE userBuffer[84];  // TOKEN_USER and the largest SID
  DWORD needed = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, userBuffer, sizeof userBuffer, &needed)) return nullptr;
  LPWSTR rawSid = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(userBuffer)->User.Sid, &rawSid)) return nullptr;
  base::UniqueLocal sid(rawSid);
  wchar_t sddl[400];
  const int written = std::swprintf(
      sddl, 400, L"O:%lsG:%lsD:P(A;;GA;;;SY)(A;;GA;;;S-1-5-90-0)(A;;GA;;;S-1-5-96-0)(A;;0x%lx;;;%ls)(A;;RC;;;OW)", rawSid,
      rawSid, static_cast<unsigned long>(kNameAccess), rawSid);
  if (written <= 0) return nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  return descriptor;
}

std::wstring NewDesktopName() {
  unsigned char bytes[16] = {};
  if (!cryptolayer::detail::RandomFill(bytes, sizeof bytes)) return {};
  return DesktopNameFromBytes(bytes);
}

bool RunOnSecureDesktop(HWND owner, const std::function<void()>& task) {
  if (owner != nullptr && !::IsWindow(owner)) return false;
  if (t_onSecureDesktop) {
    // A dialog on the secure desktop opening another: same thread, same desktop.
    const bool wasEnabled = owner != nullptr && !::EnableWindow(owner, FALSE);
    struct Reenable {
      HWND owner;
      bool wasEnabled;
      ~Reenable() {
        if (wasEnabled) ::EnableWindow(owner, TRUE);
      }
    } reenable{owner, wasEnabled};
    task();
    return true;
  }
  Session session(owner);
  return session.Run(task);
}

int GuardMain(int argc, wchar_t** argv) {
  const auto args = ParseGuardArgs(argc, argv);
  if (!args) return 2;
  HANDLE waits[2] = {reinterpret_cast<HANDLE>(args->event), reinterpret_cast<HANDLE>(args->parent)};
  const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  if (woke != WAIT_OBJECT_0 + 1) return 0;

  // The program ended without switching back: the screen may still show its desktop.
  int failures = 0;
  for (;;) {
    const std::wstring input = InputDesktopName();
    if (input.empty()) {
      ::Sleep(250);
      continue;
    }
    if (input != args->secureDesktop) return 0;
    if (HDESK home = ::OpenDesktopW(args->homeDesktop.c_str(), 0, FALSE, DESKTOP_SWITCHDESKTOP)) {
      const bool switched = ::SwitchDesktop(home) != FALSE;
      ::CloseDesktop(home);
      if (switched) return 1;
    }
    if (++failures >= 20) return 0;
    ::Sleep(100);
  }
}

}  // namespace securedesk

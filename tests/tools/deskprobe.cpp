// deskprobe: what another program of the same user may do with the program's secure desktops.
// For every desktop named "Tessary-..." (and, as a control, "Default"): which access rights
// OpenDesktopW grants one by one, the desktop's security descriptor as SDDL (when it can be
// read), and whether a thread of this program can attach to it, list its windows and set a
// low-level hook from it. Prints one JSON object.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "json_out.h"

namespace {

struct Right {
  const char* name;
  ACCESS_MASK mask;
};
constexpr Right kRights[] = {
    {"DESKTOP_READOBJECTS", DESKTOP_READOBJECTS},   {"DESKTOP_CREATEWINDOW", DESKTOP_CREATEWINDOW},
    {"DESKTOP_CREATEMENU", DESKTOP_CREATEMENU},     {"DESKTOP_HOOKCONTROL", DESKTOP_HOOKCONTROL},
    {"DESKTOP_JOURNALRECORD", DESKTOP_JOURNALRECORD}, {"DESKTOP_JOURNALPLAYBACK", DESKTOP_JOURNALPLAYBACK},
    {"DESKTOP_ENUMERATE", DESKTOP_ENUMERATE},       {"DESKTOP_WRITEOBJECTS", DESKTOP_WRITEOBJECTS},
    {"DESKTOP_SWITCHDESKTOP", DESKTOP_SWITCHDESKTOP}, {"READ_CONTROL", READ_CONTROL},
    {"WRITE_DAC", WRITE_DAC},                       {"WRITE_OWNER", WRITE_OWNER},
    {"DELETE", DELETE},
};

LRESULT CALLBACK PassOn(int code, WPARAM wParam, LPARAM lParam) { return ::CallNextHookEx(nullptr, code, wParam, lParam); }

struct Attach {
  HDESK desktop;
  bool attached = false;
  int windows = -1;
  bool hooked = false;
};

// A fresh thread (one without windows) attaches to the desktop, as an attacker's would.
DWORD WINAPI AttachThread(void* param) {
  auto& a = *static_cast<Attach*>(param);
  a.attached = ::SetThreadDesktop(a.desktop) != FALSE;
  if (!a.attached) return 0;
  int count = 0;
  if (::EnumDesktopWindows(a.desktop, [](HWND, LPARAM p) -> BOOL { ++*reinterpret_cast<int*>(p); return TRUE; },
                           reinterpret_cast<LPARAM>(&count)))
    a.windows = count;
  HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, &PassOn, ::GetModuleHandleW(nullptr), 0);
  a.hooked = hook != nullptr;
  if (hook) ::UnhookWindowsHookEx(hook);
  return 0;
}

std::string Probe(const std::wstring& name) {
  std::string rights;
  for (const Right& r : kRights) {
    HDESK desk = ::OpenDesktopW(name.c_str(), 0, FALSE, r.mask);
    const DWORD error = desk ? 0 : ::GetLastError();
    if (desk) ::CloseDesktop(desk);
    rights += std::string(rights.empty() ? "" : ", ") + "\"" + r.name + "\": " + std::to_string(error);
  }
  std::string sddl = "null";
  if (HDESK desk = ::OpenDesktopW(name.c_str(), 0, FALSE, READ_CONTROL)) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetSecurityInfo(desk, SE_WINDOW_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, nullptr, nullptr, &sd) == ERROR_SUCCESS) {
      LPWSTR text = nullptr;
      if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
              sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        sddl = testtools::JsonString(text);
        ::LocalFree(text);
      }
      ::LocalFree(sd);
    }
    ::CloseDesktop(desk);
  }
  // The most an attacker could get, attached to a thread.
  std::string attach = "null";
  if (HDESK desk = ::OpenDesktopW(name.c_str(), 0, FALSE, MAXIMUM_ALLOWED)) {
    Attach a{desk};
    HANDLE thread = ::CreateThread(nullptr, 0, &AttachThread, &a, 0, nullptr);
    if (thread) {
      ::WaitForSingleObject(thread, 10000);
      ::CloseHandle(thread);
    }
    attach = std::string("{\"attached\": ") + (a.attached ? "true" : "false") +
             ", \"windows\": " + std::to_string(a.windows) + ", \"hooked\": " + (a.hooked ? "true" : "false") + "}";
    ::CloseDesktop(desk);
  } else {
    attach = "{\"open_error\": " + std::to_string(::GetLastError()) + "}";
  }
  return "{\"name\": " + testtools::JsonString(name) + ", \"rights\": {" + rights + "}, \"sddl\": " + sddl +
         ", \"maximum\": " + attach + "}";
}

}  // namespace

int wmain() {
  std::vector<std::wstring> names;
  ::EnumDesktopsW(
      ::GetProcessWindowStation(),
      [](LPWSTR name, LPARAM p) -> BOOL {
        const std::wstring n = name;
        if (n.rfind(L"Tessary-", 0) == 0) reinterpret_cast<std::vector<std::wstring>*>(p)->push_back(n);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&names));
  HANDLE token = nullptr;
  std::string user = "null";
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    alignas(TOKEN_USER) BYTE buffer[84];
    DWORD needed = 0;
    LPWSTR sid = nullptr;
    if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
      user = testtools::JsonString(sid);
      ::LocalFree(sid);
    }
    ::CloseHandle(token);
  }
  std::string secure;
  for (const auto& n : names) secure += (secure.empty() ? "" : ", ") + Probe(n);
  std::printf("{\"user\": %s, \"secure\": [%s], \"default\": %s}\n", user.c_str(), secure.c_str(),
              Probe(L"Default").c_str());
  return 0;
}

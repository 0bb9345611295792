// procprobe IMAGE-NAME
// Finds the first running process whose image file name is IMAGE-NAME (case ignored), prints
// its DACL, then tries to open it, first with this program's own token and then as a standard
// user would (the Administrators group made deny-only, as in a non-elevated Windows token), with several access masks and prints one line of JSON:
// {"vm_read": 0, "vm_write": 5, ...} where each value is 0 for success or the Win32 error.
#include <windows.h>
#include <tlhelp32.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cwchar>

#include "base/unique_handle.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: procprobe IMAGE-NAME\n");
    return 2;
  }
  DWORD pid = 0;
  {
    base::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{sizeof entry};
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more && pid == 0;
         more = ::Process32NextW(snapshot.get(), &entry)) {
      if (::lstrcmpiW(entry.szExeFile, argv[1]) == 0) pid = entry.th32ProcessID;
    }
  }
  if (pid == 0) {
    std::fprintf(stderr, "procprobe: no such process\n");
    return 1;
  }
  struct Probe {
    const char* name;
    DWORD access;
  };
  const Probe probes[] = {
      {"vm_read", PROCESS_VM_READ},
      {"vm_write", PROCESS_VM_WRITE | PROCESS_VM_OPERATION},
      {"create_thread", PROCESS_CREATE_THREAD},
      {"dup_handle", PROCESS_DUP_HANDLE},
      {"synchronize", SYNCHRONIZE},
      {"terminate", PROCESS_TERMINATE},
      {"query_limited", PROCESS_QUERY_LIMITED_INFORMATION},
  };
  auto probeAll = [&](const char* label) {
    std::printf("\"%s\": {", label);
    bool first = true;
    for (const Probe& p : probes) {
      base::UniqueKernel process(::OpenProcess(p.access, FALSE, pid));
      const DWORD error = process ? 0 : ::GetLastError();
      std::printf("%s\"%s\": %lu", first ? "" : ", ", p.name, error);
      first = false;
    }
    std::printf("}");
  };

  std::printf("{\"dacl\": \"");
  {
    base::UniqueKernel process(::OpenProcess(READ_CONTROL, FALSE, pid));
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (process && ::GetSecurityInfo(process.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     nullptr, nullptr, &sd) == ERROR_SUCCESS) {
      base::UniqueLocal owned(sd);
      LPWSTR text = nullptr;
      if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                  &text, nullptr)) {
        base::UniqueLocal ownedText(text);
        std::printf("%ls", text);
      }
    }
  }
  std::printf("\", ");
  probeAll("own_token");

  // A standard user's token: Administrators present only as a deny-only group.
  HANDLE rawToken = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_IMPERSONATE, &rawToken)) {
    base::UniqueKernel token(rawToken);
    BYTE adminSid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof adminSid;
    ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminSid, &sidSize);
    SID_AND_ATTRIBUTES deny{adminSid, 0};
    HANDLE rawRestricted = nullptr;
    if (::CreateRestrictedToken(token.get(), 0, 1, &deny, 0, nullptr, 0, nullptr, &rawRestricted)) {
      base::UniqueKernel restricted(rawRestricted);
      HANDLE rawImpersonation = nullptr;
      if (::DuplicateToken(restricted.get(), SecurityImpersonation, &rawImpersonation)) {
        base::UniqueKernel impersonation(rawImpersonation);
        if (::SetThreadToken(nullptr, impersonation.get())) {
          std::printf(", ");
          probeAll("standard_user");
          ::RevertToSelf();
        }
      }
    }
  }
  std::printf("}\n");
  return 0;
}

// Process hardening: other programs of the same user may wait on, query and end this
// process, but never read or write its memory; crash dumps leave out the heap; DLLs load
// only from System32; extension points and remote or low-integrity images are refused.
#include <windows.h>
#include <sddl.h>

#include <cstdio>

#include "app/app.h"
#include "base/unique_handle.h"

// MinGW's werapi.h does not compile as C++; kernel32 exports the function.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);

namespace app {
namespace {

constexpr DWORD kWerNoHeap = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP

void RestrictProcessAccess() {
  HANDLE rawToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return;
  base::UniqueKernel token(rawToken);

  // TOKEN_USER plus the largest SID (68 bytes) fits in 84 bytes.
  alignas(TOKEN_USER) BYTE userBuffer[84];
  DWORD needed = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, userBuffer, sizeof userBuffer, &needed)) return;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(userBuffer);

  LPWSTR rawSid = nullptr;
  if (!::ConvertSidToStringSidW(user->User.Sid, &rawSid)) return;
  base::UniqueLocal sidString(rawSid);

  // 0x121401: SYNCHRONIZE | READ_CONTROL | QUERY_LIMITED_INFORMATION | QUERY_INFORMATION |
  // TERMINATE. OWNER RIGHTS keeps the owner's implicit rights down to READ_CONTROL.
  wchar_t sddl[320];
  const int written = std::swprintf(sddl, 320, L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x121401;;;%ls)(A;;RC;;;OW)", rawSid);
  if (written <= 0) return;

  PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &rawDescriptor, nullptr)) return;
  base::UniqueLocal descriptor(rawDescriptor);
  ::SetKernelObjectSecurity(::GetCurrentProcess(), DACL_SECURITY_INFORMATION, rawDescriptor);
}

}  // namespace

void HardenProcess() {
  RestrictProcessAccess();
  ::WerSetFlags(kWerNoHeap);
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);

  DWORD disableExtensionPoints = 1;
  ::SetProcessMitigationPolicy(ProcessExtensionPointDisablePolicy, &disableExtensionPoints,
                               sizeof disableExtensionPoints);
  // NoRemoteImages | NoLowMandatoryLabelImages | PreferSystem32Images
  DWORD imageLoadFlags = 7;
  ::SetProcessMitigationPolicy(ProcessImageLoadPolicy, &imageLoadFlags, sizeof imageLoadFlags);
}

}  // namespace app

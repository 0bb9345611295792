// What the secure desktop's security descriptor lets another program of the same user do,
// decided by the system's own access check for this user's token, right by right.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/unique_handle.h"
#include "pwd/secure_desktop.h"

namespace {

// How the system maps the generic rights onto a desktop's rights.
GENERIC_MAPPING DesktopMapping() {
  GENERIC_MAPPING m{};
  m.GenericRead = STANDARD_RIGHTS_READ | DESKTOP_READOBJECTS | DESKTOP_ENUMERATE;
  m.GenericWrite = STANDARD_RIGHTS_WRITE | DESKTOP_CREATEWINDOW | DESKTOP_CREATEMENU | DESKTOP_HOOKCONTROL |
                   DESKTOP_JOURNALRECORD | DESKTOP_JOURNALPLAYBACK | DESKTOP_WRITEOBJECTS;
  m.GenericExecute = STANDARD_RIGHTS_EXECUTE | DESKTOP_SWITCHDESKTOP;
  m.GenericAll = STANDARD_RIGHTS_REQUIRED | 0x1FF;
  return m;
}

// Whether a program running with this process's token would be granted `right`.
bool Granted(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK right) {
  HANDLE process = nullptr, impersonation = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process));
  base::UniqueKernel processToken(process);
  EXPECT_TRUE(::DuplicateToken(process, SecurityImpersonation, &impersonation));
  base::UniqueKernel token(impersonation);
  GENERIC_MAPPING mapping = DesktopMapping();
  ACCESS_MASK wanted = right;
  ::MapGenericMask(&wanted, &mapping);
  PRIVILEGE_SET privileges{};
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  BOOL status = FALSE;
  EXPECT_TRUE(::AccessCheck(descriptor, impersonation, wanted, &mapping, &privileges, &privilegesSize, &granted, &status))
      << "error " << ::GetLastError();
  return status != FALSE && (granted & wanted) == wanted;
}

TEST(SecureDesktopSecurity, OtherProgramsOfTheUserMayReadItsNameAndNothingMore) {
  base::UniqueLocal descriptor(securedesk::NewDesktopSecurity());
  ASSERT_TRUE(descriptor);
  const struct {
    const char* right;
    ACCESS_MASK mask;
    bool granted;
  } cases[] = {
      {"READ_CONTROL (enough to read the desktop's name)", READ_CONTROL, true},
      {"DESKTOP_READOBJECTS", DESKTOP_READOBJECTS, false},
      {"DESKTOP_ENUMERATE", DESKTOP_ENUMERATE, false},
      {"DESKTOP_CREATEWINDOW", DESKTOP_CREATEWINDOW, false},
      {"DESKTOP_CREATEMENU", DESKTOP_CREATEMENU, false},
      {"DESKTOP_HOOKCONTROL", DESKTOP_HOOKCONTROL, false},
      {"DESKTOP_JOURNALRECORD", DESKTOP_JOURNALRECORD, false},
      {"DESKTOP_JOURNALPLAYBACK", DESKTOP_JOURNALPLAYBACK, false},
      {"DESKTOP_WRITEOBJECTS", DESKTOP_WRITEOBJECTS, false},
      {"DESKTOP_SWITCHDESKTOP", DESKTOP_SWITCHDESKTOP, false},
      {"GENERIC_READ", GENERIC_READ, false},
      {"GENERIC_WRITE", GENERIC_WRITE, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Granted(descriptor.get(), c.mask), c.granted) << c.right;
}

bool UnderWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The user owns the desktop, and an owner may always rewrite the access list unless an OWNER
// RIGHTS entry says otherwise; nor may the user take ownership or delete it. Windows decides
// these from the descriptor; Wine's access check grants them to the owner (and to its
// always-elevated user) regardless, so there they can only be printed.
TEST(SecureDesktopSecurity, TheOwnerMayNotRewriteTheListTakeItOverOrDeleteIt) {
  base::UniqueLocal descriptor(securedesk::NewDesktopSecurity());
  ASSERT_TRUE(descriptor);
  const struct {
    const char* right;
    ACCESS_MASK mask;
  } cases[] = {{"WRITE_DAC", WRITE_DAC}, {"WRITE_OWNER", WRITE_OWNER}, {"DELETE", DELETE}};
  for (const auto& c : cases) {
    const bool granted = Granted(descriptor.get(), c.mask);
    std::printf("%s for the owner: %s\n", c.right, granted ? "granted" : "denied");
    if (!UnderWine()) EXPECT_FALSE(granted) << c.right;
  }
}

}  // namespace

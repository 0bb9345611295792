// Clean-up mode: started by the editor after a save moved the running executable aside.
// Deletes "<document>.bak" as soon as the old process has let go of it.
#include <windows.h>

#include "app/app.h"

namespace app {

int RunCleanup(const std::wstring& modulePath) {
  const std::wstring backup = modulePath + L".bak";
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    if (::GetFileAttributesW(backup.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    if (::DeleteFileW(backup.c_str())) return 0;
    if (::GetTickCount64() - start >= 30000) return 1;
    ::Sleep(250);
  }
}

}  // namespace app

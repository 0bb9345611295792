#include "app/run_mode.h"

#include <cwchar>

namespace app {

RunMode ChooseRunMode(int argc, const wchar_t* const* argv) {
  if (argc <= 1 || argv == nullptr) return RunMode::Editor;
  if (argc == 2 && std::wcscmp(argv[1], L"--cleanup") == 0) return RunMode::Cleanup;
  if (std::wcscmp(argv[1], L"--desktop-guard") == 0) return RunMode::DesktopGuard;
  // Anything else is a list of files to convert, even "--cleanup" with company.
  return RunMode::Convert;
}

}  // namespace app

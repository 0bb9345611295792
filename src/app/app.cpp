#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <ole2.h>

#include <cstdlib>

#include "app/app.h"
#include "app/module_path.h"
#include "app/run_mode.h"

namespace app {

int Main(int showCommand) {
  HardenProcess();

  const int argc = __argc;
  wchar_t** argv = __wargv;
  const RunMode mode = ChooseRunMode(argc, argv);

  // The result is not needed: a mode that needs COM reports its own failures later.
  switch (mode) {
    case RunMode::Cleanup:
    case RunMode::DesktopGuard:
      (void)::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      break;
    case RunMode::Editor:
    case RunMode::Convert:
      (void)::OleInitialize(nullptr);
      break;
  }

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);

  const std::wstring modulePath = ModulePath();
  if (modulePath.empty()) return 0;

  switch (mode) {
    case RunMode::Cleanup:
      return RunCleanup(modulePath);
    case RunMode::DesktopGuard:
      return securedesk::GuardMain(argc, argv);
    case RunMode::Editor:
      return RunEditor(modulePath, showCommand);
    case RunMode::Convert:
      return RunConvert(argc, argv, modulePath);
  }
  return 0;
}

}  // namespace app

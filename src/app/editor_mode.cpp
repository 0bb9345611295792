// The editor run mode. Until opening the document inside the executable arrives, it opens
// the main window on an empty document without password, as a fresh copy of the program
// shows itself.
#include "app/app.h"
#include "app/module_path.h"
#include "i18n/i18n.h"
#include "mainwnd/main_window.h"
#include "msg/message_box.h"
#include "storage/paths.h"

#include <new>

namespace app {

int RunEditor(int showCommand) {
  i18n::Init();
  try {
    mainwnd::StartInfo start;
    start.path = ModulePath();
    start.documentName = storage::DisplayName(storage::FileName(start.path));
    start.showCommand = showCommand;
    if (!mainwnd::Create(start)) {
      mainwnd::Destroy();
      if (!start.textNotLoaded) return 0;
      msg::ShowOk(nullptr, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"));
      return -1;
    }
    return mainwnd::RunMessageLoop();
  } catch (const std::bad_alloc&) {
    mainwnd::Destroy();
    msg::ShowOk(nullptr, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"));
    return -1;
  }
}

}  // namespace app

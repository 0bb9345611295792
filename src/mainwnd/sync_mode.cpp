// How key flows started from the main window present themselves: the busy text in the status
// bar instead of a progress window, and abandoned once the window is gone.
#include "bars/status_bar.h"
#include "mainwnd/doc_commands.h"
#include "mainwnd/state.h"

namespace mainwnd {

keyflow::Mode SyncMode() {
  keyflow::Mode mode;
  mode.owner = State().main;
  mode.useProgressWindow = false;
  mode.onBusy = [](bool busy) { bars::SetBusyText(busy ? "lista.odvozuje_se" : ""); };
  mode.cancelled = [] {
    const HWND main = State().main;
    return main == nullptr || !::IsWindow(main);
  };
  return mode;
}

}  // namespace mainwnd

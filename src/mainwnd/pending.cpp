// Document commands that are still being built. Each does nothing yet and says so by its
// result: nothing is saved, the window closes when asked and shutdown is blocked while
// there are unsaved changes.
#include "mainwnd/doc_commands.h"
#include "mainwnd/pending.h"

namespace mainwnd {

bool ConfirmClose() { return true; }
bool SaveForShutdown() { return false; }
bool Save(SaveMode, cryptolayer::Key*, bool) { return false; }

}  // namespace mainwnd

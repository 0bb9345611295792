// Until saving exists there is nothing to offer on exit and nothing to save silently: the
// window closes when asked, and shutdown is blocked while there are unsaved changes.
#include "mainwnd/pending.h"

namespace mainwnd {

bool ConfirmClose() { return true; }
bool SaveForShutdown() { return false; }

}  // namespace mainwnd

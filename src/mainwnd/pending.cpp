// Document commands that are still being built. Each does nothing yet and says so by its
// result: nothing is saved, the window closes when asked and shutdown is blocked while
// there are unsaved changes.
#include "mainwnd/doc_commands.h"

namespace mainwnd {

void SaveCopyOrExport(bool) {}
void ImportCommand() {}
void ImportFrom(const std::wstring&) {}
void ChangePassword() {}
void InsertRandom(bool) {}

}  // namespace mainwnd

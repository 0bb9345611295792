// Pieces of the document commands that the main window calls before they exist: the
// save-changes prompt on exit and the silent save when Windows shuts down.
#pragma once

#include "mainwnd/doc_commands.h"

namespace mainwnd {

// A save without any message, used when Windows shuts down; true when the document is saved.
bool SaveForShutdown();

}  // namespace mainwnd

// Small pieces of the document commands around the editor: inserting text at the cursor and
// whether the window can still take a message.
#pragma once

#include "mainwnd/wiped_text.h"

namespace mainwnd {

// Inserts `text` into the editor at the cursor, replacing the selection, and scrolls the caret
// into view. False when the editor rejected it (it ran out of space).
bool InsertAtCursor(const WipedText& text);

// The main window exists and is not closing: a command may go on and show its messages.
bool WindowUsable();

}  // namespace mainwnd

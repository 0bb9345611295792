// Files dropped on the main window: imports and the conversion batch.
#pragma once

namespace mainwnd {

// The main window takes a drop now: it is enabled and no save is busy.
bool AcceptingDrops();
// Runs the pending drop (posted by the drop target after the drag ended).
void ProcessDrop();

}  // namespace mainwnd

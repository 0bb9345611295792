// The find bar: a modeless child dialog along the top of the main window that searches the
// editor's text forwards and backwards, with or without case, wrapping around the ends. Its
// find box follows the editor's input rules. Everything here runs on the user-interface thread.
#pragma once

#include <windows.h>

namespace mainwnd {

// Creates the bar hidden as a child of the main window (control id 1193) and fills
// State().findBar and State().findBox. False when it could not be created.
bool CreateFindBar(HWND main);

// Ctrl+F, and F3 or Shift+F3 while the bar is hidden: shows the bar with the selected text
// (or the last search text) in the find box, focused and selected. Does not search.
void ShowFindBar();
// Esc, the close button: hides the bar and gives the editor the focus.
void HideFindBar();
// F3, Shift+F3, Enter, the arrow buttons: searches the editor for the find box's text.
void FindNext(bool forward);
// The bar's texts again in the current language (a shown status message included).
void RefreshFindBarTexts();
// The bar's controls again after the editor's text column moved.
void LayoutFindBar();

// Test programs: the status label's text and whether it shows "not found".
bool FindBarNotFound();

}  // namespace mainwnd

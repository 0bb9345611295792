// The menu resources of the main window: loading, translating (item texts are catalog keys)
// and enabling items before a popup opens.
#pragma once

#include <windows.h>

namespace mainwnd {

// Menu 100, translated, without the Donate popup.
HMENU LoadMainMenu();

// Replaces every item text that is a catalog key by its translation (a tab and the shortcut
// text after it stay), submenus included.
void TranslateMenu(HMENU menu);

// Enables, grays and checks the Edit and Security items found in the popup (the main menu's
// popups, the context menu).
void SetupPopup(HMENU popup);

}  // namespace mainwnd

// The dynamic parts of the main menu: the Font, Font size and Language submenus with the view
// settings they change, the Donate popup that joins the menu bar only when it fits, and the
// language refresh that puts every text of the window into a newly chosen language.
#pragma once

#include <windows.h>

#include <string>

namespace mainwnd {

// Before a popup opens (and after every command for the dynamic popups): builds the Font,
// Font size and Language submenus, enables and checks the Edit and Security items.
void SetupMenuPopup(HMENU popup);
// The same for the popups of the current menu bar whose contents follow the state.
void SetupKnownPopups();

// The font, size and language commands (40401-40799); false for any other id.
bool RunViewCommand(int id);

// Adds or removes the Donate popup so that it shows exactly when the document has a password
// and the popup fits on the menu bar's one line. Skipped while a menu is open, while the
// window is minimised and during a rebuild.
void MenuBarCheck();
// Builds the menu bar again when the theme mode, the DPI or the menu font differ from what its
// drawing was set up for; with a menu open, closes it and keeps the rebuild for later.
void CheckMenuMetrics();
// The menu loop of the main window starts or ends.
void OnMenuLoop(bool entering);

// After a change of the current catalog: menus, right-to-left styles, status bar, find bar,
// title and layout again in the new language. A refresh cut short is run again by Retry.
void LanguageRefresh();
void RetryLanguageRefresh();

// The key of a popup of the current menu bar (empty when unknown); TranslateMenu records it.
std::string PopupKey(HMENU popup);
void RecordPopup(HMENU popup, const std::string& key);
void ForgetPopups();

}  // namespace mainwnd

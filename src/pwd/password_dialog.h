// What both password dialogs share: the set-up at WM_INITDIALOG, the Caps Lock line and the
// keyboard-layout line.
#pragma once

#include <windows.h>

namespace pwd {

// Fallback warning, desktop indicator, Cancel label, layout line and, without owner, the
// application icon.
void InitPasswordDialog(HWND dialog, bool hasOwner);

// Shows the Caps Lock warning exactly while `edit` has the focus and Caps Lock is on. True
// when its visibility changed.
bool UpdateCapsIndicator(HWND dialog, HWND edit);

}  // namespace pwd

namespace pwd {
// Destroys the icons InitPasswordDialog gave the dialog (WM_DESTROY).
void ReleaseDialogIcons(HWND dialog);
}  // namespace pwd

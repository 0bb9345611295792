// What both password dialogs share: the set-up at WM_INITDIALOG, the Caps Lock line and the
// keyboard-layout line.
#pragma once

#include <windows.h>

namespace pwd {

// Fallback warning, desktop indicator, Cancel label, layout line and, without owner, the
// application icon.
void InitPasswordDialog(HWND dialog, bool hasOwner);

// After the look is attached: how the shared pieces are drawn (application icon, heading
// font, warning card, desktop indicator, Caps Lock line, secondary layout line).
void StylePasswordDialog(HWND dialog);

// Shows the Caps Lock warning exactly while `edit` has the focus and Caps Lock is on, and lays
// the dialog out again when that changed. True when its visibility changed.
bool UpdateCapsIndicator(HWND dialog, HWND edit);

}  // namespace pwd

namespace pwd {
// Destroys the icons InitPasswordDialog gave the dialog (WM_DESTROY).
void ReleaseDialogIcons(HWND dialog);
}  // namespace pwd

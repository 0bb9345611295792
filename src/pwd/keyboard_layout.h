// The name of the active keyboard layout as Windows shows it, for the line under the
// password box.
#pragma once

#include <windows.h>

#include <string>

namespace pwd {

// The display name of the layout (from the registry's Keyboard Layouts), or its identifier.
std::wstring KeyboardLayoutName(HKL layout);

// Refreshes the layout line `id` of `dialog` ("Keyboard: {rozlozeni}") and remembers the
// layout in the dialog's property "Quillcrest.Layout". True when the text changed.
bool UpdateLayoutIndicator(HWND dialog, int id);
// True when the thread's layout differs from the remembered one (the 250 ms poll).
bool LayoutChanged(HWND dialog);
void ForgetLayout(HWND dialog);

}  // namespace pwd

// The secure desktop: password dialogs run on a fresh desktop of their own while the screen
// shows it, the way Windows shows its own credential prompts. A small guard process (this
// executable in its --desktop-guard mode) switches the screen back if the program dies
// while the desktop is shown.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace securedesk {

// Runs `task` (a modal dialog; it returns once the dialog has closed) on a new secure desktop,
// or on the calling thread's desktop when that desktop cannot be shown. True when it ran on the
// secure desktop; false when it ran on the regular desktop or did not run at all (`owner` is
// not a window, or was destroyed while waiting). The calling thread keeps dispatching its
// messages meanwhile; a WM_QUIT it receives is posted again on return. An exception of the
// task is rethrown here after the screen is back on the regular desktop.
bool RunOnSecureDesktop(HWND owner, const std::function<void()>& task);

// True while the current thread runs a task on the secure desktop.
bool IsOnSecureDesktop();

// True, on any thread, while a secure desktop of this process is on the screen.
bool SecureDesktopShown();

// The security descriptor a secure desktop is created with (free it with LocalFree): other
// programs of the user may read it and learn the desktop's name, nothing else. Null when it
// cannot be made.
PSECURITY_DESCRIPTOR NewDesktopSecurity();

// "Tessary-" and 32 random lowercase hexadecimal digits; empty when no random bytes.
std::wstring NewDesktopName();

// The run mode --desktop-guard: waits for the parent's event or its end, and switches the
// screen back when the parent died on the secure desktop. Exit code 0 (nothing to do), 1
// (switched back) or 2 (bad command line; nothing done).
int GuardMain(int argc, wchar_t** argv);

}  // namespace securedesk

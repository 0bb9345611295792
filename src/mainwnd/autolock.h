// The automatic lock: Ctrl+L, the Windows session lock and inactivity end the editor after a
// silent save, and the document session starts the program again at its unlock dialog. Also
// the lock field of the status bar, its menu and the lock-interval menu items. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "bars/status_bar.h"

namespace mainwnd {

// The lock procedure. Does nothing for a document without a password; while a save runs or
// a modal dialog is open it only marks the lock as deferred.
void Lock();

// The automatic lock's part of the once-a-second timer: the deferred lock once the dialog has
// closed, the inactivity check.
void AutoLockTick();

// WM_WTSSESSION_CHANGE: only the lock of the Windows session locks the document.
void OnSessionChange(WPARAM event);

// What the lock field shows now.
bars::LockField LockFieldText();

// The lock menu, opened by a click on the lock field (its window).
void ShowLockMenu(HWND field);

// Radio checks of the lock-interval items in a popup (or its submenus) that holds them, and the
// "from document" item for an interval the menu does not offer.
void SetupLockIntervals(HMENU popup);

// Commands 40302-40305: the interval becomes the document's setting.
void ChooseLockInterval(int id);

// How long a minute of the automatic lock lasts in milliseconds: 60000, except in test builds
// of the program, where the tests may shorten it.
std::uint32_t LockMinuteMs();

// Called by the timer right before it refreshes the status bar. Does nothing in the program;
// test builds may throw std::bad_alloc here to show that the lock still runs.
void StatusRefreshFault();

}  // namespace mainwnd

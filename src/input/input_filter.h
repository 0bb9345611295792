// The input filter of the user-interface thread: decides for every input message and every
// menu or accelerator command whether the person at the physical keyboard or mouse of the
// console caused it. The windows that act on that decision (the editor, the find box, the
// status bar, the password boxes) ask here; the filter knows them only through its host.
#pragma once

#include <windows.h>

#include "input/input_rules.h"

namespace input {

// Where GetCurrentInputMessageSource says the message last taken from the queue came from.
InputOrigin CurrentOrigin();

// Whether the message now being processed came from the physical keyboard or mouse of the
// console session (never for a sent message or over a remote session).
bool IsPhysicalInput();
// A remote desktop session, or a console that is not ours.
bool IsRemoteSession();
// The message now being processed was sent by another thread or process, not by one of the
// program's own calls.
bool IsForeignSend();

// Set by the main loop for the message it dispatches; cleared after it and whenever a nested
// loop takes a message.
bool CurrentMessageIsPhysical();

// The message now being processed, with the facts the edit rules judge it by.
EditMessage JudgedMessage(UINT message, WPARAM wParam, LPARAM lParam);

// The windows the main loop routes for, as they are at this moment (the find bar comes and
// goes).
struct LoopWindows {
  HWND main = nullptr;  // the top-level window: its accelerators, for it and its descendants
  HACCEL mainKeys = nullptr;
  HWND bar = nullptr;  // a modeless bar with accelerators of its own and the dialog keys
  HACCEL barKeys = nullptr;
  HWND guarded[2] = {};  // edits nobody may post selection or clipboard messages to
};

// What the filter asks of the window that runs the loop.
struct FilterHost {
  LoopWindows (*windows)() = nullptr;
  void (*refused)() = nullptr;  // tell the person that input was refused
};

// The thread's message-filter and get-message hooks: installed when the main window is
// created, removed (with any low-level hooks) when it is destroyed.
bool InstallInputHooks(const FilterHost& host);
void RemoveInputHooks();

// The main loop: takes every message of the thread, judges it and dispatches it. Returns the
// exit code of WM_QUIT, or 1 when GetMessage fails.
int RunMessageLoop();

// The program lost the focus: key messages of modifiers no longer reach its queue.
void OnDeactivateApp();

// The menu pick tracker, from the main window's WM_ENTERMENULOOP and WM_EXITMENULOOP.
void OnEnterMenuLoop();
void OnExitMenuLoop();

// Whether a WM_COMMAND without a control (lParam 0) counts as the person's own; uses up the
// pending menu pick.
bool CommandIsPhysical(WPARAM wParam);

// Tells the person that input was refused, through the host.
void NoticeRefused();

}  // namespace input

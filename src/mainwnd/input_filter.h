// The input filter of the user-interface thread: decides for every input message and every
// menu or accelerator command whether the person at the physical keyboard or mouse of the
// console caused it, and applies the editor's rules with that decision. Text leaves the
// process only through such an act.
#pragma once

#include <windows.h>

#include "mainwnd/input_rules.h"

namespace mainwnd {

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

// The thread's message-filter and get-message hooks: installed when the main window is
// created, removed (with any low-level hooks) when it is destroyed.
bool InstallInputHooks();
void RemoveInputHooks();

// The program lost the focus: key messages of modifiers no longer reach its queue.
void OnDeactivateApp();

// The menu pick tracker, from the main window's WM_ENTERMENULOOP and WM_EXITMENULOOP.
void OnEnterMenuLoop();
void OnExitMenuLoop();

// Whether a WM_COMMAND without a control (lParam 0) counts as the person's own; uses up the
// pending menu pick.
bool CommandIsPhysical(WPARAM wParam);

// The editor's subclass: true when the input rules answered the message (result in `result`).
bool FilterEditorMessage(HWND editor, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The notice shown wherever input was refused.
void NoticeRefused();

}  // namespace mainwnd

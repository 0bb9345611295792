// The state of the one main window of the process: plain globals of the user-interface
// thread, shared by the pieces of the main window (procedure, editor, commands, menus).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/unique_handle.h"
#include "crypto/key.h"
#include "mainwnd/undo_history.h"
#include "mainwnd/window_rules.h"

namespace mainwnd {

// The view settings that travel inside the document.
struct Settings {
  int fontSize = 11;
  std::string fontFace = "Consolas";  // UTF-8
  int lockMinutes = 10;
  bool hideFromCapture = true;
  std::optional<std::string> language;
};

struct WindowState {
  // Windows and resources.
  HWND main = nullptr;
  HWND editor = nullptr;
  HWND statusBar = nullptr;
  HWND findBar = nullptr;
  HWND findBox = nullptr;
  HWND dropHint = nullptr;
  HACCEL editorKeys = nullptr;
  HACCEL findKeys = nullptr;
  HMENU menu = nullptr;
  base::UniqueGdi editorFont;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;

  // The document.
  std::wstring path;
  std::wstring name;
  bool hasPassword = false;
  cryptolayer::Key key;
  Settings settings;

  // Flags.
  bool textModified = false;
  bool settingsModified = false;
  bool saved = false;
  bool cleanupNeeded = false;
  bool busy = false;
  bool closing = false;
  bool locked = false;
  bool sessionEnded = false;
  bool blockReasonSet = false;
  bool insertRejected = false;
  bool loading = false;  // change notifications now are the program's own
  bool editorEmpty = true;
  bool creating = false;
  bool programmaticSize = false;
  bool interactiveSizing = false;
  bool destroyQuietly = false;  // destroyed by the program: no WM_QUIT
  bool sessionNotifications = false;
  bool captureHidingFailed = false;  // the last application to the main window failed
  bool saveCopyRequested = false;    // a failed save offered Save a copy and it was accepted

  std::uint64_t changeCounter = 0;
  HWND lastFocus = nullptr;
  UndoHistory undo;
  Size recordedSize;  // last recorded outer size; stored in the document

  // What was last handed to Windows, so that only changes are passed on.
  std::wstring title;
  bool accessibilitySet = false;
  std::wstring accessibleName;
  std::wstring accessibleDescription;

  // The caret end of a selection, as last decided.
  std::size_t caretSelStart = 0;
  std::size_t caretSelEnd = 0;
  bool caretAtStart = false;

  // The single-instance mapping of the document session.
  base::UniqueKernel instanceMapping;
  void* instanceSlot = nullptr;
};

WindowState& State();

// The DPI of a window (the system DPI when it reports none).
int WindowDpi(HWND hwnd);

// Refreshes after a change: the window title (only when it changed) and the accessible
// name and description of the editor.
void RefreshTitle();
void RefreshAccessibility();
// Recomputes the status bar.
void RefreshStatus();
// Shows a short notice in the status bar (a catalog key).
void Notice(const char* key);
// Applies capture hiding to the main window and the status bar's tooltip window and sets the
// taskbar previews to match.
void ApplyCaptureHidingToWindows();
// Lays out the children after a size, DPI or visibility change.
void LayoutChildren();
// Puts the keyboard focus into the editor unless the window is minimised.
void FocusEditor();

}  // namespace mainwnd

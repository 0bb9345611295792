// The main window: the editor of one unlocked document, its message loop and its commands.
// One per process; everything here runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <cryptopp/secblock.h>

#include <optional>
#include <string>

#include "crypto/key.h"

namespace mainwnd {

// What the document session hands to the main window. Read once by Create.
struct StartInfo {
  std::wstring path;          // the executable, as started
  std::wstring documentName;  // shown in titles and messages
  bool hasPassword = false;
  cryptolayer::Key key;
  int fontSize = 11;                 // points
  std::string fontFace = "Consolas";  // UTF-8
  int lockMinutes = 10;              // 0: never
  bool hideFromCapture = true;
  std::optional<std::string> language;
  bool windowSizeKnown = false;
  int windowWidth = 0;  // outer size in pixels, when known
  int windowHeight = 0;
  bool textModified = false;
  bool settingsModified = false;
  bool saved = false;
  // The document text without terminator, line ends as CR LF. The caller wipes it after
  // Create has returned (the block wipes itself when it is released).
  CryptoPP::SecBlock<wchar_t> text;
  int showCommand = SW_SHOWNORMAL;
  // Set by Create when the text did not fit into the editor.
  bool textNotLoaded = false;
};

// Registers the window classes, creates and shows the window with the text. False: nothing
// is shown; info.textNotLoaded tells whether loading the text was the cause.
bool Create(StartInfo& info);

// Runs the message loop until WM_QUIT; returns its code (1, posted when the window is
// destroyed), or 1 when GetMessage fails.
int RunMessageLoop();

// Destroys the main window if it still exists, without posting WM_QUIT.
void Destroy();

// How the window ended, read by the document session after the loop.
bool WasLocked();
bool SessionEnded();
bool CleanupNeeded();

// The single-instance file mapping and its 8-byte slot, where Create writes the window
// handle once the text is loaded. Release unmaps the view and closes the mapping.
void SetInstanceSlot(HANDLE mapping, void* slot);
void ReleaseInstanceSlot();

// Runs a menu or accelerator command. `physical`: the command came from the person at the
// keyboard or mouse; commands that copy or reveal text do nothing else without it.
void Command(int id, bool physical);

}  // namespace mainwnd

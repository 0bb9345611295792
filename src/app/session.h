// The document session of the editor run mode: one process per document file, the document
// read and unlocked at start, the main window's loop, and what follows its end (the clean-up
// of the previous executable, the restart after a lock).
#pragma once

#include <string>

namespace app {

enum class StartResult {
  Run = 0,       // the window is open: run the message loop
  Stop = 1,      // a message was shown or the person cancelled
  NoWindow = 2,  // the main window could not be created
  Internal = 3,  // the window was created but the text did not fit into its editor
};

// "Local\Tessary-" and the SHA-256 of the document's canonical, upper-cased path.
std::wstring InstanceName(const std::wstring& documentPath);

// Claims the document for this process. False: another process has it and was brought to
// the front (or is still starting).
bool ClaimInstance(const std::wstring& documentPath);

// Reads the document of the running executable, unlocks it and creates the main window.
StartResult OpenAtStart(const std::wstring& documentPath, int showCommand);

// Starts the saved executable at `documentPath` with "--cleanup". True when it started.
bool SpawnCleanup(const std::wstring& documentPath);

// Starts the program again in editor mode, from the document path, or from wherever the
// running image is now when the document is gone.
void Relaunch(const std::wstring& documentPath);

}  // namespace app

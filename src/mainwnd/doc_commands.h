// The document commands of the main window: saving into the executable (also as the first
// step of locking and of a Windows shutdown), the encrypted copy and the unencrypted export,
// importing another locked document, setting or changing the password, the save-changes
// prompt on exit and inserting a random password. All run on the user-interface thread.
#pragma once

#include <string>

#include "crypto/key.h"
#include "pwd/keyflow.h"

namespace mainwnd {

enum class SaveMode { Save, Lock, Shutdown };

// Saves text and settings into the document's own executable. `newKey` (optional) replaces
// the document key when the save succeeds; `quiet` leaves out the "Saved" notice. False when
// nothing was saved (a save already busy, cancelled, or failed: the message has been shown,
// except in shutdown mode).
bool Save(SaveMode mode, cryptolayer::Key* newKey, bool quiet);

// Save a copy (false) and Export (true): a file dialog, then an encrypted copy or, for a
// name ending in ".txt", the unencrypted text. With `encryptedOnly` (the Save a copy a failed
// save offered) every name gets an encrypted copy: the person asked to keep the document
// somewhere else, not to take its text out.
void SaveCopyOrExport(bool exportText, bool encryptedOnly = false);

// Import (command 40104): the open dialog, then ImportFrom with the chosen file.
void ImportCommand();

// Inserts the text of another locked document at the cursor after its password.
void ImportFrom(const std::wstring& path);

// Set password / Change password.
void ChangePassword();

// The save-changes prompt of WM_CLOSE: true when the window may close.
bool ConfirmClose();

// Inserts a random password (false) or passphrase (true) at the editor's cursor.
void InsertRandom(bool passphrase);

// The way flows started from the main window run: no progress window, the busy text in the
// status bar, abandoned when the main window is gone.
keyflow::Mode SyncMode();

// WM_APP+0x11: the Save a copy that a failed save offered and the person accepted. Posted by
// Save; its handler runs SaveCopyOrExport(false) when the request is still standing, the
// message was posted (not sent), the window is enabled and no save is busy.
inline constexpr UINT kMsgSaveCopy = WM_APP + 0x11;
void OnSaveCopyRequested();

}  // namespace mainwnd

// The key flows: how a typed password becomes a key. Each flow runs its password dialog on
// the secure desktop, derives the key away from the user interface thread, turns every
// failure into a message and wipes every secret it touched, on every path.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <cryptopp/secblock.h>

#include "crypto/document.h"
#include "crypto/key.h"
#include "crypto/result.h"
#include "pwd/new_password_dialog.h"
#include "pwd/unlock_dialog.h"

namespace keyflow {

// How a flow presents itself; built by the caller.
struct Mode {
  HWND owner = nullptr;            // owner of the dialogs and message boxes
  bool useProgressWindow = false;  // derive behind the progress window; else with the wait cursor
  std::wstring progressTitle;
  std::wstring progressText;
  std::function<void(bool)> onBusy;  // told true before and false after a derivation without the window
  std::function<bool()> cancelled;   // true: the flow stops silently at its next check
};

// Opens a locked document: asks until the password fits or the person cancels.
bool Unlock(const Mode& mode, pwd::UnlockPurpose purpose, const std::wstring& name,
            std::span<const std::uint8_t> bytes, cryptolayer::Key& key, cryptolayer::Document& document);

// The key for a new password, with a new salt. `errorShown` (optional) tells that a message
// was shown.
bool NewKey(const Mode& mode, pwd::NewPurpose purpose, const std::wstring& name, bool deviceDefault,
            bool hideClipboardNote, cryptolayer::Key& key, bool* errorShown = nullptr);

// Checks the current password before it may be changed. `stillProtected` (optional) must
// stay true for the flow to go on.
bool VerifyCurrent(const Mode& mode, const std::wstring& name, const cryptolayer::Key& current,
                   const bool* stillProtected = nullptr);

// The dialogs on the secure desktop, with "hlaska.vnitrni_chyba" when one cannot be created.
bool RunUnlockDialog(HWND owner, const pwd::UnlockArgs& args, CryptoPP::SecBlock<wchar_t>& password);
bool RunNewDialog(HWND owner, const pwd::NewArgs& args, pwd::NewResult& result);

// The message for a failed derivation or decryption.
std::wstring ErrorText(cryptolayer::Result result, std::uint32_t memoryKiB, bool device);

// The hardware key's answer to a challenge: filled by the hardware-key prompt. False when the
// person cancelled or the device failed (the prompt has then said so itself). Until a prompt
// is installed, documents that need the hardware key cannot be opened and no new key can
// require it.
using ResponsePrompt = bool (*)(HWND owner, const CryptoPP::SecByteBlock& challenge, CryptoPP::SecByteBlock& response);
void SetResponsePrompt(ResponsePrompt prompt);
// A prompt is installed: the new-password dialog offers the hardware key.
bool HardwareKeyAvailable();

}  // namespace keyflow

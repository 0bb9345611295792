// The new-password dialog: the password of a document being locked for the first time,
// saved as a copy, converted from text files, or given a new password. Offers a generated
// passphrase that it can put on the guarded clipboard, a live check of both boxes and the
// strength of the key derivation.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include <cryptopp/secblock.h>

namespace pwd {

enum class NewPurpose : int { First = 0, Copy = 1, Convert = 2, Change = 3 };

struct NewArgs {
  NewPurpose purpose = NewPurpose::First;
  std::wstring name;               // document name (First, Change) or the copy's file name (Copy)
  bool deviceDefault = false;      // the hardware-key box starts ticked
  bool hideClipboardNote = false;  // no "cleared in 30 seconds" note after copying (conversion)
  HWND owner = nullptr;            // used only off the secure desktop
};

struct NewResult {
  CryptoPP::SecBlock<wchar_t> password;
  std::uint32_t memoryKiB = 1048576;
  std::uint32_t passes = 3;
  std::uint32_t lanes = 4;
  bool device = false;  // the hardware-key box was ticked
};

// Shows the dialog on the calling thread. True only when it ended through OK with a valid
// password (then in `result`); the generated passphrase is wiped however it ends.
// `notCreated` tells that the dialog itself could not be created.
bool ShowNewPasswordDialog(const NewArgs& args, NewResult& result, bool& notCreated);

// The dialog on a secure desktop, or on the regular desktop when that cannot be shown;
// records which one it was for the status bar. `ran` is false when it could not run at all
// (the owner window is gone).
bool AskForNewPassword(const NewArgs& args, NewResult& result, bool& notCreated, bool* ran = nullptr);

}  // namespace pwd

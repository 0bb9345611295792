// The unlock dialog: asks for the password of an existing locked document. It never judges
// the password; the key flow derives the key from it afterwards.
#pragma once

#include <windows.h>

#include <string>

#include <cryptopp/secblock.h>

namespace pwd {

enum class UnlockPurpose : int { Start = 0, Import = 1, Current = 2 };

struct UnlockArgs {
  UnlockPurpose purpose = UnlockPurpose::Start;
  std::wstring name;     // display name (Start, Current) or the imported file's name (Import)
  bool device = false;   // the document also needs the hardware key
  HWND owner = nullptr;  // used only off the secure desktop
};

// Shows the dialog on the calling thread. True only when the person pressed the OK button;
// the typed password is then in `password`. `notCreated` tells that the dialog itself could
// not be created.
bool ShowUnlockDialog(const UnlockArgs& args, CryptoPP::SecBlock<wchar_t>& password, bool& notCreated);

// The unlock dialog on a secure desktop, or on the regular desktop when that cannot be shown;
// records which one it was for the status bar (guard::SetRegularDesktopUsed).
bool AskForUnlockPassword(const UnlockArgs& args, CryptoPP::SecBlock<wchar_t>& password, bool& notCreated);

}  // namespace pwd

// The protected password edit of the password dialogs and reading a password out of it.
#pragma once

#include <windows.h>

#include <cryptopp/secblock.h>

namespace pwd {

// Posted to the dialog by a protected edit: a key went down or up in it (wParam: the edit's id).
constexpr UINT kMsgPasswordKey = WM_APP + 0x40;
// Posted to the dialog when a protected edit saw WM_INPUTLANGCHANGE.
constexpr UINT kMsgInputLanguage = WM_APP + 0x41;

constexpr int kMaxPasswordLength = 1024;

// Subclasses the edit: foreign reads get nothing, copying out and foreign changes of the
// password character are refused, and its text changes only by the person's keys (or the
// dialog's own calls); with `personOnly` keys another program injects are refused as well.
// Gives it its full-size text buffer at once, so typing never moves the password to a new
// block and leaves the old one behind. False when the edit could not be subclassed: it is
// then unprotected, and nothing may show its text in clear.
bool ProtectPasswordEdit(HWND edit, bool personOnly = false);

// Reads the edit's text into `password` (exactly its length); with `clear` the edit's text
// is overwritten and emptied. The temporary buffer is wiped. Throws std::bad_alloc.
void ReadPassword(HWND edit, CryptoPP::SecBlock<wchar_t>& password, bool clear);

// Overwrites the edit's text in place and empties it, with its undo buffer.
void WipePasswordEdit(HWND edit);

// EM_SETPASSWORDCHAR as the dialog's own call (0: the password in clear).
void SetPasswordChar(HWND edit, wchar_t character);

}  // namespace pwd

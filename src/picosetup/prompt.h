// The hardware key's answer for the key flows: shows the waiting dialog until a prepared board
// has answered the challenge, and reports why there is no answer otherwise.
#pragma once

#include <windows.h>

#include <cryptopp/secblock.h>

namespace picosetup {

// Asks the connected board (after a press of its button) for its response to the 32-byte
// challenge. True only with a 32-byte response in `response`. Otherwise the reason has been
// shown to the user (owned by `owner`), except after Cancel, which shows nothing. Runs on the
// regular desktop, on the calling (user-interface) thread.
bool PromptForResponse(HWND owner, const CryptoPP::SecByteBlock& challenge, CryptoPP::SecByteBlock& response);

}  // namespace picosetup

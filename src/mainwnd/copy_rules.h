// What Save a copy and Export write, decided by the chosen name alone. Pure: no windows.h.
#pragma once

#include <string_view>

#include "mainwnd/wiped_text.h"

namespace mainwnd {

// A file name ending in ".txt", letters in any case, gets the text unencrypted; any other
// name an encrypted copy, whichever command chose it.
bool ExportsUnencrypted(std::basic_string_view<TextChar> path);

}  // namespace mainwnd

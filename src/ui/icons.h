// Icons at an exact pixel size, scaled down from the largest image of the resource.
#pragma once

#include <windows.h>

namespace dlg {

// The icon `name` of `module` (null: a system icon such as IDI_HAND) at size × size pixels.
// The caller destroys it. Null when it cannot be loaded.
HICON LoadIconAtSize(HINSTANCE module, const wchar_t* name, int size);

}  // namespace dlg

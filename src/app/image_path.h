// The running image as the system reports it now. After the first save of a process this
// is the moved-aside backup, whose program is the same as the document's.
#pragma once

#include <string>

namespace app {

std::wstring ImagePath();

}  // namespace app

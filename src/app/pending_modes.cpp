// Run modes whose windows are not built yet. Each returns at once with its success code;
// conversion replaces this as it lands.
#include "app/app.h"

namespace app {

int RunConvert(int, wchar_t**, const std::wstring&) { return 0; }

}  // namespace app

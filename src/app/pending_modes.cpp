// Run modes whose windows are not built yet. Each returns at once with its success code;
// conversion and the secure-desktop guard replace these as they land.
#include "app/app.h"

namespace app {

int RunConvert(int, wchar_t**, const std::wstring&) { return 0; }

}  // namespace app

namespace securedesk {
int GuardMain(int, wchar_t**) { return 0; }
}  // namespace securedesk

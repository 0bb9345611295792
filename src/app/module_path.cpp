#include <windows.h>

#include "app/module_path.h"

namespace app {

std::wstring ModulePath() {
  return ReadGrowingPath([](wchar_t* buffer, std::uint32_t size) -> std::uint32_t {
    return ::GetModuleFileNameW(nullptr, buffer, size);
  });
}

}  // namespace app

#include <windows.h>

#include <vector>

#include "app/image_path.h"
#include "app/module_path.h"

namespace app {

std::wstring ImagePath() {
  constexpr DWORD kSize = 32768;
  std::vector<wchar_t> buffer(kSize);
  DWORD length = kSize;
  if (::QueryFullProcessImageNameW(::GetCurrentProcess(), 0, buffer.data(), &length) && length > 0 && length < kSize) {
    return std::wstring(buffer.data(), length);
  }
  return ModulePath();
}

}  // namespace app

// Pure part of the module path lookup (no windows.h), shared with the native tests.
#include "app/module_path.h"

#include <vector>

namespace app {

std::wstring ReadGrowingPath(const std::function<std::uint32_t(wchar_t*, std::uint32_t)>& query) {
  constexpr std::uint32_t kFirst = 260;
  constexpr std::uint32_t kLargest = 32768;  // the longest path Windows can name
  std::vector<wchar_t> buffer;
  for (std::uint32_t size = kFirst;; size *= 2) {
    buffer.assign(size, L'\0');
    const std::uint32_t length = query(buffer.data(), size);
    if (length == 0) return {};
    if (length < size) return std::wstring(buffer.data(), length);
    if (size >= kLargest) return {};
  }
}

}  // namespace app

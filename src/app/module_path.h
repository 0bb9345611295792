// The path of the running executable as it was started.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace app {

// Asks `query` (a GetModuleFileNameW-like function: fills the buffer, returns the length
// written, the buffer size when the path was cut off, 0 on failure) with a growing buffer:
// 260 characters, doubled up to 33280. Empty when the call fails or the path does not fit.
std::wstring ReadGrowingPath(const std::function<std::uint32_t(wchar_t*, std::uint32_t)>& query);

// Full path of this executable, or empty.
std::wstring ModulePath();

}  // namespace app

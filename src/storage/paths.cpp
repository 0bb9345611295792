#include <windows.h>

#include <new>
#include <vector>

#include "base/unique_handle.h"
#include "storage/paths.h"

namespace storage {

std::wstring FullPath(const std::wstring& path) noexcept {
  try {
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    return std::wstring(buffer.data(), length);
  } catch (...) {
    return std::wstring();
  }
}

std::wstring FinalPath(const std::wstring& path) noexcept {
  try {
    base::UniqueFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file) {
      constexpr DWORD kSize = 32768;
      std::vector<wchar_t> buffer(kSize);
      const DWORD length = ::GetFinalPathNameByHandleW(file.get(), buffer.data(), kSize, 0);
      if (length != 0 && length < kSize) return std::wstring(buffer.data(), length);
    }
  } catch (...) {
    return std::wstring();
  }
  return FullPath(path);
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
  const auto open = [](const std::wstring& path) {
    return base::UniqueFile(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  };
  const base::UniqueFile first = open(a);
  const base::UniqueFile second = open(b);
  BY_HANDLE_FILE_INFORMATION one, two;
  if (first && second && ::GetFileInformationByHandle(first.get(), &one) &&
      ::GetFileInformationByHandle(second.get(), &two)) {
    return one.dwVolumeSerialNumber == two.dwVolumeSerialNumber && one.nFileIndexHigh == two.nFileIndexHigh &&
           one.nFileIndexLow == two.nFileIndexLow;
  }
  const std::wstring fullA = FullPath(a);
  const std::wstring fullB = FullPath(b);
  return ::CompareStringOrdinal(fullA.c_str(), static_cast<int>(fullA.size()), fullB.c_str(),
                                static_cast<int>(fullB.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace storage

/*
 * Windows path helpers that ask the system for a full path, a canonical path or a file's identity.
 * FinalPath falls back to FullPath, and FullPath falls back to the path as given. None of them
 * throws.
 */
#include <windows.h>

#include <new>
#include <vector>

#include "base/unique_handle.h"
#include "storage/paths.h"

namespace storage {

std::wstring FullPath(const std::wstring& path) noexcept {
  try {
    // Asked with size 0, the call returns the size needed including the terminator; the second
    // call returns the length without it. E.g. needed 12, length 11. A length of at least `needed`
    // means the answer grew between the calls.
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    return std::wstring(buffer.data(), length);
  } catch (...) {
    // Reached only when the buffer or the string cannot be allocated.
    return std::wstring();
  }
}

std::wstring FinalPath(const std::wstring& path) noexcept {
  try {
    // Backup semantics lets folders open too, and sharing everything keeps this open from blocking
    // others.
    base::UniqueFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file) {
      // 32768 wide characters holds the longest extended-length path.
      constexpr DWORD kSize = 32768;
      std::vector<wchar_t> buffer(kSize);
      const DWORD length = ::GetFinalPathNameByHandleW(file.get(), buffer.data(), kSize, 0);
      if (length != 0 && length < kSize) return std::wstring(buffer.data(), length);
    }
  } catch (...) {
    return std::wstring();
  }
  // Used when the file cannot be opened or its final name does not fit.
  return FullPath(path);
}

bool FileIdOf(const wchar_t* path, FileId& id) noexcept {
  // GetFileInformationByHandle needs the right to read attributes.
  base::UniqueFile file(::CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file || !::GetFileInformationByHandle(file.get(), &info)) return false;
  id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

}  // namespace storage

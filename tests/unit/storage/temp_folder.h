// Files for the storage tests: a folder of one test's own under %TEMP% (its files are deleted
// and it is removed when the test ends) and a large file made in an instant.
#pragma once

#include <windows.h>

#include <string>

#include "base/unique_handle.h"

namespace storagetest {

class TempFolder {
 public:
  explicit TempFolder(const std::wstring& prefix) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + prefix + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(dir_.c_str(), nullptr);
  }
  ~TempFolder() {
    WIN32_FIND_DATAW found;
    base::UniqueFind find(::FindFirstFileW((dir_ + L"\\*").c_str(), &found));
    if (find) {
      do {
        ::DeleteFileW((dir_ + L"\\" + found.cFileName).c_str());
      } while (::FindNextFileW(find.get(), &found));
    }
    ::RemoveDirectoryW(dir_.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::wstring& dir() const { return dir_; }
  std::wstring Path(const std::wstring& name) const { return dir_ + L"\\" + name; }

 private:
  std::wstring dir_;
};

// A file of `size` bytes that takes no room on disk (a file too large to read, say).
inline bool MakeSparseFile(const std::wstring& path, unsigned long long size) {
  base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file) return false;
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  return ::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get());
}

}  // namespace storagetest

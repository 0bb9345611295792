#include <windows.h>

#include <algorithm>

#include "base/unique_handle.h"
#include "storage/text_file.h"

namespace storage {

SaveResult WriteTextFile(const std::wstring& path, const std::uint8_t* bytes, std::size_t size) noexcept {
  constexpr std::size_t kLimit = std::size_t{1} << 31;
  if (size >= kLimit) return SaveFailure(SaveStatus::TooLarge, ERROR_FILE_TOO_LARGE, 0);
  base::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    return SaveFailure(SaveStatus::Failed, error != 0 ? error : ERROR_WRITE_FAULT, 0);
  }
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes + done, chunk, &written, nullptr) || written == 0) {
      const DWORD error = ::GetLastError();
      return SaveFailure(SaveStatus::Failed, error != 0 ? error : ERROR_WRITE_FAULT, 0);
    }
    done += written;
  }
  if (!::FlushFileBuffers(file.get())) {
    const DWORD error = ::GetLastError();
    return SaveFailure(SaveStatus::Failed, error != 0 ? error : ERROR_WRITE_FAULT, 0);
  }
  return SaveResult{};
}

}  // namespace storage

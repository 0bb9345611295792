// The export's text file and the file-identity check (declared in storage/text_file.h).
#include <windows.h>

#include <algorithm>

#include "base/unique_handle.h"
#include "storage/paths.h"
#include "storage/text_file.h"

namespace storage {
namespace {

// A zero error becomes ERROR_WRITE_FAULT, so every failed result carries a code; step stays 0.
SaveResult Failure(SaveStatus status, DWORD error) {
  return SaveFailure(status, error != 0 ? error : ERROR_WRITE_FAULT, 0);
}

}  // namespace

SaveResult WriteTextFile(const std::wstring& path, std::span<const std::uint8_t> bytes) noexcept {
  // Checked before CreateFileW with CREATE_ALWAYS, so a refused size leaves an existing file as it
  // was.
  if (bytes.size() >= kMaxTextFileWrite) return Failure(SaveStatus::TooLarge, ERROR_FILE_TOO_LARGE);
  base::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return Failure(SaveStatus::Failed, ::GetLastError());
  DWORD error = 0;
  std::size_t done = 0;
  while (done < bytes.size() && error == 0) {
    // Chunks of at most 1 GiB fit WriteFile's DWORD count. A write of zero bytes stops the loop
    // with ERROR_WRITE_FAULT so it cannot spin.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 0x40000000));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr)) {
      error = ::GetLastError();
      if (error == 0) error = ERROR_WRITE_FAULT;
    } else if (written == 0) {
      error = ERROR_WRITE_FAULT;
    }
    done += written;
  }
  if (error == 0 && !::FlushFileBuffers(file.get())) error = ::GetLastError();
  if (error == 0) return SaveResult{};
  // Half a file would pass for the whole text: remove it.
  file.reset();
  ::DeleteFileW(path.c_str());
  return Failure(SaveStatus::Failed, error);
}

bool SameFile(const std::wstring& a, const std::wstring& b) noexcept {
  // FILE_READ_ATTRIBUTES with every share mode opens files that others hold open, and backup
  // semantics lets directories open as well.
  const auto open = [](const std::wstring& path) {
    return base::UniqueFile(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  };
  const base::UniqueFile first = open(a);
  const base::UniqueFile second = open(b);
  BY_HANDLE_FILE_INFORMATION one{}, two{};
  if (first && second && ::GetFileInformationByHandle(first.get(), &one) &&
      ::GetFileInformationByHandle(second.get(), &two)) {
    // The volume serial number and the 64-bit file index together identify one file, whatever path
    // reaches it.
    return one.dwVolumeSerialNumber == two.dwVolumeSerialNumber && one.nFileIndexHigh == two.nFileIndexHigh &&
           one.nFileIndexLow == two.nFileIndexLow;
  }
  // Fallback when either path cannot be opened or queried.
  try {
    const std::wstring fullA = FullPath(a);
    const std::wstring fullB = FullPath(b);
    return ::CompareStringOrdinal(fullA.c_str(), static_cast<int>(fullA.size()), fullB.c_str(),
                                  static_cast<int>(fullB.size()), TRUE) == CSTR_EQUAL;
  } catch (...) {
    return false;
  }
}

}  // namespace storage

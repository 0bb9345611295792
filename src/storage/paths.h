// File names and paths of documents.
#pragma once

#include <cstdint>
#include <string>

namespace storage {

// The last component of a path (after the last '\' or '/'), e.g. "notes.exe".
std::wstring FileName(const std::wstring& path);
// The file name up to its last dot: "notes.exe" -> "notes", "a.b.exe" -> "a.b", "README" -> "README".
std::wstring DisplayName(const std::wstring& path);

#ifdef _WIN32
// GetFullPathNameW, or the path unchanged when that fails. Never throws: empty when even
// the memory for the result cannot be had.
std::wstring FullPath(const std::wstring& path) noexcept;
// The canonical path of an existing file (GetFinalPathNameByHandleW), else FullPath. Never
// throws: empty when the memory for the result cannot be had.
std::wstring FinalPath(const std::wstring& path) noexcept;

// Identity of a file: volume and file index, the same whatever path names it.
struct FileId {
  std::uint32_t volume = 0, high = 0, low = 0;
  bool operator==(const FileId&) const = default;
};
// The identity of an existing file or folder; false when it cannot be opened or asked.
bool FileIdOf(const wchar_t* path, FileId& id) noexcept;
#endif

}  // namespace storage

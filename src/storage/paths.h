// File names and paths of documents.
#pragma once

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
#endif

}  // namespace storage

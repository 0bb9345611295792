// File-name extensions as the shell finds them: which dropped or given files are text files
// and which executable a text file becomes.
#pragma once

#include <string>

namespace storage {

// From the last dot of the last path component onward ("" when there is none, or when a
// blank follows the dot).
std::wstring Extension(const std::wstring& path);
// The path with that extension replaced by `extension` (appended when there is none).
std::wstring ReplaceExtension(const std::wstring& path, const std::wstring& extension);
// Whether the extension equals `extension`, ignoring ASCII case (".TXT" is ".txt").
bool HasExtension(const std::wstring& path, const wchar_t* extension);

}  // namespace storage

/*
 * String-only helpers on paths, with both '\' and '/' as separators. Extension, ReplaceExtension
 * and HasExtension all rest on ExtensionStart, which finds where the extension begins.
 */
#include "storage/paths.h"
#include "storage/extension.h"

namespace storage {

std::wstring FileName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring DisplayName(const std::wstring& path) {
  std::wstring name = FileName(path);
  const std::size_t dot = name.rfind(L'.');
  // A name starting with a dot loses everything: ".profile" becomes "".
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

namespace {

// Keeps the last dot, but forgets it at a separator or blank. "notes.txt" gives 5; "a.b\c" and "x.
// y" give the size, so the extension is empty.
std::size_t ExtensionStart(const std::wstring& path) {
  std::size_t dot = std::wstring::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if (c == L'\\' || c == L'/' || c == L' ') {
      dot = std::wstring::npos;
    } else if (c == L'.') {
      dot = i;
    }
  }
  return dot == std::wstring::npos ? path.size() : dot;
}

// Only ASCII letters are folded; all other characters compare as they are.
wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

std::wstring Extension(const std::wstring& path) { return path.substr(ExtensionStart(path)); }

std::wstring ReplaceExtension(const std::wstring& path, const std::wstring& extension) {
  return path.substr(0, ExtensionStart(path)) + extension;
}

bool HasExtension(const std::wstring& path, const wchar_t* extension) {
  const std::wstring found = Extension(path);
  std::size_t i = 0;
  for (; i < found.size(); ++i) {
    // A `found` longer than `extension` fails at the terminator here; a shorter one fails below.
    if (extension[i] == L'\0' || AsciiLower(found[i]) != AsciiLower(extension[i])) return false;
  }
  return extension[i] == L'\0';
}

}  // namespace storage

// The Win32 pieces of the registry: the catalog resources of the running executable, the user's
// preferred UI languages, and the font-family lookup behind i18n::UiFontFace.
#include <windows.h>

#include <algorithm>

#include "i18n/i18n.h"
#include "ids.h"

namespace i18n {
namespace {

// Every id in the catalog range is probed, and ids with no RCDATA resource or one that fails to
// load are skipped, so gaps in the range are allowed. The spans point into module resource memory,
// which stays valid while the executable is loaded.
std::vector<ResourceSpan> CatalogResources() {
  std::vector<ResourceSpan> spans;
  for (int id = IDR_CATALOG_FIRST; id <= IDR_CATALOG_LAST; ++id) {
    HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (info == nullptr) continue;
    HGLOBAL handle = LoadResource(nullptr, info);
    if (handle == nullptr) continue;
    const void* data = LockResource(handle);
    const DWORD size = SizeofResource(nullptr, info);
    // An empty resource is kept even without a data pointer, and later parsing then sees size 0.
    if (data == nullptr && size != 0) continue;
    spans.push_back(ResourceSpan{id, data, size});
  }
  return spans;
}

// param carries the address of the caller's String, and returning 0 ends enumeration after the
// first family.
int CALLBACK FirstFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
  *reinterpret_cast<String*>(param) = font->lfFaceName;
  return 0;  // stop at the first family found
}

String FindFontFamily(const String& face) {
  String found;
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return found;
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  // lstrcpynW copies at most LF_FACESIZE units including the terminator, cutting a longer face
  // name.
  lstrcpynW(query.lfFaceName, face.c_str(), LF_FACESIZE);
  // found stays empty when no installed family matches the face name.
  EnumFontFamiliesExW(dc, &query, FirstFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

}  // namespace

std::vector<std::string> PreferredUiLanguages() {
  std::vector<std::string> tags;
  ULONG count = 0, chars = 0;
  // The first call passes a null buffer and only asks for the required length in characters.
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &chars) && chars > 0) {
    std::wstring buffer(chars, L'\0');
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &chars)) {
      buffer.resize(std::min<std::size_t>(chars, buffer.size()));
      for (std::size_t start = 0; start < buffer.size();) {
        // The buffer holds NUL-terminated names ended by an extra NUL. The loop stops at that
        // empty name or at the buffer's end.
        const std::size_t end = std::min(buffer.find(L'\0', start), buffer.size());
        if (end == start) break;  // the empty string that ends the list
        tags.push_back(ToUtf8(std::wstring_view(buffer).substr(start, end - start)));
        start = end + 1;
      }
    }
  }
  // When the list is unavailable or empty, the fallback is the single locale name of the user
  // default UI language.
  if (tags.empty()) {
    wchar_t name[85] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, 85, 0) > 0)
      tags.push_back(ToUtf8(name));
  }
  return tags;
}

void Init() {
  // Once a current language exists, repeated calls keep it and rebuild nothing.
  if (CurrentIndex() >= 0) return;
  InitWith(CatalogResources(), PreferredUiLanguages());
}

String UiFontFace() { return UiFontFaceWith(FindFontFamily); }

}  // namespace i18n

// verinfo FILE
// Reads FILE's version resource the way Explorer's Details page does (GetFileVersionInfoW,
// VerQueryValueW) and prints one line of JSON:
// {"file_version":"4.1.0.0","product_version":"4.1.0.0","FileVersion":"4.1.0","ProductVersion":"4.1.0"}
// The two string values are taken from the first language the resource lists.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "json_out.h"

namespace {

std::string Quad(DWORD high, DWORD low) {
  return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
         "." + std::to_string(LOWORD(low));
}

// Returns JSON ready to print: a quoted string, or the bare word null when the value is missing,
// which is why the final format string leaves FileVersion and ProductVersion unquoted.
std::string StringValue(std::vector<BYTE>& block, const wchar_t* prefix, const wchar_t* name) {
  const std::wstring path = std::wstring(prefix) + name;
  wchar_t* text = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) || !text) {
    return "null";
  }
  // The length counts the terminating zero when there is one.
  std::wstring value(text, length);
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return testtools::JsonString(value);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: verinfo FILE\n");
    return 2;
  }
  DWORD ignored = 0;
  // A size of zero means there is no version resource or the file could not be read; GetLastError
  // tells which.
  const DWORD size = ::GetFileVersionInfoSizeW(argv[1], &ignored);
  if (size == 0) {
    std::fprintf(stderr, "verinfo: no version resource (error %lu)\n", ::GetLastError());
    return 1;
  }
  // VerQueryValueW hands back pointers into this block, so it must outlive every use of fixed,
  // translations and the string values.
  std::vector<BYTE> block(size);
  if (!::GetFileVersionInfoW(argv[1], 0, size, block.data())) {
    std::fprintf(stderr, "verinfo: cannot read the version resource (error %lu)\n", ::GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  // "\\" addresses the root block, VS_FIXEDFILEINFO; the length and signature checks keep a short
  // or malformed block from being read as one.
  if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) || !fixed ||
      fixedLength < sizeof *fixed || fixed->dwSignature != VS_FFI_SIGNATURE) {
    std::fprintf(stderr, "verinfo: the version resource has no valid fixed part\n");
    return 1;
  }
  struct Translation {
    WORD language, codePage;
  };
  Translation* translations = nullptr;
  UINT translationsLength = 0;
  // The Translation value is an array of language and code page pairs; requiring at least one pair
  // makes translations[0] readable.
  if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &translationsLength) ||
      translationsLength < sizeof(Translation)) {
    std::fprintf(stderr, "verinfo: the version resource lists no language\n");
    return 1;
  }
  wchar_t prefix[64];
  // Builds the string table's key as eight hex digits, language then code page; e.g. language
  // 0x0409 and code page 0x04b0 give \StringFileInfo\040904b0\.
  std::swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].codePage);
  std::printf("{\"file_version\":\"%s\",\"product_version\":\"%s\",\"FileVersion\":%s,\"ProductVersion\":%s}\n",
              Quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str(),
              Quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str(),
              StringValue(block, prefix, L"FileVersion").c_str(), StringValue(block, prefix, L"ProductVersion").c_str());
  return 0;
}

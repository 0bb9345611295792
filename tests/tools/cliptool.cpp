// cliptool copy TEXT | cliptool hold SECONDS | cliptool read
// Another program using the clipboard: copies its own text, holds the clipboard open (printing
// "held" once it has it), or reads what is there as one line of JSON:
// {"text": "...", "formats": ["CanIncludeInClipboardHistory", ...], "zero_formats": [...], "sequence": N}
// where zero_formats lists the registered formats whose data is the DWORD 0.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "json_out.h"

namespace {

// Makes an invisible message-only window (parent HWND_MESSAGE, zero size) to serve as the
// clipboard owner that OpenClipboard needs.
HWND MakeWindow() {
  return ::CreateWindowExW(0, L"STATIC", L"cliptool", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// Retries OpenClipboard up to 50 times with 20 ms sleeps, about one second in all, because another
// program may be holding the clipboard; after that it gives up and the caller exits with 1.
bool Open(HWND window) {
  for (int i = 0; i < 50; ++i) {
    if (::OpenClipboard(window)) return true;
    ::Sleep(20);
  }
  return false;
}

int Copy(const wchar_t* text) {
  HWND window = MakeWindow();
  if (!Open(window)) return 1;
  ::EmptyClipboard();
  // Byte size includes the terminating null: "hi" gives (2 + 1) * 2 = 6 bytes.
  const size_t size = (std::wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(::GlobalLock(memory), text, size);
  ::GlobalUnlock(memory);
  const bool ok = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  ::CloseClipboard();
  // The sequence number is read after CloseClipboard, so a test can compare it with the number a
  // later read reports.
  std::printf("{\"copied\": %s, \"sequence\": %lu}\n", ok ? "true" : "false", ::GetClipboardSequenceNumber());
  return ok ? 0 : 1;
}

int Hold(double seconds) {
  HWND window = MakeWindow();
  if (!Open(window)) return 1;
  // "held" is printed and flushed only once the clipboard is open, so a test waiting for this line
  // knows other programs cannot open it until "released".
  std::printf("held\n");
  std::fflush(stdout);
  ::Sleep(static_cast<DWORD>(seconds * 1000));
  ::CloseClipboard();
  std::printf("released\n");
  return 0;
}

int Read() {
  HWND window = MakeWindow();
  if (!Open(window)) return 1;
  // Stays the JSON literal null when there is no CF_UNICODETEXT data.
  std::string text = "null";
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data));
    size_t length = 0;
    // The scan stops at the first null or at the end of the block, whichever comes first, so text
    // without a terminator is not read past its allocation.
    const size_t units = ::GlobalSize(data) / sizeof(wchar_t);
    while (chars && length < units && chars[length]) ++length;
    text = testtools::JsonString(std::wstring(chars, length));
    ::GlobalUnlock(data);
  }
  std::string formats = "[", zeros = "[";
  for (UINT format = ::EnumClipboardFormats(0); format; format = ::EnumClipboardFormats(format)) {
    wchar_t name[256];
    // Standard formats have no registered name, so this returns 0 for them and they appear in
    // neither list.
    if (::GetClipboardFormatNameW(format, name, 256) <= 0) continue;
    const std::string quoted = testtools::JsonString(name);
    // A size above 1 means something already follows the opening "[", so a separator is needed.
    formats += (formats.size() > 1 ? ", " : "") + quoted;
    if (HANDLE data = ::GetClipboardData(format)) {
      const void* bytes = ::GlobalLock(data);
      // A format counts as zero when its block holds at least four bytes and its first DWORD is 0.
      if (bytes && ::GlobalSize(data) >= sizeof(DWORD) && *static_cast<const DWORD*>(bytes) == 0)
        zeros += (zeros.size() > 1 ? ", " : "") + quoted;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  // The closing brackets of both arrays come from the format string.
  std::printf("{\"text\": %s, \"formats\": %s], \"zero_formats\": %s], \"sequence\": %lu}\n", text.c_str(),
              formats.c_str(), zeros.c_str(), ::GetClipboardSequenceNumber());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (verb == L"copy" && argc > 2) return Copy(argv[2]);
  if (verb == L"hold" && argc > 2) return Hold(std::wcstod(argv[2], nullptr));
  if (verb == L"read") return Read();
  std::fprintf(stderr, "usage: cliptool copy TEXT | cliptool hold SECONDS | cliptool read\n");
  return 2;
}

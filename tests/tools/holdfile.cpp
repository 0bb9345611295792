// holdfile PATH SECONDS [--share-read]
// Opens PATH without delete sharing (and without any sharing unless --share-read), prints
// "held" once the handle is open, keeps it for SECONDS (fractions allowed) and closes it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>

#include "base/unique_handle.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: holdfile PATH SECONDS [--share-read]\n");
    return 2;
  }
  const bool shareRead = argc > 3 && std::wcscmp(argv[3], L"--share-read") == 0;
  base::UniqueFile file(::CreateFileW(argv[1], GENERIC_READ, shareRead ? FILE_SHARE_READ : 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    std::fprintf(stderr, "holdfile: cannot open (error %lu)\n", ::GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  ::Sleep(static_cast<DWORD>(std::wcstod(argv[2], nullptr) * 1000.0));
  std::printf("released\n");
  std::fflush(stdout);
  return 0;
}

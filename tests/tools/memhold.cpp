// memhold FLAGFILE: keeps a random secret of 24 letters in memory, in UTF-16 and in UTF-8,
// until FLAGFILE exists; then overwrites both copies and waits to be killed. Prints
// "holding HEX" (the UTF-16 units in hexadecimal, so the printed form is no copy of the
// secret) and later "wiped". The self-test of the end-to-end memory scanner.
#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  unsigned char random[24];
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return 1;
  auto* wide = static_cast<wchar_t*>(::VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  auto* narrow = static_cast<char*>(::VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  std::string hex;
  for (int i = 0; i < 24; ++i) {
    const char letter = static_cast<char>('a' + random[i] % 26);
    wide[i] = static_cast<wchar_t>(letter);
    narrow[i] = letter;
    char unit[8];
    std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(letter));
    hex += unit;
  }
  ::SecureZeroMemory(random, sizeof random);
  std::printf("holding %s\n", hex.c_str());
  std::fflush(stdout);
  while (::GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) ::Sleep(20);
  ::SecureZeroMemory(wide, 4096);
  ::SecureZeroMemory(narrow, 4096);
  std::printf("wiped\n");
  std::fflush(stdout);
  for (;;) ::Sleep(1000);
}

// The command line of the secure-desktop guard, checked before the guard touches anything.
// Pure: no windows.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace securedesk {

// "Tessary-" and 32 lowercase hexadecimal digits.
constexpr std::size_t kDesktopNameLength = 40;
constexpr std::wstring_view kDesktopNamePrefix = L"Tessary-";

struct GuardArgs {
  std::uintptr_t parent = 0;  // process handle of the program that shows the secure desktop
  std::uintptr_t event = 0;   // set by that program when it switched back itself
  std::wstring secureDesktop;
  std::wstring homeDesktop;
};

// argv[0] is the program name; then exactly "--desktop-guard", the parent and event handles
// (lowercase hexadecimal, no prefix), the secure desktop's name and the home desktop's name
// (1 to 64 characters, no control character, double quote or backslash). Nothing otherwise.
std::optional<GuardArgs> ParseGuardArgs(int argc, const wchar_t* const* argv);

bool IsSecureDesktopName(std::wstring_view name);
bool IsHomeDesktopName(std::wstring_view name);

// The name of a fresh secure desktop from 16 random bytes.
std::wstring DesktopNameFromBytes(const unsigned char (&bytes)[16]);

// Lowercase hexadecimal without prefix or leading zeros, as the guard's command line wants.
std::wstring HandleText(std::uintptr_t value);

}  // namespace securedesk

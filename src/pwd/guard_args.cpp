/*
 * Checks and builds the secure-desktop guard's command line. ParseGuardArgs accepts only the exact
 * shape stated in the header and rejects everything else. HandleText and DesktopNameFromBytes
 * write values that ParseHandle and IsSecureDesktopName accept again.
 */
#include "pwd/guard_args.h"

namespace securedesk {
namespace {

constexpr wchar_t kDigits[] = L"0123456789abcdef";

bool IsLowerHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

// A handle value as the spawning side writes it; zero is never a handle we hand over.
std::optional<std::uintptr_t> ParseHandle(std::wstring_view text) {
  // The length limit keeps the value inside std::uintptr_t. A leading zero is refused, so each
  // handle has one spelling, the one HandleText writes.
  if (text.empty() || text.size() > 2 * sizeof(std::uintptr_t) || text[0] == L'0') return std::nullopt;
  std::uintptr_t value = 0;
  for (wchar_t c : text) {
    if (!IsLowerHexDigit(c)) return std::nullopt;
    // Example: "1a4" gives 1*256 + 10*16 + 4 = 420.
    value = value * 16 + static_cast<std::uintptr_t>(c <= L'9' ? c - L'0' : c - L'a' + 10);
  }
  return value;
}

}  // namespace

bool IsSecureDesktopName(std::wstring_view name) {
  if (name.size() != kDesktopNameLength || name.substr(0, kDesktopNamePrefix.size()) != kDesktopNamePrefix)
    return false;
  for (wchar_t c : name.substr(kDesktopNamePrefix.size()))
    if (!IsLowerHexDigit(c)) return false;
  return true;
}

bool IsHomeDesktopName(std::wstring_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (wchar_t c : name)
    if (c < 0x20 || c == L'"' || c == L'\\') return false;
  return true;
}

std::optional<GuardArgs> ParseGuardArgs(int argc, const wchar_t* const* argv) {
  if (argc != 6 || argv == nullptr) return std::nullopt;
  for (int i = 1; i < argc; ++i)
    if (argv[i] == nullptr) return std::nullopt;
  if (std::wstring_view(argv[1]) != L"--desktop-guard") return std::nullopt;
  const auto parent = ParseHandle(argv[2]);
  const auto event = ParseHandle(argv[3]);
  if (!parent || !event || !IsSecureDesktopName(argv[4]) || !IsHomeDesktopName(argv[5])) return std::nullopt;
  return GuardArgs{*parent, *event, argv[4], argv[5]};
}

// Each byte becomes two lowercase digits, high nibble first. The 16 bytes give the 32 digits that
// IsSecureDesktopName expects after the prefix.
std::wstring DesktopNameFromBytes(const unsigned char (&bytes)[16]) {
  std::wstring name(kDesktopNamePrefix);
  for (unsigned char b : bytes) {
    name += kDigits[b >> 4];
    name += kDigits[b & 15];
  }
  return name;
}

std::wstring HandleText(std::uintptr_t value) {
  if (value == 0) return L"0";
  std::wstring text;
  // Digits are prepended from the lowest nibble upward. Example: 420 yields "4", then "a4", then
  // "1a4".
  for (; value != 0; value >>= 4) text.insert(text.begin(), kDigits[value & 15]);
  return text;
}

}  // namespace securedesk

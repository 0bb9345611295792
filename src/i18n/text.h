// The UTF-16 text type of the localisation core, and UTF-8 conversions. Pure: no windows.h.
//
// String type choice: i18n::Char is wchar_t on Windows, where wchar_t is one UTF-16 code unit,
// so i18n::String is exactly std::wstring there and every result can go straight to a Win32
// call; in the native build (where wchar_t has 32 bits) i18n::Char is char16_t and
// i18n::String is std::u16string. Either way a String holds UTF-16 code units, and the core
// never depends on which of the two it is (no wide or u"" literals in the core).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace i18n {

#ifdef _WIN32
using Char = wchar_t;
#else
using Char = char16_t;
#endif
static_assert(sizeof(Char) == 2, "i18n::Char must be a UTF-16 code unit");

using String = std::basic_string<Char>;
using StringView = std::basic_string_view<Char>;

// Strict UTF-8 to UTF-16 (the rules of the catalog file grammar): lead bytes
// C2..DF, E0..EF, F0..F4 with 1, 2, 3 continuation bytes 80..BF; no overlong forms, no
// surrogates, nothing above 10FFFF. Appends to out; false at the first invalid sequence
// (out then holds what was decoded before it).
bool DecodeUtf8(const unsigned char* bytes, std::size_t size, String& out);
// The same, for text given as a string_view (tests, tags); invalid input gives false.
bool DecodeUtf8(std::string_view utf8, String& out);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(StringView text);

// Each byte of an ASCII string as one code unit (keys shown as their own text).
String FromAscii(std::string_view ascii);

// ASCII case-insensitive equality (language tags).
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace i18n

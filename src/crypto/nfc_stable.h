#pragma once
// Whether a text is surely in normalisation form C already, told without the system's help.
#include <cstddef>
#include <cstdint>

namespace cryptolayer {

// True when every character of the text is one that NFC never changes, whatever surrounds it
// (assigned, combining class 0, not composable with what precedes it): the text is its own
// NFC. False means "ask the system": the text has a combining mark, a character NFC replaces,
// a code point this table does not know, or an unpaired surrogate. `units` are UTF-16 code
// units (wchar_t on Windows); code points above U+FFFF are also accepted as single units, as a
// native build's wchar_t holds them.
bool SurelyNfc(const std::uint32_t* units, std::size_t length) noexcept;
bool SurelyNfc(const wchar_t* units, std::size_t length) noexcept;

// Whether NFC leaves this one code point alone in any context.
bool NfcStableCodePoint(std::uint32_t codePoint) noexcept;

}  // namespace cryptolayer

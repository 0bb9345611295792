#pragma once
// Unicode normalisation form C of passwords, computed here: the system's normalisation works
// in a scratch copy of the text that it frees without wiping (measured under Wine), so a
// password never goes to it. Every working buffer here is a SecBlock, wiped when released.
#include <cryptopp/secblock.h>

#include <cstddef>
#include <cstdint>

namespace cryptolayer {

// NFC of UTF-16 text (wchar_t on Windows; a native build's wider units are taken as code
// points) into `normalized`, in the same units. False, with `normalized` empty, for an unpaired
// surrogate: the caller then uses the text as typed. Throws only std::bad_alloc.
bool NfcOfUtf16(const wchar_t* text, std::size_t length, CryptoPP::SecBlock<wchar_t>& normalized);

// NFC of UTF-8 text into `normalized` (UTF-8). False, with `normalized` empty, for bytes that
// are not UTF-8 (the caller then uses them as typed). Throws only std::bad_alloc.
bool NfcOfUtf8(const std::uint8_t* text, std::size_t length, CryptoPP::SecByteBlock& normalized);

}  // namespace cryptolayer

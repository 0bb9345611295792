// Decoding the bytes of a text file to UTF-8 with CR LF line ends. Pure: no windows.h, so it
// builds natively for the sanitizer tests and the fuzzer; the ANSI code page is the one
// piece the caller supplies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <cryptopp/secblock.h>

namespace storage {

// Error codes of a failed decode (the system's numbers, so they read like any other error).
inline constexpr std::uint32_t kErrorInvalidData = 13;            // ERROR_INVALID_DATA: binary data
inline constexpr std::uint32_t kErrorNoUnicodeTranslation = 1113;  // ERROR_NO_UNICODE_TRANSLATION

enum class TextEncoding { Utf8Bom, Utf16LeBom, Utf8, Ansi };

// Which encoding the bytes are read in: a UTF-8 or UTF-16LE byte-order mark, else UTF-8 when
// every byte sequence is valid, else the ANSI code page. UTF-16 without a byte-order mark and
// UTF-16BE are not recognised (they read as ANSI).
TextEncoding DetectEncoding(const std::uint8_t* bytes, std::size_t size);

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const std::uint8_t* bytes, std::size_t size);

// Decodes bytes of the ANSI code page into UTF-8; false when the system cannot.
using AnsiDecoder =
    std::function<bool(const std::uint8_t* bytes, std::size_t size, CryptoPP::SecByteBlock& utf8)>;

// Decodes a whole text file. Returns 0 with `utf8` holding the text with every CR LF, lone
// CR and lone LF written as CR LF, or an error code: kErrorNoUnicodeTranslation for bytes that
// do not decode (invalid UTF-8 after a UTF-8 mark, a lone surrogate after a UTF-16 mark, a
// file of 4 bytes or more that decodes to nothing), kErrorInvalidData for a NUL character
// (binary data, which the editor could not show whole). Throws std::bad_alloc.
std::uint32_t DecodeTextFile(const std::uint8_t* bytes, std::size_t size, const AnsiDecoder& ansi,
                             CryptoPP::SecByteBlock& utf8);

// Every CR LF, lone CR and lone LF of UTF-8 text as CR LF. Throws std::bad_alloc.
CryptoPP::SecByteBlock ToCrLfLines(const std::uint8_t* text, std::size_t size);

}  // namespace storage

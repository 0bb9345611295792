// Text files: reading one in any of the usual encodings (for conversion into a locked
// document) and writing bytes out as a file (for the unencrypted export).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <cryptopp/secblock.h>

#include "storage/save_result.h"

namespace storage {

// Largest text file read, and largest file written.
inline constexpr std::uint64_t kMaxTextFileRead = 1073741824;   // 1 GiB
inline constexpr std::uint64_t kMaxTextFileWrite = 2147483648;  // 2 GiB: this size and more is refused

// Reads a whole text file (UTF-8 with or without mark, UTF-16LE with mark, else the ANSI code
// page) into UTF-8 with CR LF line ends. `Failed` with the system error, `TooLarge` with 223
// above 1 GiB, `Failed` with 13 for binary data and 1113 for bytes that do not decode. The
// file is only read. Never throws (out of memory is `Failed` with 8).
SaveResult ReadTextFile(const std::wstring& path, CryptoPP::SecByteBlock& utf8) noexcept;

// Creates or replaces the file with exactly these bytes (no byte-order mark added) and
// flushes it. A partly written file is removed again. Never throws.
SaveResult WriteTextFile(const std::wstring& path, std::span<const std::uint8_t> bytes) noexcept;

// Whether two paths name the same file (volume and file index), or, when either cannot be
// opened, the same full path ignoring case.
bool SameFile(const std::wstring& a, const std::wstring& b) noexcept;

}  // namespace storage

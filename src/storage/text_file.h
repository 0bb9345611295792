// Plain text files written for the person: the unencrypted export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/save_result.h"

namespace storage {

// Writes `size` bytes to `path` exactly as given (no byte-order mark, line ends untouched),
// replacing the file, and flushes it. TooLarge (error 223) from 2 GiB on; Failed with the
// system error code otherwise. Never throws.
SaveResult WriteTextFile(const std::wstring& path, const std::uint8_t* bytes, std::size_t size) noexcept;

}  // namespace storage

// The document inside an executable: the "PAYLOAD"/"CONTENT" resource, read from the
// running program's own image or from another file loaded as data.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/save_result.h"

namespace storage {

// Reads the document resource ("PAYLOAD"/"CONTENT", both string identifiers) of a loaded
// module into `bytes` (cleared first). True with the bytes, true with an empty vector when
// the module has no document, false when the resource exists but cannot be read.
bool ReadPayload(HMODULE module, std::vector<std::uint8_t>& bytes);

// Loads `path` as an image resource and data file (none of its code runs) and reads its
// document. Ok, or Failed with the system error code of the load or of the read.
SaveResult ReadPayloadFromFile(const std::wstring& path, std::vector<std::uint8_t>& bytes);

}  // namespace storage

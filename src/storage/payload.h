// The document inside an executable: the "PAYLOAD"/"CONTENT" resource, read from the
// running program's own image or from another file loaded as data.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "storage/payload_kind.h"
#include "storage/save_result.h"

namespace storage {

// Reads the document resource ("PAYLOAD"/"CONTENT", both string identifiers) of a loaded
// module into `bytes` (cleared first). True with the bytes, true with an empty vector when
// the module has no document, false when the resource exists but cannot be read.
bool ReadPayload(HMODULE module, std::vector<std::uint8_t>& bytes) noexcept;

// The same without a copy: where the document lies inside the module's mapping. True with
// size 0 when there is none.
bool FindPayload(HMODULE module, const std::uint8_t*& data, std::size_t& size) noexcept;

// Loads `path` as an image resource and data file (none of its code runs) and reads its
// document. Ok, or Failed with the system error code of the load or of the read.
SaveResult ReadPayloadFromFile(const std::wstring& path, std::vector<std::uint8_t>& bytes) noexcept;

// The running program's own document, classified for the start. A resource table that
// hides the document and the program's own word list or catalogs is damage, not an empty
// document: an empty editor would save over the damaged file and lose what it holds.
PayloadKind ReadStartPayload(HMODULE module, std::vector<std::uint8_t>& bytes) noexcept;

// Whether the module's own resources (the word list, the first catalog) can be found and
// read; false is a sign of a damaged resource table.
bool OwnResourcesFound(HMODULE module) noexcept;

// Whether `path` names the file the running program was started from or runs from now
// (same volume and file index, whatever the path's spelling).
bool IsRunningImageFile(const std::wstring& path) noexcept;

// A file opened to read its resources. Loaded as an image resource and data file; but
// where the loader would hand back a module that is already loaded instead (it matches
// the running program's own path to the running image, even after another file was moved
// there), the file is mapped as plain data, so what is read is always the file itself.
class ResourceFile {
 public:
  // False with the system error code when the file cannot be loaded or mapped. With
  // asImage false it is only mapped as a data file (LOAD_LIBRARY_AS_DATAFILE): nothing is
  // read before it is looked at, which suits a look at the resource table.
  bool Open(const std::wstring& path, DWORD& error, bool asImage = true) noexcept;
  HMODULE module() const { return module_; }

 private:
  struct ViewTraits {
    using Native = void*;
    static Native Invalid() { return nullptr; }
    static void Close(Native view) { ::UnmapViewOfFile(view); }
  };
  bool MapAsData(const std::wstring& path, DWORD& error) noexcept;

  base::UniqueModule loaded_;
  base::UniqueHandle<ViewTraits> view_;
  HMODULE module_ = nullptr;
};

}  // namespace storage

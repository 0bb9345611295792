// Saving a document into a new copy of the program's executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/save_result.h"

namespace storage {

// Copies `source` (the running program) to "<target>.new", replaces the document resource
// in the copy with `document` (a locked document; empty removes the resource), verifies
// it and moves the copy over `target`. With makeBackup the old target is first moved to
// "<target>.bak" (the running executable can be moved, not deleted). The check before the
// move reads the document back and makes sure every other resource of the source is still
// in the copy. Never throws; "<target>.new" is removed on every failure except the one
// where it holds the only newest copy (newLeft).
SaveResult WriteDocument(const std::wstring& source, const std::wstring& target,
                         const std::vector<std::uint8_t>& document, bool makeBackup) noexcept;

// Removes the Authenticode certificate table of an executable in place.
bool StripSignature(const std::wstring& path, std::uint32_t& error) noexcept;
// Deletes the download mark (the ":Zone.Identifier" stream).
void RemoveZoneIdentifier(const std::wstring& path) noexcept;
// MoveFileExW with the bounded retries on access and sharing errors.
bool MoveWithRetry(const std::wstring& from, const std::wstring& to, std::uint32_t flags,
                   std::uint32_t& error) noexcept;
// Deletes "<documentPath>.bak" left by an earlier save; the result does not matter.
void DeleteBackup(const std::wstring& documentPath) noexcept;

// Writes the resource table of the executable at `path` anew with every resource except the
// document. WriteDocument falls back to it where the system accepts the deletion of a single
// resource but keeps it in the file (Wine does). Fails when the system stops listing the
// resources before the end, rather than write an executable without some of them.
bool RewriteResourcesWithoutPayload(const std::wstring& path, std::uint32_t& error) noexcept;

}  // namespace storage

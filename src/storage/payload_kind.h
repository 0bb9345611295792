// What the bytes found in an executable's document resource are, before any password is
// asked for. Pure: no windows.h.
#pragma once

#include <cstdint>
#include <span>

namespace storage {

enum class PayloadKind {
  None,           // no resource, or an empty one: an empty editor without a password
  Locked,         // a document this version can unlock
  OldDeviceKind,  // locked with the older hardware-key scheme, refused
  Damaged,        // the resource could not be read, or the header is not valid
  Foreign,        // does not begin with the magic: not a document of this program.
                  // At start this counts as damage; on import it is a foreign file.
};

// `readOk` is what storage::ReadPayload returned; `bytes` what it read.
PayloadKind ClassifyPayload(bool readOk, std::span<const std::uint8_t> bytes);

// The same for the running program's own document at start. `ownResourcesFound` tells
// whether the program's own resources (word list, catalogs) were found in the same table:
// when they were not, a document that seems absent may only be hidden by damage to the
// table, and is reported as damaged. An empty editor would save over the file, and the
// clean-up after that save would delete the only copy of the ciphertext.
PayloadKind ClassifyOwnPayload(bool readOk, std::span<const std::uint8_t> bytes, bool ownResourcesFound);

}  // namespace storage

// A document as the reader finds it in a file: inside a copy of the program (its document
// resource) or on its own, classified before any password is asked for; and unlocking it
// with the program's own derivation and cipher layers. Pure: builds natively and on Windows.
#pragma once

#include <cryptopp/secblock.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "crypto/document.h"
#include "crypto/header.h"
#include "crypto/result.h"

namespace reader {

enum class FileKind {
  Locked,         // a document this version opens
  OldDeviceKind,  // locked with the older hardware-key scheme, which is refused
  NoDocument,     // a copy of the program that holds no document (or an empty one)
  Damaged,        // a program whose resources, or a document whose header, are damaged
  NotProgram,     // neither a copy of the program nor a document
};

struct Located {
  FileKind kind = FileKind::NotProgram;
  std::span<const std::uint8_t> document;  // the locked bytes (Locked, OldDeviceKind, Damaged)
  bool insideProgram = false;              // from a program's resource, not a bare document
  cryptolayer::Header header;              // Locked and OldDeviceKind
};

// The largest file that can hold a document: every offset and size in a program file is a
// 32-bit number, and a bare document is smaller than the program copy it came from.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;

Located LocateDocument(std::span<const std::uint8_t> file);

// Asks the hardware key for its 32-byte response to the 32-byte challenge. Returns false
// when no response could be had (the caller reports why).
using ResponseSource =
    std::function<bool(const CryptoPP::SecByteBlock& challenge, CryptoPP::SecByteBlock& response)>;

enum class UnlockStatus {
  Opened,
  WrongPasswordOrDamaged,  // a tag did not verify: wrong password, wrong board or altered bytes
  OutOfMemory,             // Argon2 could not get its memory
  DeviceFailed,            // the response source gave up
  Failed,                  // anything else (unusable parameters, library failure)
};

// Derives the key from the UTF-8 password (and, for hardware-key documents, the device's
// response to the document's challenge) and opens both layers. Every intermediate secret
// lives in a SecByteBlock; `document` holds nothing unless Opened.
UnlockStatus Unlock(const Located& located, const CryptoPP::SecByteBlock& passwordUtf8,
                    const ResponseSource& device, cryptolayer::Document& document);

}  // namespace reader

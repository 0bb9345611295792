// The pieces the document commands share: the editor text as UTF-8 and back, the document
// built from the current settings, and the write into an executable with the busy feedback.
#pragma once

#include <cryptopp/secblock.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/document.h"
#include "crypto/key.h"
#include "crypto/result.h"
#include "mainwnd/wiped_text.h"
#include "storage/save_result.h"

namespace mainwnd {

// Texts of this many UTF-16 units or more are never converted (their UTF-8 form could pass
// the 32-bit lengths of the conversion and of the document records).
inline constexpr std::size_t kMaxConvertUnits = 0x20000000;

// UTF-16 to UTF-8 into `utf8` (a block that wipes itself). False for kMaxConvertUnits units or
// more and when a non-empty text yields nothing. Throws std::bad_alloc.
bool ToUtf8(const TextChar* text, std::size_t length, CryptoPP::SecByteBlock& utf8);

// UTF-8 to the editor's form: UTF-16 with every line end as CR LF. Throws std::bad_alloc.
WipedText FromUtf8WithCrLf(const std::uint8_t* utf8, std::size_t size);

// Encrypts the current settings and `utf8` with `key`; `utf8` is wiped afterwards. Ok,
// OutOfMemory or Internal.
cryptolayer::Result EncryptCurrent(const cryptolayer::Key& key, CryptoPP::SecByteBlock& utf8,
                                   std::vector<std::uint8_t>& locked);

// storage::WriteDocument from the running image to `target`, with the wait cursor and the busy
// text "lista.uklada_se" while it runs (both restored on every path).
storage::SaveResult WriteWithFeedback(const std::wstring& target, const std::vector<std::uint8_t>& locked,
                                      bool makeBackup);

}  // namespace mainwnd

// The two cipher layers of a locked document, over raw (unprotected) key material. The
// public Encrypt and Decrypt unprotect the key and draw the nonces, then come here.
#pragma once

#include <cryptopp/secblock.h>

#include <cstdint>
#include <span>
#include <vector>

#include "crypto/document.h"
#include "crypto/header.h"
#include "crypto/result.h"

namespace cryptolayer::detail {

// Header, then XChaCha20-Poly1305 (material bytes 32..63) over AES-256-GCM (bytes 0..31)
// of `plaintext`; both layers authenticate the 87 header bytes. Ok, OutOfMemory or
// Internal (also for a header that would not open again); `out` is empty on failure.
Result SealPlaintext(const std::uint8_t* material, const Header& header,
                     const CryptoPP::SecByteBlock& plaintext, std::vector<std::uint8_t>& out);

// Packs the document straight into `out` and seals it there in place; `out` is wiped
// before it is cleared on failure.
Result SealDocument(const std::uint8_t* material, const Header& header, const Document& document,
                    std::vector<std::uint8_t>& out);

// Verifies and removes both layers of `bytes`, whose header has already been parsed into
// `header`, and reads the records. Both tags are checked before a byte of plaintext is
// looked at. Ok, AuthFailed or OutOfMemory; `document` is reset on failure.
Result OpenDocument(std::span<const std::uint8_t> bytes, const Header& header,
                    const std::uint8_t* material, Document& document);

}  // namespace cryptolayer::detail

// Locking and unlocking a document: the 87-byte header, AES-256-GCM inside, XChaCha20-
// Poly1305 outside. Plain functions without state; any thread may call them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "crypto/document.h"
#include "crypto/header.h"
#include "crypto/key.h"
#include "crypto/result.h"

namespace cryptolayer {

// Packs and encrypts `document` with `key` and fresh nonces from the system's generator.
// Ok, OutOfMemory or Internal (unusable key, parameters or device byte the reader would
// refuse, no random numbers, cipher failure); `out` is empty on failure.
Result Encrypt(const Key& key, const Document& document, std::vector<std::uint8_t>& out);

// Checks the header, verifies both layers and reads the records. BadHeader and
// OldDeviceKind come from the header alone; a wrong password, a wrong hardware key and
// altered bytes are all AuthFailed. `document` holds nothing on failure.
Result Decrypt(std::span<const std::uint8_t> bytes, const Key& key, Document& document);

}  // namespace cryptolayer

// Pieces the document commands share: the editor text as UTF-8, the document built from the
// window's settings, writing a payload with the busy feedback, and inserting text at the
// editor's cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <cryptopp/secblock.h>

#include "crypto/document.h"
#include "crypto/key.h"
#include "crypto/result.h"
#include "mainwnd/wiped_text.h"
#include "storage/save_result.h"

namespace mainwnd {

// Texts of this many UTF-16 units or more are neither encrypted nor exported.
inline constexpr std::size_t kMaxTextUnits = 0x20000000;

// The text as UTF-8 in a block that wipes itself. False when the text is too long or the
// conversion yields nothing for a non-empty text. Throws std::bad_alloc.
bool TextToUtf8(const WipedText& text, CryptoPP::SecByteBlock& utf8);

// The window's current settings as the fields of a document (the text left empty).
cryptolayer::Document SettingsDocument();

// Converts and encrypts `text` with the window's settings under `key`; the UTF-8 copy is
// wiped. A failed conversion is Internal.
cryptolayer::Result EncryptText(const WipedText& text, const cryptolayer::Key& key, std::vector<std::uint8_t>& out);

// storage::WriteDocument from the running executable to `target`, with the wait cursor and
// "Saving…" in the status bar for its duration.
storage::SaveResult WriteWithFeedback(const std::wstring& target, const std::vector<std::uint8_t>& bytes,
                                      bool makeBackup);

// Inserts `text` into the editor at the cursor, replacing the selection, and scrolls the caret
// into view. False when the editor rejected it (it ran out of space).
bool InsertAtCursor(const WipedText& text);

// The message box owner while the window exists; false when the window is gone or closing.
bool WindowUsable();

}  // namespace mainwnd

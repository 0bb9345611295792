// What a locked document encrypts: the text and the view settings that travel with it,
// as tagged records padded with zeros to whole 4 KiB blocks.
//
// Record: tag (1 byte), value length L (u32 little-endian), L bytes of value. A tag 0 ends
// the list; whatever follows it is padding.
#pragma once

#include <cryptopp/secblock.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace cryptolayer {

enum class FieldTag : std::uint8_t {
  End = 0,
  Text = 1,
  WindowWidth = 2,
  WindowHeight = 3,
  FontSize = 4,
  FontName = 5,
  Retired = 6,  // skipped when read, never written
  LockMinutes = 7,
  HideFromCapture = 8,
  Language = 9,
  // 10..255: unknown to this version, skipped when read
};

inline constexpr std::size_t kPadBlock = 4096;

// Decrypted content. The text is plaintext and lives in a block that zeroes itself when
// released; the settings are not secret.
struct Document {
  CryptoPP::SecByteBlock text = CryptoPP::SecByteBlock(0);  // UTF-8, CR LF line ends
  std::optional<std::uint32_t> windowWidth;   // outer size in pixels; only used as a pair
  std::optional<std::uint32_t> windowHeight;
  std::optional<std::uint32_t> fontSize;      // points
  std::optional<std::string> fontName;        // UTF-8 face name
  std::optional<std::uint32_t> lockMinutes;   // 0 = never
  std::optional<std::uint8_t> hideFromCapture;  // non-zero = hide
  std::optional<std::string> language;        // interface language tag
};

// Writes the records of `document` into `plaintext`, zero-padded to the smallest multiple
// of 4096 that is strictly greater than the records, so there is always an end tag.
// False when a value is too long for its 32-bit length; throws std::bad_alloc when the
// memory for the plaintext cannot be had.
bool Pack(const Document& document, CryptoPP::SecByteBlock& plaintext);

// Reads the records of a decrypted plaintext. False for any malformed record list, and then
// no field of `document` is meaningful (it is reset). Never throws.
bool Unpack(const std::uint8_t* bytes, std::size_t size, Document& document);

// Shape of a language tag such as cs, pt-BR or zh-Hans: 2 to 35 bytes, subtags of 1 to 8
// ASCII letters or digits separated by single hyphens, the first subtag 2 or 3 letters.
bool IsLanguageTag(const std::uint8_t* bytes, std::size_t size);

namespace detail {

// Pack in two steps, for writing straight into a larger buffer: the padded size (false
// when a value is too long for its length field), then the records and zero padding into
// exactly that many bytes.
bool PackedSize(const Document& document, std::size_t& size);
void PackInto(const Document& document, std::uint8_t* out, std::size_t size);

enum class UnpackStatus { Ok, Invalid, OutOfMemory };
// Unpack with allocation failure told apart from a malformed list, for decryption.
UnpackStatus UnpackRecords(const std::uint8_t* bytes, std::size_t size, Document& document);

}  // namespace detail
}  // namespace cryptolayer

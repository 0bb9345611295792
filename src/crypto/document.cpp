/*
 * Turns a Document into the tagged record list and back. Packing collects the fields that are
 * present into a fixed array of records, in a fixed order. PackedSize and PackInto each build that
 * array again, so the document must not change between the two calls. Unpacking first resets the
 * document and then walks the records up to a zero tag. A repeated field keeps its last value, and
 * unknown tags are skipped. On any failure, including allocation failure, the document is reset
 * again.
 */
#include "crypto/document.h"

#include <cstring>
#include <limits>
#include <new>

namespace cryptolayer {
namespace {

// The length is little-endian, written by PutU32 and read by GetU32.
constexpr std::size_t kRecordHead = 5;  // tag and 32-bit length
// PackedSize refuses any value longer than a 32-bit length field can state.
constexpr std::uint64_t kMaxValue = std::numeric_limits<std::uint32_t>::max();

void PutU32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t GetU32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

bool IsAsciiLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// One record to be written: the value is borrowed from the document or from `number`.
struct Record {
  FieldTag tag;
  const std::uint8_t* value;
  std::size_t size;
  // Numeric and flag values are kept here, and for those records value points into this array, so
  // such a record must be used where it was built, not copied.
  std::uint8_t number[4];
};

const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

}  // namespace

// Walks subtags between hyphens: pt-BR passes with pt (2 letters) and then BR ending at size, en-
// fails on its empty last subtag, and 1x fails because the first subtag takes letters only.
bool IsLanguageTag(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2 || size > 35) return false;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    std::size_t end = start;
    while (end < size && bytes[end] != '-') ++end;
    const std::size_t length = end - start;
    if (length < 1 || length > 8) return false;
    for (std::size_t i = start; i < end; ++i) {
      const bool letter = IsAsciiLetter(bytes[i]);
      if (!letter && (first || !IsAsciiDigit(bytes[i]))) return false;
    }
    if (first && (length < 2 || length > 3)) return false;
    if (end == size) return true;
    first = false;
    start = end + 1;  // past the hyphen; a trailing hyphen leaves an empty subtag
  }
}

namespace {

// The records of `document` in their fixed order; returns how many.
std::size_t CollectRecords(const Document& document, Record (&records)[8]) {
  std::size_t count = 0;
  auto addBytes = [&](FieldTag tag, const std::uint8_t* value, std::size_t size) {
    records[count++] = Record{tag, value, size, {}};
  };
  auto addNumber = [&](FieldTag tag, std::uint32_t value) {
    Record& r = records[count++];
    r = Record{tag, nullptr, 4, {}};
    PutU32(r.number, value);
    r.value = r.number;
  };

  // Text is always written, even when empty, so every packed list holds at least one record; each
  // field adds at most one record, and eight fit in the array.
  addBytes(FieldTag::Text, document.text.data(), document.text.size());
  if (document.windowWidth) addNumber(FieldTag::WindowWidth, *document.windowWidth);
  if (document.windowHeight) addNumber(FieldTag::WindowHeight, *document.windowHeight);
  if (document.fontSize) addNumber(FieldTag::FontSize, *document.fontSize);
  if (document.fontName) {
    addBytes(FieldTag::FontName, Bytes(*document.fontName), document.fontName->size());
  }
  if (document.lockMinutes) addNumber(FieldTag::LockMinutes, *document.lockMinutes);
  if (document.hideFromCapture) {
    Record& r = records[count++];
    // The flag's single byte goes into number, so value again points into the record itself.
    r = Record{FieldTag::HideFromCapture, nullptr, 1, {*document.hideFromCapture}};
    r.value = r.number;
  }
  // A tag that would not read back as a language is left out rather than failing the save.
  if (document.language &&
      IsLanguageTag(Bytes(*document.language), document.language->size())) {
    addBytes(FieldTag::Language, Bytes(*document.language), document.language->size());
  }
  return count;
}

}  // namespace

namespace detail {

bool PackedSize(const Document& document, std::size_t& size) {
  Record records[8];
  const std::size_t count = CollectRecords(document, records);
  std::size_t recordBytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (records[i].size > kMaxValue) return false;
    // Example: a 10-byte text alone gives 15 record bytes and a size of 4096, while records of
    // exactly 4096 bytes give 8192, so a zero byte always follows them.
    recordBytes += kRecordHead + records[i].size;
  }
  // At least one byte of padding, which is the end tag.
  size = (recordBytes / kPadBlock + 1) * kPadBlock;
  return true;
}

// Expects size from PackedSize for the same document, because records are written without bounds
// checks; the zeroed rest begins with a byte that reads back as the End tag.
void PackInto(const Document& document, std::uint8_t* out, std::size_t size) {
  Record records[8];
  const std::size_t count = CollectRecords(document, records);
  std::uint8_t* at = out;
  for (std::size_t i = 0; i < count; ++i) {
    at[0] = static_cast<std::uint8_t>(records[i].tag);
    PutU32(at + 1, static_cast<std::uint32_t>(records[i].size));
    if (records[i].size) std::memcpy(at + kRecordHead, records[i].value, records[i].size);
    at += kRecordHead + records[i].size;
  }
  std::memset(at, 0, size - static_cast<std::size_t>(at - out));
}

}  // namespace detail

// SecByteBlock::New may throw std::bad_alloc to the caller; a failed size check leaves plaintext
// untouched.
bool Pack(const Document& document, CryptoPP::SecByteBlock& plaintext) {
  std::size_t size = 0;
  if (!detail::PackedSize(document, size)) return false;
  plaintext.New(size);
  detail::PackInto(document, plaintext.data(), size);
  return true;
}

namespace detail {
namespace {

UnpackStatus ReadRecords(const std::uint8_t* bytes, std::size_t size, Document& document) {
  if (size == 0 || bytes == nullptr) return UnpackStatus::Invalid;
  std::size_t at = 0;
  while (true) {
    // at is below size here, because it starts at 0 in a non-empty buffer and each pass ends by
    // rejecting at >= size.
    const auto tag = static_cast<FieldTag>(bytes[at]);
    if (tag == FieldTag::End) return UnpackStatus::Ok;
    if (size - at < kRecordHead) return UnpackStatus::Invalid;
    const std::uint32_t length = GetU32(bytes + at + 1);
    // The length is compared with the bytes left rather than added to at, so a huge length cannot
    // overflow.
    if (length > size - at - kRecordHead) return UnpackStatus::Invalid;
    const std::uint8_t* value = bytes + at + kRecordHead;

    switch (tag) {
      case FieldTag::Text:
        // A repeated record replaces the earlier value here and in the cases below; Assign may
        // throw std::bad_alloc, which UnpackRecords catches.
        document.text.Assign(value, length);
        break;
      case FieldTag::WindowWidth:
      case FieldTag::WindowHeight:
      case FieldTag::FontSize:
      case FieldTag::LockMinutes: {
        if (length != 4) return UnpackStatus::Invalid;
        const std::uint32_t number = GetU32(value);
        if (tag == FieldTag::WindowWidth) document.windowWidth = number;
        if (tag == FieldTag::WindowHeight) document.windowHeight = number;
        if (tag == FieldTag::FontSize) document.fontSize = number;
        if (tag == FieldTag::LockMinutes) document.lockMinutes = number;
        break;
      }
      case FieldTag::FontName:
        document.fontName.emplace(reinterpret_cast<const char*>(value), length);
        break;
      case FieldTag::HideFromCapture:
        if (length != 1) return UnpackStatus::Invalid;
        document.hideFromCapture = value[0];
        break;
      case FieldTag::Language:
        // A tag we cannot use is dropped; the document opens in the system language.
        if (IsLanguageTag(value, length)) {
          document.language.emplace(reinterpret_cast<const char*>(value), length);
        }
        break;
      default:
        break;  // retired and unknown tags are skipped
    }
    at += kRecordHead + length;
    // Example: in a 4096-byte buffer whose records end exactly at byte 4096 there is no end tag,
    // so it is rejected.
    if (at >= size) return UnpackStatus::Invalid;  // no room left for the end tag
  }
}

}  // namespace

// Only std::bad_alloc is caught and reported as OutOfMemory; the reset after a failed read keeps
// fields of a half-read list from surviving.
UnpackStatus UnpackRecords(const std::uint8_t* bytes, std::size_t size, Document& document) {
  document = Document{};
  UnpackStatus status;
  try {
    status = ReadRecords(bytes, size, document);
  } catch (const std::bad_alloc&) {
    status = UnpackStatus::OutOfMemory;
  }
  if (status != UnpackStatus::Ok) document = Document{};
  return status;
}

}  // namespace detail

bool Unpack(const std::uint8_t* bytes, std::size_t size, Document& document) {
  return detail::UnpackRecords(bytes, size, document) == detail::UnpackStatus::Ok;
}

}  // namespace cryptolayer

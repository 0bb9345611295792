#include "reader/pe_resources.h"

#include <optional>
#include <vector>

#include "base/little_endian.h"

namespace reader {
namespace {

constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kDirectoryHeaderSize = 16;
constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kDataEntrySize = 16;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kHighBit = 0x80000000u;

// Bounded little-endian reads: every accessor refuses ranges outside the bytes it was given.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t size() const { return bytes_.size(); }
  bool Has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::optional<std::uint16_t> U16(std::uint64_t at) const {
    if (!Has(at, 2)) return std::nullopt;
    return base::LoadLe16(bytes_.data() + at);
  }
  std::optional<std::uint32_t> U32(std::uint64_t at) const {
    if (!Has(at, 4)) return std::nullopt;
    return base::LoadLe32(bytes_.data() + at);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

struct Section {
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;      // bytes present in the file, clipped to the file's end
  std::uint32_t rawOffset = 0;
};

// Maps an RVA range to a file offset; only bytes the file really holds count.
std::optional<std::size_t> FileOffset(const std::vector<Section>& sections, std::uint32_t rva,
                                      std::uint32_t length) {
  for (const Section& s : sections) {
    if (rva < s.virtualAddress) continue;
    const std::uint64_t into = std::uint64_t{rva} - s.virtualAddress;
    if (into >= s.rawSize) continue;
    if (length > s.rawSize - into) return std::nullopt;
    return static_cast<std::size_t>(s.rawOffset + into);
  }
  return std::nullopt;
}

char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// The resource directory: all its offsets are relative to its start, and every structure
// must lie inside the part of its section that is in the file.
class Directory {
 public:
  Directory(Bytes file, std::size_t start, std::size_t length) : file_(file), start_(start), length_(length) {}

  enum class Step { Found, Missing, Damaged };

  // Looks up `want` in the directory at `offset`; `next` is the entry's target offset and
  // `isDirectory` whether it is a further directory.
  Step Lookup(std::uint32_t offset, const ResourceName* want, std::uint32_t& next, bool& isDirectory,
              std::uint16_t* idOut) const {
    if (!Inside(offset, kDirectoryHeaderSize)) return Step::Damaged;
    const auto named = file_.U16(start_ + offset + 12);
    const auto ids = file_.U16(start_ + offset + 14);
    const std::uint64_t count = std::uint64_t{*named} + *ids;
    if (!Inside(std::uint64_t{offset} + kDirectoryHeaderSize, count * kEntrySize)) return Step::Damaged;
    std::optional<std::uint32_t> firstTarget;
    std::uint16_t firstId = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t entry = start_ + offset + kDirectoryHeaderSize + i * kEntrySize;
      const std::uint32_t nameField = *file_.U32(entry);
      const std::uint32_t target = *file_.U32(entry + 4);
      // As the loader reads a directory: its named entries come first and their field is a
      // string offset (the flag bit aside), the rest are ids (the low 16 bits).
      const bool entryByName = i < *named;
      const auto entryId = static_cast<std::uint16_t>(nameField);
      bool match = false;
      if (want == nullptr) {
        // Language level: ids only; the neutral entry, else the first.
        if (entryByName) continue;
        if (!firstTarget) {
          firstTarget = target;
          firstId = entryId;
        }
        match = entryId == 0;
      } else if (entryByName != want->byName) {
        continue;
      } else if (!entryByName) {
        match = entryId == want->id;
      } else {
        const Step compared = CompareName(nameField & ~kHighBit, want->name, match);
        if (compared == Step::Damaged) return Step::Damaged;
      }
      if (match) {
        next = target & ~kHighBit;
        isDirectory = (target & kHighBit) != 0;
        if (idOut) *idOut = entryId;
        return Step::Found;
      }
    }
    if (want == nullptr) {
      // A name with no language under it is damage, not an absent resource.
      if (!firstTarget) return Step::Damaged;
      next = *firstTarget & ~kHighBit;
      isDirectory = (*firstTarget & kHighBit) != 0;
      if (idOut) *idOut = firstId;
      return Step::Found;
    }
    return Step::Missing;
  }

  // The data entry at `offset`: its RVA and size.
  bool DataEntry(std::uint32_t offset, std::uint32_t& rva, std::uint32_t& size) const {
    if (!Inside(offset, kDataEntrySize)) return false;
    rva = *file_.U32(start_ + offset);
    size = *file_.U32(start_ + offset + 4);
    return true;
  }

 private:
  bool Inside(std::uint64_t offset, std::uint64_t length) const {
    return offset <= length_ && length <= length_ - offset && file_.Has(start_ + offset, length);
  }

  // Names are a 16-bit length followed by that many UTF-16 code units.
  Step CompareName(std::uint32_t offset, const std::u16string& want, bool& equal) const {
    equal = false;
    if (!Inside(offset, 2)) return Step::Damaged;
    const std::uint16_t length = *file_.U16(start_ + offset);
    if (!Inside(std::uint64_t{offset} + 2, std::uint64_t{length} * 2)) return Step::Damaged;
    if (length != want.size()) return Step::Found;
    for (std::uint16_t i = 0; i < length; ++i) {
      const auto unit = static_cast<char16_t>(*file_.U16(start_ + offset + 2 + 2u * i));
      if (FoldAscii(unit) != FoldAscii(want[i])) return Step::Found;
    }
    equal = true;
    return Step::Found;
  }

  Bytes file_;
  std::size_t start_;
  std::size_t length_;
};

}  // namespace

PeStatus FindResource(std::span<const std::uint8_t> bytes, const ResourceName& type, const ResourceName& name,
                      ResourceSpan& found) {
  found = {};
  const Bytes file(bytes);
  if (!file.Has(0, kDosHeaderSize) || bytes[0] != 'M' || bytes[1] != 'Z') return PeStatus::NotProgram;
  const std::uint32_t pe = *file.U32(0x3C);
  if (!file.Has(pe, 4 + kFileHeaderSize)) return PeStatus::Damaged;
  if (bytes[pe] != 'P' || bytes[pe + 1] != 'E' || bytes[pe + 2] != 0 || bytes[pe + 3] != 0) {
    return PeStatus::NotProgram;  // a DOS program, or something else that starts with MZ
  }
  const std::uint16_t sectionCount = *file.U16(pe + 6);
  const std::uint16_t optionalSize = *file.U16(pe + 20);
  const std::uint64_t optional = std::uint64_t{pe} + 4 + kFileHeaderSize;
  if (!file.Has(optional, optionalSize) || optionalSize < 2) return PeStatus::Damaged;
  const std::uint16_t magic = *file.U16(optional);
  std::uint64_t countField = 0;
  if (magic == 0x10B) {
    countField = 92;
  } else if (magic == 0x20B) {
    countField = 108;
  } else {
    return PeStatus::Damaged;
  }
  const std::uint64_t directories = countField + 4;
  if (optionalSize < directories) return PeStatus::Damaged;
  const std::uint32_t directoryCount = *file.U32(optional + countField);
  const std::uint64_t resourceEntry = directories + 8u * kResourceDirectoryIndex;
  if (directoryCount <= kResourceDirectoryIndex || optionalSize < resourceEntry + 8) return PeStatus::NotFound;
  const std::uint32_t resourceRva = *file.U32(optional + resourceEntry);
  const std::uint32_t resourceSize = *file.U32(optional + resourceEntry + 4);
  if (resourceRva == 0 && resourceSize == 0) return PeStatus::NotFound;

  const std::uint64_t table = optional + optionalSize;
  if (!file.Has(table, std::uint64_t{sectionCount} * kSectionHeaderSize)) return PeStatus::Damaged;
  std::vector<Section> sections;
  sections.reserve(sectionCount);
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t at = table + std::uint64_t{i} * kSectionHeaderSize;
    Section s;
    s.virtualAddress = *file.U32(at + 12);
    const std::uint32_t virtualSize = *file.U32(at + 8);
    std::uint32_t rawSize = *file.U32(at + 16);
    s.rawOffset = *file.U32(at + 20);
    // What the image holds of the section: its raw data, no more than its virtual size
    // (when given), and only what the file really has.
    if (virtualSize != 0 && virtualSize < rawSize) rawSize = virtualSize;
    if (s.rawOffset >= file.size()) rawSize = 0;
    else if (rawSize > file.size() - s.rawOffset) rawSize = static_cast<std::uint32_t>(file.size() - s.rawOffset);
    s.rawSize = rawSize;
    sections.push_back(s);
  }

  // The directory's structures must lie in the file, within the section it starts in.
  const auto start = FileOffset(sections, resourceRva, 1);
  if (!start) return PeStatus::Damaged;
  std::size_t available = 0;
  for (const Section& s : sections) {
    if (resourceRva >= s.virtualAddress && std::uint64_t{resourceRva} - s.virtualAddress < s.rawSize) {
      available = static_cast<std::size_t>(s.rawSize - (resourceRva - s.virtualAddress));
      break;
    }
  }
  const Directory directory(file, *start, available);

  std::uint32_t offset = 0;
  bool isDirectory = true;
  const ResourceName* levels[3] = {&type, &name, nullptr};
  std::uint16_t language = 0;
  for (const ResourceName* want : levels) {
    if (!isDirectory) return PeStatus::Damaged;
    switch (directory.Lookup(offset, want, offset, isDirectory, want ? nullptr : &language)) {
      case Directory::Step::Found: break;
      case Directory::Step::Missing: return PeStatus::NotFound;
      case Directory::Step::Damaged: return PeStatus::Damaged;
    }
  }
  if (isDirectory) return PeStatus::Damaged;
  std::uint32_t dataRva = 0, dataSize = 0;
  if (!directory.DataEntry(offset, dataRva, dataSize)) return PeStatus::Damaged;
  if (dataSize == 0) {
    found = {0, 0, language};
    return PeStatus::Found;
  }
  const auto data = FileOffset(sections, dataRva, dataSize);
  if (!data) return PeStatus::Damaged;
  found = {*data, dataSize, language};
  return PeStatus::Found;
}

PeStatus FindDocumentResource(std::span<const std::uint8_t> file, ResourceSpan& found) {
  return FindResource(file, ResourceName::Name(kDocumentType), ResourceName::Name(kDocumentName), found);
}

}  // namespace reader

/*
 * Walks a PE image's headers through the read callback to find the certificate-table directory
 * entry and the CheckSum field, and decides whether the table can be cut off the end of the file.
 * Any failed read or unexpected value returns a plan that changes nothing.
 */
#include "storage/pe_signature.h"

#include <algorithm>
#include <cstring>

namespace storage {
namespace {

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::uint32_t kCertificateDirectory = 4;
constexpr std::size_t kSectionHeaderSize = 40;

}  // namespace

SignaturePlan PlanSignatureRemoval(std::uint64_t fileSize, const ReadAt& read) {
  SignaturePlan none;

  unsigned char dos[64];
  if (!read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return none;
  // e_lfanew, read as signed, so a value with the top bit set is rejected like zero.
  const auto peOffset = static_cast<std::int32_t>(U32(dos + 60));
  if (peOffset <= 0) return none;
  const std::uint64_t pe = static_cast<std::uint64_t>(peOffset);

  unsigned char signature[4];
  if (!read(pe, signature, 4) || std::memcmp(signature, "PE\0\0", 4) != 0) return none;
  unsigned char fileHeader[20];
  if (!read(pe + 4, fileHeader, sizeof fileHeader)) return none;
  const std::uint16_t sectionCount = U16(fileHeader + 2);
  const std::uint16_t optionalSize = U16(fileHeader + 16);

  // The optional header follows the 4-byte signature and the 20-byte file header.
  const std::uint64_t optional = pe + 24;
  unsigned char magicBytes[2];
  if (!read(optional, magicBytes, 2)) return none;
  const std::uint16_t magic = U16(magicBytes);
  std::uint32_t countField = 0, certificateEntry = 0;
  // NumberOfRvaAndSizes and data directory 4 lie 16 bytes further into PE32+ than into PE32.
  if (magic == kMagicPe32Plus) {
    countField = 108;
    certificateEntry = 144;
  } else if (magic == kMagicPe32) {
    countField = 92;
    certificateEntry = 128;
  } else {
    return none;
  }

  unsigned char countBytes[4];
  if (countField + 4 > optionalSize || !read(optional + countField, countBytes, 4)) return none;
  if (U32(countBytes) <= kCertificateDirectory) return none;
  if (certificateEntry + 8 > optionalSize) return none;
  unsigned char entry[8];
  if (!read(optional + certificateEntry, entry, sizeof entry)) return none;
  const std::uint64_t tableOffset = U32(entry);
  const std::uint64_t tableSize = U32(entry + 4);
  // This entry holds a file offset, not an RVA.
  if (tableOffset == 0 && tableSize == 0) return none;

  // End of the section data: nothing the loader maps lies beyond it.
  std::uint64_t sectionEnd = 0;
  const std::uint64_t sections = optional + optionalSize;
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    unsigned char header[kSectionHeaderSize];
    if (!read(sections + i * kSectionHeaderSize, header, sizeof header)) return none;
    // PointerToRawData plus SizeOfRawData.
    sectionEnd = std::max<std::uint64_t>(sectionEnd, std::uint64_t{U32(header + 20)} + U32(header + 16));
  }

  SignaturePlan plan;
  plan.hasCertificateTable = true;
  plan.directoryEntryOffset = optional + certificateEntry;
  // CheckSum is 64 bytes into the optional header in both formats.
  plan.checksumOffset = pe + 88;
  const std::uint64_t tableEnd = tableOffset + tableSize;
  // Rounded up to 8: a table at 1000 of size 1234 ends at 2234 and pads to 2240, so a file of 2234
  // to 2240 bytes is cut at 1000.
  const std::uint64_t paddedEnd = (tableEnd + 7) & ~std::uint64_t{7};
  if (tableOffset >= sectionEnd && tableEnd <= fileSize && paddedEnd >= fileSize) {
    plan.truncate = true;
    plan.truncateAt = tableOffset;
  }
  return plan;
}

}  // namespace storage

#include "storage/pe_signature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A minimal PE image: DOS header, PE header, optional header with 16 directories and
// one section of 0x200 bytes at 0x400, optionally followed by a certificate table.
struct PeBuilder {
  bool pe32Plus = true;
  std::uint32_t certOffset = 0, certSize = 0;
  std::uint32_t directories = 16;
  std::size_t tail = 0;  // bytes of certificate data appended after the section

  static void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
  }
  static void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
  }
  static constexpr std::size_t kPe = 0x80;

  std::size_t OptionalSize() const { return pe32Plus ? 240 : 224; }
  std::size_t OptionalStart() const { return kPe + 24; }
  std::size_t CertEntry() const { return OptionalStart() + (pe32Plus ? 144 : 128); }

  std::vector<std::uint8_t> Build() const {
    std::vector<std::uint8_t> b(0x600 + tail, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 60, kPe);
    std::memcpy(&b[kPe], "PE\0\0", 4);
    Put16(b, kPe + 4 + 2, 1);  // one section
    Put16(b, kPe + 4 + 16, static_cast<std::uint16_t>(OptionalSize()));
    Put16(b, OptionalStart(), pe32Plus ? 0x20B : 0x10B);
    Put32(b, OptionalStart() + (pe32Plus ? 108 : 92), directories);
    Put32(b, kPe + 88, 0x12345678);  // checksum
    Put32(b, CertEntry(), certOffset);
    Put32(b, CertEntry() + 4, certSize);
    const std::size_t section = OptionalStart() + OptionalSize();
    Put32(b, section + 16, 0x200);  // SizeOfRawData
    Put32(b, section + 20, 0x400);  // PointerToRawData
    return b;
  }
};

storage::SignaturePlan Plan(const std::vector<std::uint8_t>& file) {
  return storage::PlanSignatureRemoval(file.size(), [&](std::uint64_t offset, void* out, std::size_t size) {
    if (offset > file.size() || size > file.size() - offset) return false;
    std::memcpy(out, file.data() + offset, size);
    return true;
  });
}

TEST(SignaturePlan, SignedImagesLoseTheirTableAndChecksum) {
  struct Case {
    bool pe32Plus;
    std::uint32_t certSize;
    std::size_t tail;
    bool truncate;
  };
  const Case cases[] = {
      {true, 0x100, 0x100, true},   // table is the whole tail
      {false, 0x100, 0x100, true},  // 32-bit image
      {true, 0xFB, 0x100, true},    // end rounded up to 8 reaches the end of the file
      {true, 0x100, 0x110, false},  // something follows the table: keep the bytes
  };
  for (const Case& c : cases) {
    PeBuilder pe;
    pe.pe32Plus = c.pe32Plus;
    pe.certOffset = 0x600;
    pe.certSize = c.certSize;
    pe.tail = c.tail;
    const auto plan = Plan(pe.Build());
    ASSERT_TRUE(plan.hasCertificateTable);
    EXPECT_EQ(plan.directoryEntryOffset, pe.CertEntry());
    EXPECT_EQ(plan.checksumOffset, PeBuilder::kPe + 88);
    EXPECT_EQ(plan.truncate, c.truncate) << "size " << c.certSize << " tail " << c.tail;
    if (c.truncate) {
      EXPECT_EQ(plan.truncateAt, 0x600u);
    }
  }
}

TEST(SignaturePlan, TableInsideTheSectionsIsNeverCutOff) {
  PeBuilder pe;
  pe.certOffset = 0x500;  // inside the section data
  pe.certSize = 0x100;
  const auto plan = Plan(pe.Build());
  EXPECT_TRUE(plan.hasCertificateTable);
  EXPECT_FALSE(plan.truncate);
}

TEST(SignaturePlan, LeavesEverythingElseAlone) {
  std::vector<std::vector<std::uint8_t>> files;
  files.push_back(PeBuilder{}.Build());  // unsigned
  {
    PeBuilder few;
    few.directories = 4;  // no certificate directory
    few.certOffset = 0x600;
    few.certSize = 8;
    few.tail = 8;
    files.push_back(few.Build());
  }
  {
    auto wrongMagic = PeBuilder{}.Build();
    wrongMagic[PeBuilder::kPe + 24] = 0x07;
    files.push_back(wrongMagic);
  }
  {
    auto noPe = PeBuilder{}.Build();
    noPe[PeBuilder::kPe] = 'X';
    files.push_back(noPe);
  }
  {
    auto negative = PeBuilder{}.Build();
    PeBuilder::Put32(negative, 60, 0xFFFFFFF0u);
    files.push_back(negative);
  }
  files.push_back({'M', 'Z'});             // too short for a DOS header
  files.push_back(std::vector<std::uint8_t>(64, 0));  // no MZ
  {
    auto headerOutside = PeBuilder{}.Build();
    PeBuilder::Put32(headerOutside, 60, 0x7FFFFFF0u);  // PE header beyond the end
    files.push_back(headerOutside);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_FALSE(Plan(files[i]).hasCertificateTable) << "file " << i;
  }
}

}  // namespace

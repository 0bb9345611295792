// The firmware image rules, the boot ROM's INFO_UF2.TXT and the storage identity of a boot
// drive, as tables of well-formed inputs and single faults.
#include "fwload/boot_drive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace fwload {
namespace {

// Writes value little-endian at byte offset at, low byte first: 0x2000 becomes 00 20 00 00. The
// vector must already hold four bytes from at.
void Put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A well-formed image of `count` RP2350 blocks, optionally after an absolute-address block.
std::vector<std::uint8_t> Image(std::size_t count, bool absoluteFirst = false) {
  // first is 1 when a leading block is added, and block i then carries number n = i - first. For
  // that leading block n wraps to a huge value, but it is used only in the branches taken by the
  // other blocks.
  const std::size_t first = absoluteFirst ? 1 : 0;
  std::vector<std::uint8_t> image((count + first) * 512, 0);
  for (std::size_t i = 0; i < count + first; ++i) {
    const std::size_t at = i * 512;
    const std::size_t n = i - first;
    // Each 512-byte block gets both start magics, the family flag, its target address, a 256-byte
    // payload size, its number, the total and the family, plus the final magic at offset 508. All
    // other bytes stay zero.
    Put32(image, at, 0x0A324655);
    Put32(image, at + 4, 0x9E5D5157);
    Put32(image, at + 8, 0x2000);
    // Ordinary blocks fill flash in 256-byte steps: block 2 targets 0x10000000 + 512 = 0x10000200.
    // The leading block instead targets 0x10FFFF00, as number 0 of 2, with its own family value.
    Put32(image, at + 12, absoluteFirst && i == 0 ? 0x10FFFF00 : static_cast<std::uint32_t>(0x10000000 + 256 * n));
    Put32(image, at + 16, 256);
    Put32(image, at + 20, absoluteFirst && i == 0 ? 0 : static_cast<std::uint32_t>(n));
    // The total written into the ordinary blocks is count, not count + first, so the leading block
    // is not counted in their sequence.
    Put32(image, at + 24, absoluteFirst && i == 0 ? 2 : static_cast<std::uint32_t>(count));
    Put32(image, at + 28, absoluteFirst && i == 0 ? 0xE48BFF57 : 0xE48BFF59);
    Put32(image, at + 508, 0x0AB16F30);
  }
  return image;
}

// Adapts a vector to IsValidImage. An empty vector passes its data() pointer with size 0.
bool Valid(const std::vector<std::uint8_t>& image) { return IsValidImage(image.data(), image.size()); }

TEST(FirmwareImage, WellFormedImagesAreValid) {
  EXPECT_TRUE(Valid(Image(1)));
  EXPECT_TRUE(Valid(Image(27)));
  // The same 27 blocks stay valid with the absolute-address block in front of them.
  EXPECT_TRUE(Valid(Image(27, true)));
  // Up to the last 8 KiB of the first 4 MiB: 16352 blocks end exactly at 0x103FE000.
  EXPECT_TRUE(Valid(Image(16352)));
}

// Each case applies one fault to a fresh valid 8-block image, so its name alone accounts for the
// refusal. Most faults sit in blocks 1, 2, 3, 4 or 7, so a check of only the first block would
// miss them.
TEST(FirmwareImage, FaultsMakeItInvalid) {
  const struct {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
  } cases[] = {
      {"size not a multiple of 512", [](auto& im) { im.resize(im.size() - 1); }},
      {"extra half block", [](auto& im) { im.resize(im.size() + 256, 0); }},
      {"first magic", [](auto& im) { im[512 * 2] ^= 1; }},
      {"second magic", [](auto& im) { im[512 * 2 + 4] ^= 1; }},
      {"final magic", [](auto& im) { im[512 * 3 + 508] ^= 1; }},
      {"family flag clear", [](auto& im) { Put32(im, 512 + 8, 0); }},
      {"not-main-flash flag", [](auto& im) { Put32(im, 512 + 8, 0x2001); }},
      {"payload 128", [](auto& im) { Put32(im, 512 * 4 + 16, 128); }},
      {"RP2040 family", [](auto& im) { Put32(im, 512 * 4 + 28, 0xE48BFF56); }},
      {"absolute block not first", [](auto& im) { Put32(im, 512 * 4 + 28, 0xE48BFF57); }},
      {"skipped target address", [](auto& im) { Put32(im, 512 * 4 + 12, 0x10000000 + 256 * 5); }},
      {"block number", [](auto& im) { Put32(im, 512 * 4 + 20, 5); }},
      {"number of blocks differs", [](auto& im) { Put32(im, 512 * 7 + 24, 9); }},
      {"number of blocks wrong in all", [](auto& im) {
         for (std::size_t at = 0; at < im.size(); at += 512) Put32(im, at + 24, 9);
       }},
  };
  for (const auto& c : cases) {
    // A new image for each case keeps the faults from piling up.
    auto image = Image(8);
    c.change(image);
    EXPECT_FALSE(Valid(image)) << c.name;
  }

  auto absoluteElsewhere = Image(4, true);
  // Moves the leading block's target from 0x10FFFF00 to the start of flash, so it is no longer at
  // its own address.
  Put32(absoluteElsewhere, 12, 0x10000000);
  EXPECT_FALSE(Valid(absoluteElsewhere)) << "absolute block at another address";
  auto onlyAbsolute = Image(1, true);
  // Image(1, true) has two blocks; cutting to 512 bytes keeps only the absolute-address block.
  onlyAbsolute.resize(512);
  EXPECT_FALSE(Valid(onlyAbsolute)) << "no RP2350 block";
  EXPECT_FALSE(Valid({})) << "empty";
  // A null pointer is refused even with a size of one whole block.
  EXPECT_FALSE(IsValidImage(nullptr, 512));
  // 0x10400000 is not the limit: a block reaching into the last 8 KiB is refused.
  EXPECT_FALSE(Valid(Image(16353)));
  // 16385 × 512 = 8,389,120 bytes of file, just over 8 MiB.
  EXPECT_FALSE(Valid(Image(16385))) << "over 8 MiB";
}

// Line ends, trailing spaces, extra lines and the version text may vary. Refused are more than
// 1024 bytes, a repeated key, another model or board id, a leading space and a change of case.
TEST(InfoFile, AcceptsTheBootRomsFileOnly) {
  const std::string real = "UF2 Bootloader v1.0\r\nModel: Raspberry Pi RP2350\r\nBoard-ID: RP2350\r\n";
  const struct {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"as the boot ROM writes it", real, true},
      {"LF only, no final newline", "UF2 Bootloader v1.0\nModel: Raspberry Pi RP2350\nBoard-ID: RP2350", true},
      {"trailing spaces and other lines", "UF2 Bootloader v2.3.1 \nX: y\nModel: Raspberry Pi RP2350  \r\nBoard-ID: RP2350\n",
       true},
      {"exactly 1024 bytes", real + std::string(1024 - real.size(), ' '), true},
      {"1025 bytes", real + std::string(1025 - real.size(), ' '), false},
      {"empty", "", false},
      {"model twice", real + "Model: Raspberry Pi RP2350\n", false},
      {"bootloader twice", real + "UF2 Bootloader v9\n", false},
      {"another model", "UF2 Bootloader v3.0\nModel: Raspberry Pi RP2\nBoard-ID: RPI-RP2\n", false},
      {"no board id", "UF2 Bootloader v1.0\nModel: Raspberry Pi RP2350\n", false},
      {"board id with more", "UF2 Bootloader v1.0\nModel: Raspberry Pi RP2350\nBoard-ID: RP2350-E9\n", false},
      {"leading space", "UF2 Bootloader v1.0\n Model: Raspberry Pi RP2350\nBoard-ID: RP2350\n", false},
      {"lower case", "uf2 bootloader v1.0\nModel: Raspberry Pi RP2350\nBoard-ID: RP2350\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckInfoFile(c.text.data(), c.text.size()), c.ok) << c.name;
  // Null text is refused even with a nonzero length.
  EXPECT_FALSE(CheckInfoFile(nullptr, 5));
}

// A descriptor as IOCTL_STORAGE_QUERY_PROPERTY returns it: header, then the texts.
std::vector<std::uint8_t> Descriptor(std::uint32_t bus, const std::string& vendor, const std::string& product) {
  // The header is 40 bytes, and each text follows it with its own NUL.
  std::vector<std::uint8_t> d(40, 0);
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // The bus type goes at offset 28; these cases treat 7 as USB and 11 as another bus.
  put(28, bus);
  // Offsets 12 and 16 hold where the vendor and product texts start. Each is taken from d.size()
  // just before its text is appended: the vendor starts at 40, and the product after "RPI" and its
  // NUL at 44.
  put(12, static_cast<std::uint32_t>(d.size()));
  d.insert(d.end(), vendor.begin(), vendor.end());
  d.push_back(0);
  put(16, static_cast<std::uint32_t>(d.size()));
  d.insert(d.end(), product.begin(), product.end());
  d.push_back(0);
  return d;
}

// Only bus 7 with vendor RPI and product RP2350, after trailing padding is removed, counts. A USB
// stick, the RP2040 ROM, another bus or a lower-case vendor do not.
TEST(StorageIdentity, OnlyTheBootRomsUsbDeviceIsABootDrive) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> descriptor;
    bool ok;
  } cases[] = {
      {"RP2350 boot ROM (padded)", Descriptor(7, "RPI     ", "RP2350          "), true},
      {"unpadded", Descriptor(7, "RPI", "RP2350"), true},
      {"USB stick labelled like one", Descriptor(7, "SanDisk", "Cruzer Blade"), false},
      {"RP2040 boot ROM", Descriptor(7, "RPI", "RP2"), false},
      {"not USB", Descriptor(11, "RPI", "RP2350"), false},
      {"vendor differs in case", Descriptor(7, "rpi", "RP2350"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsBootIdentity(ReadStorageIdentity(c.descriptor.data(), c.descriptor.size())), c.ok) << c.name;
  }

  // Spaces on both sides of the vendor text are removed.
  auto d = Descriptor(7, "  RPI  ", "RP2350");
  auto identity = ReadStorageIdentity(d.data(), d.size());
  EXPECT_EQ(identity.vendor, "RPI");
  // Product text cut off by the end of the returned bytes (no NUL): what was returned counts.
  d = Descriptor(7, "RPI", "RP2350XYZ");
  // The full descriptor is 40 + 4 + 10 = 54 bytes. Cutting 4 drops "XYZ" and the NUL, leaving
  // bytes 44 to 49, "RP2350".
  identity = ReadStorageIdentity(d.data(), d.size() - 4);
  EXPECT_EQ(identity.product, "RP2350");
  // Offsets of 0 or beyond the data give empty texts; under 40 bytes nothing is read.
  d = Descriptor(7, "RPI", "RP2350");
  // The vendor offset becomes 0, and the product offset becomes 200, past the 51-byte descriptor.
  // The read still reports ok.
  d[12] = 0;
  d[16] = 200;
  identity = ReadStorageIdentity(d.data(), d.size());
  EXPECT_TRUE(identity.ok);
  EXPECT_EQ(identity.vendor, "");
  EXPECT_EQ(identity.product, "");
  // 39 bytes is one short of the header, so ok is false.
  EXPECT_FALSE(ReadStorageIdentity(d.data(), 39).ok);
}

TEST(StorageIdentity, VolumeLabelAndFileSystem) {
  // Only the label RP2350 together with the file system FAT counts. FAT32, a lower-case label and
  // the RP2040 label do not.
  EXPECT_TRUE(IsBootVolumeInfo(L"RP2350", L"FAT"));
  EXPECT_FALSE(IsBootVolumeInfo(L"RP2350", L"FAT32"));
  EXPECT_FALSE(IsBootVolumeInfo(L"rp2350", L"FAT"));
  EXPECT_FALSE(IsBootVolumeInfo(L"RPI-RP2", L"FAT"));
}

}  // namespace
}  // namespace fwload

/*
 * Validates RP2350 UF2 firmware images and recognises the drive the boot ROM presents, with no
 * system calls, so every rule runs on plain buffers. IsValidImage makes two passes over the
 * 512-byte blocks: the first checks each block's magic words, flags, payload size and family, and
 * lets one absolute-address block lead. The second checks the numbering and flash addresses of the
 * blocks after it. CheckInfoFile counts the three required lines. ReadStorageIdentity pulls the
 * bus type and the trimmed vendor and product strings out of a descriptor, and IsBootIdentity
 * compares them with fixed values.
 */
#include "fwload/boot_drive.h"

#include <string_view>

#include "base/little_endian.h"

namespace fwload {
namespace {

constexpr std::uint32_t kMagicStart0 = 0x0A324655;
constexpr std::uint32_t kMagicStart1 = 0x9E5D5157;
constexpr std::uint32_t kMagicEnd = 0x0AB16F30;
constexpr std::uint32_t kFlagNotMainFlash = 0x0001;
constexpr std::uint32_t kFlagFamilyPresent = 0x2000;
constexpr std::uint32_t kFamilyAbsolute = 0xE48BFF57;
constexpr std::uint32_t kFamilyRp2350ArmSecure = 0xE48BFF59;
constexpr std::uint32_t kAbsoluteBlockAddress = 0x10FFFF00;
constexpr std::uint32_t kFlashStart = 0x10000000;
constexpr std::uint32_t kFlashWriteEnd = 0x103FE000;
constexpr std::uint32_t kPayloadSize = 256;
constexpr std::size_t kBlockSize = 512;
constexpr std::uint32_t kBusTypeUsb = 7;

using base::LoadLe32;

// The text at `offset` up to a NUL or the end of the returned bytes, spaces trimmed.
std::string DescriptorText(const std::uint8_t* descriptor, std::size_t size, std::uint32_t offset) {
  // An offset of 0 means the descriptor carries no such string, and an offset at or past the
  // returned bytes cannot be read, so both give empty text.
  if (offset == 0 || offset >= size) return {};
  std::string text;
  // The copy stops at the end of the returned bytes even when no NUL comes first.
  for (std::size_t i = offset; i < size && descriptor[i] != 0; ++i) text += static_cast<char>(descriptor[i]);
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // For "  RPI  ", first is 2 and find_last_not_of is 4, so the length is 4 - 2 + 1 = 3 and the
  // result is "RPI".
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool IsValidImage(const std::uint8_t* bytes, std::size_t size) {
  // The image must be whole blocks, from one block up to kMaxImageSize; 1536 bytes, for example,
  // gives 3 blocks.
  if (bytes == nullptr || size < kBlockSize || size > kMaxImageSize || size % kBlockSize != 0) return false;
  const std::size_t blocks = size / kBlockSize;
  std::size_t first = 0;  // index of the first RP2350 block
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::uint8_t* block = bytes + i * kBlockSize;
    // The two start magic words are at offsets 0 and 4 and the end magic word at 508; any block
    // that fails rejects the whole image.
    if (LoadLe32(block) != kMagicStart0 || LoadLe32(block + 4) != kMagicStart1 || LoadLe32(block + 508) != kMagicEnd) return false;
    const std::uint32_t flags = LoadLe32(block + 8);
    // The family-ID flag must be set and the not-main-flash flag clear.
    if (!(flags & kFlagFamilyPresent) || (flags & kFlagNotMainFlash)) return false;
    if (LoadLe32(block + 16) != kPayloadSize) return false;
    const std::uint32_t family = LoadLe32(block + 28);
    // An absolute-family block is accepted only at index 0 with its fixed address, and the
    // numbering then starts from the second block; anywhere else it fails the family check below.
    if (family == kFamilyAbsolute && i == 0 && LoadLe32(block + 12) == kAbsoluteBlockAddress) {
      first = 1;
      continue;
    }
    if (family != kFamilyRp2350ArmSecure) return false;
  }
  // An image made of the absolute block alone leaves a count of 0 and is rejected.
  const std::size_t count = blocks - first;
  if (count == 0) return false;
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint8_t* block = bytes + (first + n) * kBlockSize;
    const std::uint64_t target = LoadLe32(block + 12);
    // The block number at offset 20 must equal the block's position and the total at offset 24
    // must equal count.
    if (LoadLe32(block + 20) != n || LoadLe32(block + 24) != count) return false;
    // Block n must target kFlashStart + 256 * n; the third block (n = 2), for example, targets
    // kFlashStart + 512. The target is widened to 64 bits so the sum on the next line cannot wrap.
    if (target != kFlashStart + std::uint64_t{kPayloadSize} * n) return false;
    // Each payload must end at or before kFlashWriteEnd, which allows at most 0x3FE000 / 256 =
    // 16352 blocks, fewer than the 16384 that kMaxImageSize allows.
    if (target + kPayloadSize > kFlashWriteEnd) return false;
  }
  return true;
}

bool CheckInfoFile(const char* text, std::size_t size) {
  if (text == nullptr || size == 0 || size > kMaxInfoFileSize) return false;
  int bootloader = 0, model = 0, board = 0;
  std::string_view rest(text, size);
  while (true) {
    // A last line without a newline is still checked, because the loop breaks only after the
    // tests.
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    // The bootloader line matches on its 16-character prefix, the other two lines only exactly. A
    // repeated line makes its count 2, which fails.
    if (line.substr(0, 16) == "UF2 Bootloader v") ++bootloader;
    if (line == "Model: Raspberry Pi RP2350") ++model;
    if (line == "Board-ID: RP2350") ++board;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return bootloader == 1 && model == 1 && board == 1;
}

StorageIdentity ReadStorageIdentity(const std::uint8_t* descriptor, std::size_t size) {
  // STORAGE_DEVICE_DESCRIPTOR: VendorIdOffset at 12, ProductIdOffset at 16, BusType at 28.
  StorageIdentity identity;
  // A descriptor shorter than 40 bytes gives ok = false and empty strings.
  if (descriptor == nullptr || size < 40) return identity;
  identity.ok = true;
  identity.busType = LoadLe32(descriptor + 28);
  // The offsets are read from the descriptor itself, and DescriptorText rejects any offset outside
  // the returned bytes.
  identity.vendor = DescriptorText(descriptor, size, LoadLe32(descriptor + 12));
  identity.product = DescriptorText(descriptor, size, LoadLe32(descriptor + 16));
  return identity;
}

bool IsBootIdentity(const StorageIdentity& identity) {
  // The comparisons are exact and case-sensitive, applied after DescriptorText has trimmed the
  // spaces.
  return identity.ok && identity.busType == kBusTypeUsb && identity.vendor == "RPI" && identity.product == "RP2350";
}

bool IsBootVolumeInfo(const std::wstring& label, const std::wstring& fileSystem) {
  return label == L"RP2350" && fileSystem == L"FAT";
}

}  // namespace fwload

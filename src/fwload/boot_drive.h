// The pure rules for the firmware loader: what a well-formed RP2350 UF2 image is, and what
// makes a drive an RP2350 boot drive (its storage identity and its INFO_UF2.TXT). No
// windows.h: built natively too, with sanitizers and a fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fwload {

// Name of the image on the boot drive.
inline constexpr wchar_t kImageFileName[] = L"quillcrest_pico_rp2350.uf2";
inline constexpr std::size_t kMaxImageSize = 0x800000;
inline constexpr std::size_t kMaxInfoFileSize = 1024;
inline constexpr std::size_t kDescriptorBufferSize = 1024;

// Every block a UF2 block of the RP2350 Arm-secure family, numbered and addressed
// contiguously from the start of flash, short of the last 8 KiB of the first 4 MiB; an
// absolute-address block is allowed only first.
bool IsValidImage(const std::uint8_t* bytes, std::size_t size);

// INFO_UF2.TXT of an RP2350 boot ROM: 1 to 1024 bytes; exactly one "UF2 Bootloader v..."
// line, exactly one "Model: Raspberry Pi RP2350" and exactly one "Board-ID: RP2350".
bool CheckInfoFile(const char* text, std::size_t size);

// What a STORAGE_DEVICE_DESCRIPTOR (as returned, `size` bytes) says about the device.
struct StorageIdentity {
  bool ok = false;  // at least 40 bytes were returned
  std::uint32_t busType = 0;
  std::string vendor;
  std::string product;
};
StorageIdentity ReadStorageIdentity(const std::uint8_t* descriptor, std::size_t size);

// Bus USB (7), vendor "RPI", product "RP2350".
bool IsBootIdentity(const StorageIdentity& identity);

// The volume label and file system name the boot ROM's drive reports.
bool IsBootVolumeInfo(const std::wstring& label, const std::wstring& fileSystem);

}  // namespace fwload

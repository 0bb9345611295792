// The firmware loader over the real system: RP2350 boot drives found by drive letter, the
// image written as a file onto them, and the device set that lists ports through a loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fwload/loader.h"
#include "pico/devices.h"

namespace fwload {

// Roots ("E:\") of the connected RP2350 boot drives, A to Z.
std::vector<std::wstring> BootVolumes();

// Everything that makes a genuine RP2350 boot drive: removable or fixed, a USB storage
// device of vendor "RPI", product "RP2350", label "RP2350", file system "FAT", and the boot
// ROM's INFO_UF2.TXT. Never shows a system error dialog.
bool IsBootVolume(const std::wstring& root);

// The parts of IsBootVolume: the storage device's identity, and what the volume itself
// reports (drive type, label, file system, info file).
bool HasBootIdentity(const std::wstring& root);
bool HasBootVolumeInfo(const std::wstring& root);

// Writes the image as root + "quillcrest_pico_rp2350.uf2"; true when every byte was written.
bool WriteImage(const std::wstring& root, const std::uint8_t* bytes, std::size_t size);

// list = BootVolumes; write = IsBootVolume checked again, then WriteImage.
Volumes SystemVolumes();

// A device set that lists `devices` and passes the result through the loader.
pico::Devices WithLoader(pico::Devices devices, std::shared_ptr<Loader> loader);

}  // namespace fwload

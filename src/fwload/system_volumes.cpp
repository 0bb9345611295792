/*
 * Finds boot drives among the drive letters A to Z and writes the firmware image onto them using
 * Windows file and device calls. A root qualifies in stages: the cheap checks come first (root
 * form, drive type), then the storage identity, then the volume label, file system and
 * INFO_UF2.TXT contents. Each touch of a drive happens under CriticalErrorsSuppressed, so a board
 * that vanished gives a failed call rather than a system dialog. SystemVolumes bundles the listing
 * and the checked write for the loader, and WithLoader routes each port listing through
 * Loader::List.
 */
#include "fwload/system_volumes.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>

#include "base/unique_handle.h"
#include "fwload/boot_drive.h"

namespace fwload {
namespace detail {
// Test builds only (seam.cpp): skip the storage identity and the file system name, which a
// drive mapped to a folder under Wine cannot give.
std::atomic<bool> relaxedVolumeChecks{false};
}  // namespace detail

namespace {

// Test builds may switch this on through seam.cpp; otherwise the atomic stays false and every
// check runs.
bool Relaxed() { return detail::relaxedVolumeChecks.load(std::memory_order_acquire); }

using UniqueFile = base::UniqueHandle<base::FileTraits>;

// No "insert a disk" or "drive not ready" box while a boot drive is touched: the board may
// go away at any moment.
class CriticalErrorsSuppressed {
 public:
  CriticalErrorsSuppressed() {
    // When the mode can't be set, the sentinel stays, and the destructor then leaves the thread's
    // error mode alone.
    if (!::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_)) previous_ = kUnset;
  }
  ~CriticalErrorsSuppressed() {
    if (previous_ != kUnset) ::SetThreadErrorMode(previous_, nullptr);
  }
  CriticalErrorsSuppressed(const CriticalErrorsSuppressed&) = delete;
  CriticalErrorsSuppressed& operator=(const CriticalErrorsSuppressed&) = delete;

 private:
  // Marks that no previous mode was recorded.
  static constexpr DWORD kUnset = 0xFFFFFFFF;
  DWORD previous_ = kUnset;
};

bool IsRootPath(const std::wstring& root) {
  // Accepts exactly a letter, a colon and a backslash, as in "E:\"; "E:", "E:\x" and "\\server\"
  // all fail.
  if (root.size() != 3 || root[1] != L':' || root[2] != L'\\') return false;
  const wchar_t letter = root[0];
  return (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
}

// Only removable and fixed drives can be a board's boot drive; network, optical and RAM
// drives are passed over before anything opens them.
bool HasBootDriveType(const std::wstring& root) {
  // Only the root path is queried here, so nothing on the drive is opened yet.
  const UINT type = ::GetDriveTypeW(root.c_str());
  return type == DRIVE_REMOVABLE || type == DRIVE_FIXED;
}

}  // namespace

bool HasBootIdentity(const std::wstring& root) {
  if (!IsRootPath(root)) return false;
  // "E:\" becomes "\\.\E:", the volume's device path, which the storage property query needs.
  const std::wstring device = L"\\\\.\\" + root.substr(0, 2);
  std::uint8_t buffer[kDescriptorBufferSize] = {};
  DWORD returned = 0;
  {
    CriticalErrorsSuppressed quiet;
    // Desired access zero asks for neither read nor write rights, which is enough for the property
    // query.
    UniqueFile volume(::CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
    if (!volume) return false;
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    if (!::DeviceIoControl(volume.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer, sizeof(buffer),
                           &returned, nullptr)) {
      return false;
    }
  }
  // The error mode is restored before parsing; the parser sees no more than the byte count the
  // query reported, capped at the buffer size.
  return IsBootIdentity(ReadStorageIdentity(buffer, std::min<std::size_t>(returned, sizeof(buffer))));
}

bool HasBootVolumeInfo(const std::wstring& root) {
  if (!IsRootPath(root) || !HasBootDriveType(root)) return false;
  CriticalErrorsSuppressed quiet;
  wchar_t label[MAX_PATH + 1] = {};
  wchar_t fileSystem[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, fileSystem,
                               MAX_PATH + 1)) {
    return false;
  }
  // Relaxed mode passes "FAT" in place of the reported file system, so only the label decides this
  // step.
  if (!IsBootVolumeInfo(label, Relaxed() ? std::wstring(L"FAT") : std::wstring(fileSystem))) return false;
  UniqueFile info(::CreateFileW((root + L"INFO_UF2.TXT").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  if (!info) return false;
  // The buffer holds one byte beyond kMaxInfoFileSize and is read whole, and CheckInfoFile gets
  // the count actually read.
  char text[kMaxInfoFileSize + 1] = {};
  DWORD read = 0;
  if (!::ReadFile(info.get(), text, sizeof(text), &read, nullptr)) return false;
  return CheckInfoFile(text, read);
}

bool IsBootVolume(const std::wstring& root) {
  if (!IsRootPath(root) || !HasBootDriveType(root)) return false;
  // The drive type is checked before the identity query, so network, optical and RAM drives are
  // never opened; relaxed mode skips the identity.
  return (Relaxed() || HasBootIdentity(root)) && HasBootVolumeInfo(root);
}

std::vector<std::wstring> BootVolumes() {
  std::vector<std::wstring> roots;
  const DWORD drives = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit i of the mask stands for letter 'A' + i; bit 4 set, for example, yields "E:\".
    if (!(drives & (1u << i))) continue;
    const std::wstring root{static_cast<wchar_t>(L'A' + i), L':', L'\\'};
    if (IsBootVolume(root)) roots.push_back(root);
  }
  return roots;
}

bool WriteImage(const std::wstring& root, const std::uint8_t* bytes, std::size_t size) {
  // Only a root ending in a backslash and a non-empty image are accepted; anything else fails
  // before a file is created.
  if (root.empty() || root.back() != L'\\' || bytes == nullptr || size == 0) return false;
  CriticalErrorsSuppressed quiet;
  // Share mode 0 and CREATE_ALWAYS open the file exclusively and replace any earlier image file of
  // that name.
  UniqueFile file(::CreateFileW((root + kImageFileName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  std::size_t written = 0;
  while (written < size) {
    // Writes in chunks of at most 64 KiB: 150000 bytes go as 65536, 65536 and 18928.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - written, 65536));
    DWORD done = 0;
    // A failed call or a write of zero bytes ends the loop, leaving written short of size, so the
    // result is false.
    if (!::WriteFile(file.get(), bytes + written, piece, &done, nullptr) || done == 0) break;
    written += done;
  }
  ::FlushFileBuffers(file.get());
  return written == size;
}

Volumes SystemVolumes() {
  return Volumes{BootVolumes, [](const std::wstring& root, const std::uint8_t* bytes, std::size_t size) {
                   // The drive is checked again at write time, so a letter that stopped being a
                   // boot drive after the listing is not written to.
                   return IsBootVolume(root) && WriteImage(root, bytes, size);
                 }};
}

pico::Devices WithLoader(pico::Devices devices, std::shared_ptr<Loader> loader) {
  auto list = devices.list;
  return pico::Devices{[list, loader] {
                         // A device set without a list function gives an empty port list instead
                         // of a call through an empty std::function.
                         std::vector<std::wstring> ports = list ? list() : std::vector<std::wstring>();
                         // Without a loader the ports pass through unchanged; open is moved across
                         // as it stands.
                         return loader ? loader->List(ports) : ports;
                       },
                       std::move(devices.open)};
}

}  // namespace fwload

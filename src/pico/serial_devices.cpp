/*
 * Lists the COM ports that may belong to a hardware key. It reads the ports the system currently
 * lists under the SERIALCOMM device map and the PortName values recorded for USB devices whose key
 * matches IsKeyDeviceName. Both walks upper-case names that pass IsPortName, and SelectPorts keeps
 * the candidates that are also present. SerialDevices pairs this listing with OpenSerial.
 */
#include <windows.h>

#include "base/unique_handle.h"
#include "pico/devices.h"
#include "pico/reply.h"

namespace pico {
namespace {

// Null is the invalid key, and RegCloseKey releases a valid one.
struct RegKeyTraits {
  using Native = HKEY;
  static Native Invalid() { return nullptr; }
  static void Close(Native h) { ::RegCloseKey(h); }
};
using UniqueRegKey = base::UniqueHandle<RegKeyTraits>;

UniqueRegKey OpenKey(HKEY parent, const wchar_t* path, REGSAM access) {
  HKEY key = nullptr;
  // Any failure returns an empty key, which callers test and then treat as finding no ports.
  if (::RegOpenKeyExW(parent, path, 0, access, &key) != ERROR_SUCCESS) return {};
  return UniqueRegKey(key);
}

// A COM name from registry data of at most 126 bytes in a zero-filled 128-byte buffer.
void AppendPortName(const wchar_t* data, std::vector<std::wstring>& out) {
  // The view ends at the first zero character, and names that fail IsPortName are dropped.
  const std::wstring_view name(data);
  if (IsPortName(name)) out.push_back(UpperCase(name));
}

std::vector<std::wstring> PresentPorts() {
  std::vector<std::wstring> ports;
  UniqueRegKey key = OpenKey(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", KEY_QUERY_VALUE);
  if (!key) return ports;
  // The index bound caps the walk. Failing or non-string entries are skipped rather than ending
  // it, and only ERROR_NO_MORE_ITEMS stops it.
  for (DWORD index = 0; index < 10000; ++index) {
    wchar_t name[256];
    DWORD nameLength = 256;
    wchar_t data[64] = {};
    DWORD dataSize = 126;
    DWORD type = 0;
    const LSTATUS status = ::RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type,
                                           reinterpret_cast<BYTE*>(data), &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // A value longer than 126 bytes gives ERROR_MORE_DATA and is skipped here.
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    AppendPortName(data, ports);
  }
  return ports;
}

// Calls visit(name) for every subkey name of key.
template <typename Visit>
void ForEachSubkey(HKEY key, Visit visit) {
  for (DWORD index = 0; index < 100000; ++index) {
    wchar_t name[256];
    DWORD nameLength = 256;
    const LSTATUS status = ::RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    visit(name);
  }
}

std::vector<std::wstring> CandidatePorts() {
  std::vector<std::wstring> ports;
  UniqueRegKey usb = OpenKey(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\USB", KEY_ENUMERATE_SUB_KEYS);
  if (!usb) return ports;
  // For each USB device key that matches, every instance subkey is visited and its Device
  // Parameters\PortName is read; a device key that cannot be opened is skipped.
  ForEachSubkey(usb.get(), [&](const wchar_t* deviceName) {
    if (!IsKeyDeviceName(deviceName)) return;
    UniqueRegKey device = OpenKey(usb.get(), deviceName, KEY_ENUMERATE_SUB_KEYS);
    if (!device) return;
    ForEachSubkey(device.get(), [&](const wchar_t* instance) {
      const std::wstring parameters = std::wstring(instance) + L"\\Device Parameters";
      wchar_t data[64] = {};
      DWORD dataSize = 126;
      if (::RegGetValueW(device.get(), parameters.c_str(), L"PortName", RRF_RT_REG_SZ, nullptr, data, &dataSize) ==
          ERROR_SUCCESS) {
        AppendPortName(data, ports);
      }
    });
  });
  return ports;
}

}  // namespace

Devices SerialDevices() {
  // The lambda reads both registry lists again on every call rather than once here.
  return Devices{[] { return SelectPorts(PresentPorts(), CandidatePorts()); }, OpenSerial};
}

}  // namespace pico

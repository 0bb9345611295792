// The registry search of the real device set, over keys this test writes into the Wine
// prefix's registry (and removes again): USB device instances with their PortName values
// and the serial ports the system reports as present.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pico/devices.h"

namespace {

// Keys under HKEY_LOCAL_MACHINE: USB device instances, whose Device Parameters subkey holds
// PortName, and the serial device map, whose values name the ports that are present.
constexpr wchar_t kUsb[] = L"SYSTEM\\CurrentControlSet\\Enum\\USB";
constexpr wchar_t kSerialComm[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Writes the test's registry entries and removes them when it ends.
class RegistryBoards : public ::testing::Test {
 protected:
  // Deletes each device tree the test created and each serial map value it added. If the map key
  // cannot be opened for writing, its values are left alone.
  void TearDown() override {
    for (const std::wstring& device : devices_) {
      ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kUsb) + L"\\" + device).c_str());
    }
    HKEY comm = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_SET_VALUE, &comm) == ERROR_SUCCESS) {
      for (const std::wstring& value : present_) ::RegDeleteValueW(comm, value.c_str());
      ::RegCloseKey(comm);
    }
  }

  // Records each device key once, so TearDown deletes it once, and creates the instance's Device
  // Parameters key. PortName is written as REG_SZ, with its terminating NUL counted in the byte
  // size, or, for REG_DWORD, as the number 5, ignoring portName.
  void UsbInstance(const std::wstring& device, const std::wstring& instance, const std::wstring& portName,
                   DWORD type = REG_SZ) {
    if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) devices_.push_back(device);
    const std::wstring path = std::wstring(kUsb) + L"\\" + device + L"\\" + instance + L"\\Device Parameters";
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    if (type == REG_SZ) {
      ::RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(portName.c_str()),
                       static_cast<DWORD>((portName.size() + 1) * sizeof(wchar_t)));
    } else {
      const DWORD number = 5;
      ::RegSetValueExW(key, L"PortName", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    ::RegCloseKey(key);
  }

  // Value names are numbered by how many values were added before, so each call adds a distinct
  // value whose data is the port name.
  void Present(const std::wstring& port) {
    const std::wstring value = L"\\Device\\QcTestSerial" + std::to_wstring(present_.size());
    present_.push_back(value);
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                     static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
  }

  std::vector<std::wstring> devices_;
  std::vector<std::wstring> present_;
};

TEST_F(RegistryBoards, ListsPresentPortsOfKeyDevicesOnlyInCodeUnitOrder) {
  UsbInstance(L"VID_2E8A&PID_0009", L"E6614103E7", L"COM903");
  UsbInstance(L"VID_2E8A&PID_0009&MI_00", L"6&2c7c6ba2&0&0000", L"COM910");  // composite interface
  UsbInstance(L"VID_2E8A&PID_0009", L"A000000001", L"com904");              // lower case
  UsbInstance(L"VID_2E8A&PID_0009", L"A000000002", L"COM905");              // once connected, now unplugged
  UsbInstance(L"VID_2E8A&PID_00091", L"B000000001", L"COM906");             // a different product
  UsbInstance(L"VID_1234&PID_0009", L"C000000001", L"COM907");              // another vendor's device
  UsbInstance(L"VID_2E8A&PID_0009", L"D000000001", L"COM1234");             // not a COM name
  UsbInstance(L"VID_2E8A&PID_0009", L"D000000002", L"\\\\.\\COM908");
  UsbInstance(L"VID_2E8A&PID_0009", L"D000000003", L"", REG_DWORD);
  UsbInstance(L"VID_2E8A&PID_0009", L"D000000004", L"COM903");              // same port twice
  for (const wchar_t* port : {L"COM903", L"COM910", L"COM904", L"COM906", L"COM907", L"COM908", L"COM1234"}) {
    Present(port);
  }

  std::vector<std::wstring> ports = pico::SerialDevices().list();
  // Whatever else the prefix has registered, ours come out exactly like this.
  std::vector<std::wstring> ours;
  for (const std::wstring& p : ports) {
    // Keeps only six-character names starting with COM9, the range this test uses, so ports the
    // prefix already has do not disturb the comparison.
    if (p.size() == 6 && p.compare(0, 4, L"COM9") == 0) ours.push_back(p);
  }
  EXPECT_EQ(ours, (std::vector<std::wstring>{L"COM903", L"COM904", L"COM910"}));
}

// Code-unit order compares COM1 with COM3 at the fourth character, so COM10 comes before COM3
// although 10 is greater than 3.
TEST_F(RegistryBoards, OrderPutsComTenBeforeComThree) {
  UsbInstance(L"VID_2E8A&PID_0009", L"E000000003", L"COM3");
  UsbInstance(L"VID_2E8A&PID_0009", L"E000000010", L"COM10");
  Present(L"COM3");
  Present(L"COM10");
  std::vector<std::wstring> ports = pico::SerialDevices().list();
  const auto ten = std::find(ports.begin(), ports.end(), L"COM10");
  const auto three = std::find(ports.begin(), ports.end(), L"COM3");
  ASSERT_NE(ten, ports.end());
  ASSERT_NE(three, ports.end());
  EXPECT_LT(ten, three);
}

}  // namespace

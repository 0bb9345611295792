// The device set every device procedure goes through: which ports to try, and how to open
// one. The real set reads the registry; tests and the firmware loader supply their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pico/transport.h"

namespace pico {

struct Devices {
  // COM port names ("COM7"), upper case, in the order to try them. Called often and from
  // worker threads; keeps no state and opens no port.
  std::function<std::vector<std::wstring>()> list;
  // Opens one port; null on failure.
  std::function<std::unique_ptr<Transport>(const std::wstring&)> open;
};

// The boards connected now: present serial ports (HARDWARE\DEVICEMAP\SERIALCOMM) that a USB
// device with VID 2E8A and PID 0009 has recorded as its PortName; opened with OpenSerial.
Devices SerialDevices();

}  // namespace pico

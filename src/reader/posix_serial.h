// The hardware key's serial port on POSIX systems, behind the same line transport the
// program's COM-port code implements.
#pragma once

#include <memory>
#include <string>

#include "pico/line_transport.h"

namespace reader {

// Opens a serial device (a tty or pty such as /dev/ttyACM0) exclusively: raw, 115200 8N1,
// no flow control, DTR raised where the device has it, both directions flushed. Null with
// a reason on failure.
std::unique_ptr<pico::Transport> OpenSerialPort(const std::string& path, std::string& why);

}  // namespace reader

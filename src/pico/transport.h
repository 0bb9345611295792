// The byte link to a hardware key: a line-oriented transport over a COM port opened for
// overlapped I/O. A transport lives for one exchange; every wait ends early when the
// caller's cancel event (manual reset, may be null) is signalled.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "pico/error.h"
#include "pico/line_transport.h"

namespace pico {

// Opens "COM" + 1..3 digits (any case) exclusively, 115200 8N1 without flow control,
// with DTR raised and both directions purged. Null on any failure.
std::unique_ptr<Transport> OpenSerial(const std::wstring& portName);

namespace detail {
// The serial transport over an already opened overlapped handle (which it then owns):
// the tests run the line rules over a named pipe.
std::unique_ptr<Transport> TransportOverHandle(HANDLE port);
}  // namespace detail

}  // namespace pico

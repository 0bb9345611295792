// The byte link to a hardware key: a line-oriented transport over a COM port opened for
// overlapped I/O. A transport lives for one exchange; every wait ends early when the
// caller's cancel event (manual reset, may be null) is signalled.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "pico/error.h"

namespace pico {

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends the line followed by LF.
  virtual Error WriteLine(const std::string& line, std::uint32_t timeoutMs, HANDLE cancel) = 0;
  // Receives one line without its LF and without any CR. The timeout bounds the whole call.
  // A line longer than 80 characters ends in BadReply; its unread rest stays in the port.
  virtual Error ReadLine(std::string& line, std::uint32_t timeoutMs, HANDLE cancel) = 0;
};

// Opens "COM" + 1..3 digits (any case) exclusively, 115200 8N1 without flow control,
// with DTR raised and both directions purged. Null on any failure.
std::unique_ptr<Transport> OpenSerial(const std::wstring& portName);

namespace detail {
// The serial transport over an already opened overlapped handle (which it then owns):
// the tests run the line rules over a named pipe.
std::unique_ptr<Transport> TransportOverHandle(HANDLE port);
}  // namespace detail

}  // namespace pico

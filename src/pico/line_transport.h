// The byte link to a hardware key as the commands see it: one line out, one line in.
// Pure (no windows.h): the program's COM-port transport and the reader's POSIX serial
// transport both implement it, and the command code above it builds on every system.
#pragma once

#include <cstdint>
#include <string>

#include "pico/error.h"

namespace pico {

// What ends a wait early: on Windows a manual-reset event HANDLE (may be null); the POSIX
// transport takes null only (the reader is stopped with Ctrl+C instead).
using Cancel = void*;

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends the line followed by LF.
  virtual Error WriteLine(const std::string& line, std::uint32_t timeoutMs, Cancel cancel) = 0;
  // Receives one line without its LF and without any CR. The timeout bounds the whole call.
  // A line longer than 80 characters ends in BadReply; its unread rest stays in the port.
  virtual Error ReadLine(std::string& line, std::uint32_t timeoutMs, Cancel cancel) = 0;
};

}  // namespace pico

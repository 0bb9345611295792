// Result codes of every transport and device operation. The numbers are shown to the user
// inside "pico.chyba", so they never change.
#pragma once

#include <cstdint>

namespace pico {

enum class Error : std::uint32_t {
  Ok = 0,
  NotPrepared = 2,      // no secret on the device, or no prepared device connected
  AlreadyPrepared = 3,  // the device holds a secret already, or only prepared ones are connected
  Timeout = 4,          // our time limit ran out, or the device answered "E TIMEOUT"
  Cancelled = 5,
  BadReply = 6,         // malformed, unexpected or longer than 80 characters
  IoError = 7,
  OldFirmware = 8,      // the previous firmware generation ("TESSARY-PICO 1 ")
  DeviceFailure = 9,    // a numbered step failed (the device's OTP step or one of ours)
  OldChipRevision = 10, // revision A2, and the user has not agreed to use it
};

}  // namespace pico

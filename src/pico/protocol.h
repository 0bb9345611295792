// The hardware key's commands and the procedures built on them: identifying a device,
// answering a challenge, preparing a blank board and waiting for a restarted one. Every
// procedure opens a fresh transport for each exchange and runs on a worker thread; the
// cancel event (manual reset, may be null where allowed) is the only input from outside.
#pragma once

#include <windows.h>

#include <cryptopp/secblock.h>

#include <cstdint>
#include <functional>
#include <string>

#include "pico/devices.h"
#include "pico/error.h"
#include "pico/commands.h"
#include "pico/reply.h"
#include "pico/transport.h"

namespace pico {

enum class Phase : std::uint32_t { Searching = 0, PressToLock = 1, Locking = 2, PressToStore = 3, Storing = 4 };

struct PrepareOptions {
  bool acceptOldChip = false;               // the user agreed to prepare a revision-A2 board
  std::function<void(Phase)> onPhase;       // called on the worker thread; may be empty
  std::int32_t* stepOut = nullptr;          // the step of a DeviceFailure
  bool* wasLockedOut = nullptr;             // whether the board found was Locked already
  std::wstring port;                        // when not empty, only this port is considered
  std::wstring* portOut = nullptr;          // the port of the board that was used
  std::uint32_t settleMs = 300;             // pause after a restart reply
  std::uint32_t reappearMs = 15000;         // how long a restarted board may take to answer
  std::uint32_t pollMs = 250;               // polling interval while waiting for a board
  std::uint32_t cancelSettleMs = 1000;      // pause after a cancelled lock or store
  std::uint32_t cancelReappearMs = 8000;    // how long the check after that may take
};

// Host step numbers of DeviceFailure (the device's own OTP steps are 1..999 as it sends them).
inline constexpr std::int32_t kStepNoReappear = 91;
inline constexpr std::int32_t kStepTooManyRestarts = 92;
inline constexpr std::int32_t kStepNotReadyAfterStore = 93;

// Finds a prepared board among the connected ones and has it answer the 32-byte challenge
// (after a press of its button). Keeps polling while no board is connected, until cancelled.
Error Respond(const CryptoPP::SecByteBlock& challenge, CryptoPP::SecByteBlock& response, HANDLE cancel,
              const Devices& devices);

// Finds a blank board, locks it for good and stores the 32-byte secret (null: lock only),
// following the board through its restarts.
Error Prepare(const CryptoPP::SecByteBlock* secret, HANDLE cancel, const Devices& devices, PrepareOptions options);

// Waits until `port` is listed and identifies; false when totalMs passed or cancel was
// signalled.
bool WaitForDevice(const Devices& devices, const std::wstring& port, std::uint32_t totalMs, std::uint32_t pollMs,
                   Status& status, HANDLE cancel);

namespace detail {
// The fixed limits of Respond and Prepare; test builds can shorten them (protocol_seam.cpp).
struct Timing {
  std::uint32_t identifyMs = 1000;   // budget of every identification
  std::uint32_t commandMs = 40000;   // reply limit of challenge, lock and store
  std::uint32_t searchPauseMs = 500; // pause between two searches that found nothing
};
Timing CurrentTiming();
void SetTimingForTesting(const Timing* timing);  // null restores the defaults
}  // namespace detail

}  // namespace pico

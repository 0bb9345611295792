// Preparing hardware keys: the guided procedure behind Security → Prepare Raspberry Pi Pico 2…
// and the new-password dialog's "Program a Pico 2…". A new secret (or one from a recovery
// code) goes into a first board, its recovery code is shown once, and any number of backup
// boards get the same secret. A firmware loader watches for boards in BOOTSEL mode all along.
#pragma once

#include <windows.h>

#include <cryptopp/secblock.h>

#include <memory>
#include <string>

namespace fwload {
class Loader;
}

namespace picosetup {

// The whole procedure, on the user-interface thread. True when at least one board was
// prepared (the completion message was shown).
bool Prepare(HWND owner);

// What the first step tells the workflow.
struct StepOutcome {
  bool recoveryChosen = false;  // ended with the recovery-code button
  bool wasLocked = false;       // the board was found locked (and the step succeeded)
  std::wstring port;            // the board's port
};

// One device step in the waiting dialog: lock only (secret null) or lock and store, or store
// only on the pinned port. Reports a failure to the user; true on success.
bool RunStep(HWND owner, const CryptoPP::SecByteBlock* secret, const char* messageKey, bool showRecoveryButton,
             StepOutcome* outcome, const std::wstring& pin);

// The loader of the running preparation, or empty outside one. Any thread.
std::shared_ptr<fwload::Loader> CurrentLoader();

}  // namespace picosetup

// Set or change the document's password, and insert a generated password or passphrase.
#include <windows.h>

#include <string>

#include "bars/status_bar.h"
#include "crypto/generator.h"
#include "i18n/i18n.h"
#include "mainwnd/command_ui.h"
#include "mainwnd/doc_commands.h"
#include "mainwnd/state.h"
#include "msg/message_box.h"

namespace mainwnd {
namespace {

// Overwrites a narrow secret in a way the compiler keeps, then empties it.
void WipeNarrow(std::string& secret) {
  // Writing through a volatile pointer keeps these stores from being dropped as dead writes before
  // the clear.
  volatile char* at = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) at[i] = 0;
  secret.clear();
}

}  // namespace

void ChangePassword() {
  WindowState& s = State();
  if (!WindowUsable()) return;
  const bool hadPassword = s.hasPassword;
  bool deviceDefault = false;
  if (hadPassword) {
    // VerifyCurrent can update hasPassword, and the window may be gone after the dialog, so both
    // are checked again. A verified document that no longer has a password stops here.
    const bool verified = keyflow::VerifyCurrent(SyncMode(), s.name, s.key, &s.hasPassword);
    if (WindowUsable()) FocusEditor();
    if (!verified || !WindowUsable() || !s.hasPassword) return;
    // The new-key dialog starts on the device scheme when the current key already uses it.
    deviceDefault = s.key.deviceKind == cryptolayer::kDeviceScheme;
  }
  cryptolayer::Key key;
  const bool chosen = keyflow::NewKey(SyncMode(), hadPassword ? pwd::NewPurpose::Change : pwd::NewPurpose::First,
                                      s.name, deviceDefault, false, key);
  if (WindowUsable()) FocusEditor();
  if (!chosen || !WindowUsable()) return;
  // quiet follows hadPassword. A changed password gets the information message below instead of
  // the saved notice, while a first password gets the notice.
  const bool saved = Save(SaveMode::Save, &key, hadPassword);
  if (saved && hadPassword && s.hasPassword && WindowUsable()) {
    msg::ShowOk(s.main, msg::Kind::Information, i18n::Tr("hlaska.heslo_zmeneno"));
  }
  if (WindowUsable()) FocusEditor();
}

void InsertRandom(bool passphrase) {
  const std::vector<std::string>* words = nullptr;
  if (passphrase) {
    words = cryptolayer::WordList();
    // A passphrase needs the word list. Without it the command does nothing.
    if (words == nullptr) return;
  }
  std::string generated = passphrase ? cryptolayer::RandomPassphrase(*words) : cryptolayer::RandomPassword();
  if (generated.empty()) {
    msg::ShowOk(State().main, msg::Kind::Error, i18n::Tr("hlaska.generator"));
    return;
  }
  // ASCII only: one UTF-16 unit per byte.
  WipedText text(generated.size());
  for (std::size_t i = 0; i < generated.size(); ++i) text.data()[i] = static_cast<unsigned char>(generated[i]);
  // The narrow copy is wiped once the wide copy exists. The wide copy is released after the insert
  // whether or not it succeeded.
  WipeNarrow(generated);
  const bool inserted = InsertAtCursor(text);
  text.Release();
  if (!inserted) {
    msg::ShowOk(State().main, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"));
    return;
  }
  FocusEditor();
  bars::Notice(passphrase ? "lista.fraze_vlozena" : "lista.heslo_vlozeno", {}, true);
}

}  // namespace mainwnd

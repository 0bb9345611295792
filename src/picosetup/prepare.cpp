#include "picosetup/prepare.h"

#include <cstdint>
#include <new>
#include <utility>

#include "crypto/random_source.h"
#include "fwload/embedded.h"
#include "fwload/loader.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "msg/message_box.h"
#include "pico/error.h"
#include "picosetup/pico_dialog.h"
#include "picosetup/recovery_code.h"
#include "picosetup/recovery_dialog.h"

namespace picosetup {

namespace {

constexpr unsigned kErrorOk = 0x10;
constexpr unsigned kWarningOk = 0x30;
constexpr unsigned kInformationOk = 0x40;
constexpr unsigned kQuestionYesNo = 0x24;
// Locking a board for good is the person's decision: Yes answers only to their click or key.
constexpr unsigned kWarningYesNoDefaultNo = 0x20134;
constexpr int kYes = 6;

// The loader of the running preparation; replaced and copied only under the lock.
SRWLOCK g_loaderLock = SRWLOCK_INIT;
std::shared_ptr<fwload::Loader> g_loader;

void SetCurrentLoader(std::shared_ptr<fwload::Loader> loader) {
  ::AcquireSRWLockExclusive(&g_loaderLock);
  g_loader.swap(loader);
  ::ReleaseSRWLockExclusive(&g_loaderLock);
  // The previous loader (if this was its last reference) goes outside the lock.
}

// Set when the completion message is formatted; read and cleared by Prepare.
thread_local bool t_prepared = false;

// Empties the current loader however the workflow ends.
struct LoaderScope {
  ~LoaderScope() { SetCurrentLoader(nullptr); }
};

bool Ask(HWND owner, const std::wstring& text, unsigned flags) { return msg::ShowFlags(owner, text, flags) == kYes; }

void ShowDone(HWND owner, int count) {
  const std::wstring text = i18n::TrCount("pico.hotovo", count);
  t_prepared = true;
  msg::ShowFlags(owner, text, kInformationOk);
}

// Backups with the same secret until the user declines; `count` boards are prepared so far.
void Backups(HWND owner, const CryptoPP::SecByteBlock& secret, int count) {
  for (;;) {
    const std::wstring question =
        count == 1 ? i18n::Tr("pico.zalozni_otazka") : i18n::TrCount("pico.zalozni_dalsi", count);
    if (!Ask(owner, question, kQuestionYesNo)) {
      ShowDone(owner, count);
      return;
    }
    if (!Ask(owner, i18n::Tr("pico.zamknout_otazka"), kWarningYesNoDefaultNo)) continue;
    if (RunStep(owner, &secret, "pico.zalozni_vyzva", false, nullptr, std::wstring())) ++count;
  }
}

void Workflow(HWND owner) {
  if (!Ask(owner, i18n::Tr("pico.zamknout_otazka"), kWarningYesNoDefaultNo)) return;

  CryptoPP::SecByteBlock secret(kRecoverySecretSize);
  if (!cryptolayer::detail::RandomFill(secret.data(), secret.size())) {
    msg::ShowFlags(owner, i18n::Tr("hlaska.vnitrni_chyba"), kErrorOk);
    return;
  }

  // First step: lock only, so that the code is shown for a board that can take it.
  StepOutcome first;
  const bool ok = RunStep(owner, nullptr, "pico.priprava", true, &first, std::wstring());
  bool recovery = false;
  if (first.recoveryChosen) {
    recovery = true;
  } else if (!ok) {
    return;
  } else if (first.wasLocked) {
    recovery = Ask(owner, i18n::Tr("pico.zamcene_otazka"), kQuestionYesNo);
  }

  if (recovery) {
    if (!EnterRecoveryCode(owner, secret)) return;
    const bool stored = ok ? RunStep(owner, &secret, "pico.ulozit_vyzva", false, nullptr, first.port)
                           : RunStep(owner, &secret, "pico.obnova", false, nullptr, std::wstring());
    if (stored) Backups(owner, secret, 1);
    return;
  }

  if (!ShowRecoveryCode(owner, secret)) {
    msg::ShowFlags(owner, i18n::Tr("hlaska.vnitrni_chyba"), kErrorOk);
    return;
  }
  if (!RunStep(owner, &secret, "pico.ulozit_vyzva", false, nullptr, first.port)) {
    msg::ShowFlags(owner, i18n::Tr("pico.kod_nepouzity"), kWarningOk);
    return;
  }
  Backups(owner, secret, 1);
}  // the secret is wiped here

}  // namespace

std::shared_ptr<fwload::Loader> CurrentLoader() {
  ::AcquireSRWLockShared(&g_loaderLock);
  std::shared_ptr<fwload::Loader> copy = g_loader;
  ::ReleaseSRWLockShared(&g_loaderLock);
  return copy;
}

bool RunStep(HWND owner, const CryptoPP::SecByteBlock* secret, const char* messageKey, bool showRecoveryButton,
             StepOutcome* outcome, const std::wstring& pin) {
  bool acceptOldChip = false;
  for (;;) {
    CPicoDlg dialog;
    dialog.mode = CPicoDlg::kPrepare;
    dialog.data = secret;
    dialog.acceptOldChip = acceptOldChip;
    dialog.message = i18n::Tr(messageKey);
    dialog.showRecoveryButton = showRecoveryButton;
    dialog.port = pin;
    const INT_PTR ended = dialog.Run(owner);
    pico::Error code = dialog.resultCode;
    // A dialog that could not be shown must not pass for a cancelled one.
    if (ended <= 0 && code != pico::Error::Ok) code = pico::Error::IoError;
    if (outcome != nullptr) {
      outcome->recoveryChosen = ended == IDC_PICO_RECOVERY &&
                                (code == pico::Error::Ok || code == pico::Error::Cancelled);
      outcome->wasLocked = code == pico::Error::Ok && dialog.resultWasLocked;
      outcome->port = dialog.resultPort;
    }
    switch (code) {
      case pico::Error::Ok:
        return true;
      case pico::Error::Cancelled:
        return false;
      case pico::Error::AlreadyPrepared:
        msg::ShowFlags(owner, i18n::Tr("pico.uz_pripravene"), kWarningOk);
        return false;
      case pico::Error::OldFirmware:
        msg::ShowFlags(owner, i18n::Tr("pico.stary_firmware"), kWarningOk);
        return false;
      case pico::Error::DeviceFailure:
        msg::ShowFlags(owner, i18n::TrCount("pico.chyba_zarizeni", dialog.resultStep), kErrorOk);
        return false;
      case pico::Error::OldChipRevision:
        if (!Ask(owner, i18n::Tr("pico.a2_otazka"), kWarningYesNoDefaultNo)) return false;
        acceptOldChip = true;
        continue;  // a fresh dialog for the same step
      default:
        msg::ShowFlags(owner, i18n::TrCount("pico.chyba", static_cast<std::int64_t>(code)), kErrorOk);
        return false;
    }
  }
}

bool Prepare(HWND owner) {
  t_prepared = false;
  {
    LoaderScope scope;
    try {
      SetCurrentLoader(MakeLoader());
      Workflow(owner);
    } catch (const std::bad_alloc&) {
      if (owner == nullptr || ::IsWindow(owner)) msg::ShowFlags(owner, i18n::Tr("hlaska.vnitrni_chyba"), kErrorOk);
    }
  }
  const bool prepared = t_prepared;
  t_prepared = false;
  return prepared;
}

}  // namespace picosetup

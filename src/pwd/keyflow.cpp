/*
 * Turns a typed password into a key for three flows: opening a locked document, choosing a new
 * password, and checking the current one. Each flow runs its dialog through RunUnlockDialog or
 * RunNewDialog and derives with Derive inside RunTask, guarded by Guarded. When the key needs the
 * hardware key, AskDevice gets a response from the installed prompt, and CombineResponse folds it
 * into the candidate key. Passwords, seeds and responses are wiped as soon as each step is done
 * with them. Mode.cancelled is checked after every step that can wait on the person.
 */
#include "pwd/keyflow.h"

#include <atomic>
#include <new>

#include "crypto/header.h"
#include "crypto/locked_document.h"
#include "guard/desktop.h"
#include "i18n/i18n.h"
#include "msg/message_box.h"
#include "pwd/progress.h"
#include "pwd/secure_desktop.h"

namespace keyflow {
namespace {

using cryptolayer::Result;

// Shared by all threads; null until SetResponsePrompt installs a prompt.
std::atomic<ResponsePrompt> g_prompt{nullptr};

// An empty `cancelled` function means the flow is never cancelled.
bool Cancelled(const Mode& mode) { return mode.cancelled && mode.cancelled(); }

void ShowError(const Mode& mode, const std::wstring& text) {
  msg::Show(mode.owner, msg::Kind::Error, text, {{msg::kOk, "tlacitko.ok"}}, msg::kOk, false);
}

// Runs a derivation task: on the progress window's worker, or here with the wait cursor.
void RunTask(const Mode& mode, const std::function<void()>& task) {
  if (mode.useProgressWindow) {
    pwd::RunWithProgress(mode.progressTitle, mode.progressText, task);
    return;
  }
  // Without the progress window, the task runs on this thread. onBusy is called around it with
  // true and then false, and the previous cursor is restored.
  HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  if (mode.onBusy) mode.onBusy(true);
  task();
  if (mode.onBusy) mode.onBusy(false);
  ::SetCursor(previous);
}

cryptolayer::Params ParamsOf(std::uint32_t memoryKiB, std::uint32_t passes, std::uint32_t lanes) {
  // lanes is narrowed to 8 bits to fit Params.
  return cryptolayer::Params{memoryKiB, passes, static_cast<std::uint8_t>(lanes)};
}

// Password → key or device seed, as one task. The UTF-8 bytes live only inside the task.
Result Derive(const CryptoPP::SecBlock<wchar_t>& password, const cryptolayer::Params& params,
              const cryptolayer::Salt& salt, bool device, cryptolayer::Key& key, CryptoPP::SecByteBlock& seed) {
  CryptoPP::SecByteBlock utf8;
  // A password that cannot be converted to UTF-8 is reported as Internal.
  if (!cryptolayer::PasswordBytes(password, utf8)) return Result::Internal;
  return device ? cryptolayer::DeriveDeviceSeed(utf8, params, salt, seed)
                : cryptolayer::DeriveKey(utf8, params, salt, key);
}

// The hardware key's part: challenge, prompt, response. False when the flow ends silently.
bool AskDevice(const Mode& mode, const CryptoPP::SecByteBlock& seed, const cryptolayer::Salt& salt,
               CryptoPP::SecByteBlock& response, Result& result) {
  CryptoPP::SecByteBlock challenge;
  // A failed challenge returns true with Internal, so the caller shows an error. False only means
  // that no prompt is installed or the prompt itself declined, and then the flow ends without a
  // message.
  if (!cryptolayer::DeviceChallenge(seed, salt, challenge)) {
    result = Result::Internal;
    return true;
  }
  const ResponsePrompt prompt = g_prompt.load();
  const bool answered = prompt != nullptr && prompt(mode.owner, challenge, response);
  // The challenge is wiped once the prompt has answered.
  challenge.CleanNew(0);
  return answered;
}

// A task's exception other than running out of memory is a fault of ours: Internal.
template <typename F>
Result Guarded(F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Result::OutOfMemory;
  } catch (...) {
    return Result::Internal;
  }
}

}  // namespace

void SetResponsePrompt(ResponsePrompt prompt) { g_prompt.store(prompt); }

bool HardwareKeyAvailable() { return g_prompt.load() != nullptr; }

std::wstring ErrorText(Result result, std::uint32_t memoryKiB, bool device) {
  switch (result) {
    case Result::BadHeader:
    case Result::AuthFailed:
      // A malformed header and a failed authentication both read as a wrong password, with a
      // separate text when the hardware key is involved.
      return i18n::Tr(device ? "hlaska.spatne_heslo_pico" : "hlaska.spatne_heslo");
    case Result::OutOfMemory:
      // Plain digits: 1024 stays 1024 in every language.
      return i18n::Tr("hlaska.nedostatek_pameti", {{"mib", std::to_wstring(memoryKiB / 1024)}});
    default:
      return i18n::Tr("hlaska.vnitrni_chyba");
  }
}

bool RunUnlockDialog(HWND owner, const pwd::UnlockArgs& args, CryptoPP::SecBlock<wchar_t>& password) {
  // The copy carries the owner, so the dialog can be placed relative to it.
  pwd::UnlockArgs withOwner = args;
  withOwner.owner = owner;
  bool notCreated = false, ran = false, accepted = false;
  {
    const bool secure = securedesk::RunOnSecureDesktop(owner, [&] {
      ran = true;
      accepted = pwd::ShowUnlockDialog(withOwner, password, notCreated);
    });
    // When RunOnSecureDesktop never ran the callback, the flow ends silently.
    if (!ran) return false;
    if (notCreated) {
      // The error box is skipped when the given owner window no longer exists.
      if (owner == nullptr || ::IsWindow(owner))
        msg::Show(owner, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"), {{msg::kOk, "tlacitko.ok"}}, msg::kOk,
                  false);
      return false;
    }
    // The desktop flag is recorded only when the dialog actually came up.
    guard::SetRegularDesktopUsed(!secure);
  }
  return accepted;
}

bool RunNewDialog(HWND owner, const pwd::NewArgs& args, pwd::NewResult& result) {
  pwd::NewArgs withOwner = args;
  withOwner.owner = owner;
  bool notCreated = false, ran = false;
  const bool accepted = pwd::AskForNewPassword(withOwner, result, notCreated, &ran);
  if (!ran) return false;
  if (notCreated) {
    if (owner == nullptr || ::IsWindow(owner))
      msg::Show(owner, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"), {{msg::kOk, "tlacitko.ok"}}, msg::kOk,
                false);
    return false;
  }
  return accepted;
}

bool Unlock(const Mode& mode, pwd::UnlockPurpose purpose, const std::wstring& name,
            std::span<const std::uint8_t> bytes, cryptolayer::Key& key, cryptolayer::Document& document) {
  cryptolayer::Header header;
  if (cryptolayer::ParseHeader(bytes, header) != Result::Ok) return false;
  // A deviceKind of 2 takes the seed-and-response path instead of deriving the key directly.
  const bool device = header.deviceKind == 2;
  const cryptolayer::Params params = ParamsOf(header.memoryKiB, header.passes, header.lanes);
  pwd::UnlockArgs args;
  args.purpose = purpose;
  args.name = name;
  args.device = device;
  // The loop repeats until decryption succeeds, the person cancels a dialog, or `cancelled`
  // reports true.
  for (;;) {
    CryptoPP::SecBlock<wchar_t> password;
    if (!RunUnlockDialog(mode.owner, args, password)) return false;
    if (Cancelled(mode)) return false;
    cryptolayer::Key candidate;
    cryptolayer::Document opened;
    CryptoPP::SecByteBlock seed, response;
    Result result = Result::Internal;
    RunTask(mode, [&] {
      result = Guarded([&] {
        const Result derived = Derive(password, params, header.salt, device, candidate, seed);
        // On the hardware-key path, derivation yields only the seed. Decryption waits until the
        // response has been combined in.
        if (derived != Result::Ok || device) return derived;
        return cryptolayer::Decrypt(bytes, candidate, opened);
      });
    });
    // The typed password is wiped right after derivation, before any prompt or message.
    password.New(0);
    if (Cancelled(mode)) return false;
    if (device && result == Result::Ok) {
      // The prompt declined, or none is installed: the flow stops with no message of its own.
      if (!AskDevice(mode, seed, header.salt, response, result)) return false;
      if (Cancelled(mode)) return false;
      if (result == Result::Ok) {
        RunTask(mode, [&] {
          result = Guarded([&] {
            const Result combined = cryptolayer::CombineResponse(seed, response, params, header.salt, candidate);
            return combined != Result::Ok ? combined : cryptolayer::Decrypt(bytes, candidate, opened);
          });
        });
        if (Cancelled(mode)) return false;
      }
    }
    // Seed and response are wiped on success and on failure alike, before the result is acted on.
    seed.CleanNew(0);
    response.CleanNew(0);
    if (result != Result::Ok) {
      // After the message, the loop asks for the password again with fresh buffers.
      ShowError(mode, ErrorText(result, header.memoryKiB, device));
      if (Cancelled(mode)) return false;
      continue;
    }
    // key and document are written only on success; every failure leaves them untouched.
    key = std::move(candidate);
    document = std::move(opened);
    return true;
  }
}

bool NewKey(const Mode& mode, pwd::NewPurpose purpose, const std::wstring& name, bool deviceDefault,
            bool hideClipboardNote, cryptolayer::Key& key, bool* errorShown) {
  if (errorShown != nullptr) *errorShown = false;
  pwd::NewArgs args;
  args.purpose = purpose;
  args.name = name;
  args.deviceDefault = deviceDefault;
  args.hideClipboardNote = hideClipboardNote;
  pwd::NewResult chosen;
  if (!RunNewDialog(mode.owner, args, chosen)) return false;
  if (Cancelled(mode)) return false;
  // A new password always gets a new salt, even when it equals the old one.
  cryptolayer::Salt salt{};
  if (cryptolayer::RandomSalt(salt) != Result::Ok) {
    chosen.password.New(0);
    ShowError(mode, i18n::Tr("hlaska.vnitrni_chyba"));
    if (errorShown != nullptr) *errorShown = true;
    return false;
  }
  const cryptolayer::Params params = ParamsOf(chosen.memoryKiB, chosen.passes, chosen.lanes);
  cryptolayer::Key candidate;
  CryptoPP::SecByteBlock seed, response;
  Result result = Result::Internal;
  RunTask(mode, [&] {
    result = Guarded([&] { return Derive(chosen.password, params, salt, chosen.device, candidate, seed); });
  });
  chosen.password.New(0);
  if (Cancelled(mode)) return false;
  if (chosen.device && result == Result::Ok) {
    if (!AskDevice(mode, seed, salt, response, result) || Cancelled(mode)) return false;
    if (result == Result::Ok)
      result = Guarded([&] { return cryptolayer::CombineResponse(seed, response, params, salt, candidate); });
  }
  seed.CleanNew(0);
  response.CleanNew(0);
  if (result != Result::Ok) {
    // Every failure except OutOfMemory is shown as an internal error. A new password cannot be
    // wrong, so the wrong-password texts never apply here.
    ShowError(mode, ErrorText(result == Result::OutOfMemory ? Result::OutOfMemory : Result::Internal,
                              chosen.memoryKiB, chosen.device));
    if (errorShown != nullptr) *errorShown = true;
    return false;
  }
  key = std::move(candidate);
  return true;
}

bool VerifyCurrent(const Mode& mode, const std::wstring& name, const cryptolayer::Key& current,
                   const bool* stillProtected) {
  // The flow also stops when `stillProtected` turns false while the person is busy with a dialog
  // or the prompt.
  auto stop = [&] { return Cancelled(mode) || (stillProtected != nullptr && !*stillProtected); };
  const bool device = current.deviceKind == 2;
  pwd::UnlockArgs args;
  args.purpose = pwd::UnlockPurpose::Current;
  args.name = name;
  args.device = device;
  CryptoPP::SecBlock<wchar_t> password;
  if (!RunUnlockDialog(mode.owner, args, password)) return false;
  if (stop()) return false;
  const cryptolayer::Params params = ParamsOf(current.memoryKiB, current.passes, current.lanes);
  cryptolayer::Key candidate;
  CryptoPP::SecByteBlock seed, response;
  Result result = Result::Internal;
  RunTask(mode, [&] {
    result = Guarded([&] { return Derive(password, params, current.salt, device, candidate, seed); });
  });
  password.New(0);
  if (stop()) return false;
  if (device && result == Result::Ok) {
    if (!AskDevice(mode, seed, current.salt, response, result) || stop()) return false;
    if (result == Result::Ok)
      result = Guarded([&] { return cryptolayer::CombineResponse(seed, response, params, current.salt, candidate); });
  }
  seed.CleanNew(0);
  response.CleanNew(0);
  if (result != Result::Ok) {
    ShowError(mode, ErrorText(result == Result::OutOfMemory ? Result::OutOfMemory : Result::Internal,
                              current.memoryKiB, device));
    return false;
  }
  // Both keys must pass KeyUsable before they are compared.
  if (!cryptolayer::KeyUsable(candidate) || !cryptolayer::KeyUsable(current)) {
    ShowError(mode, i18n::Tr("hlaska.vnitrni_chyba"));
    return false;
  }
  // A key derived from the typed password must equal the current one to prove the password.
  if (cryptolayer::KeysEqual(candidate, current)) return true;
  ShowError(mode, i18n::Tr(device ? "hlaska.spatne_soucasne_heslo_pico" : "hlaska.spatne_soucasne_heslo"));
  return false;
}

}  // namespace keyflow

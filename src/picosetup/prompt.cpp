#include "picosetup/prompt.h"

#include <new>
#include <string>

#include "i18n/i18n.h"
#include "msg/message_box.h"
#include "picosetup/pico_dialog.h"

namespace picosetup {

namespace {

constexpr unsigned kWarningOk = 0x30;
constexpr unsigned kErrorOk = 0x10;

}  // namespace

bool PromptForResponse(HWND owner, const CryptoPP::SecByteBlock& challenge, CryptoPP::SecByteBlock& response) {
  pico::Error code = pico::Error::IoError;
  try {
    CPicoDlg dialog;
    dialog.mode = CPicoDlg::kRespond;
    dialog.data = &challenge;
    dialog.acceptOldChip = false;
    dialog.message = i18n::Tr("pico.vyzva");
    dialog.showRecoveryButton = false;
    const INT_PTR ended = dialog.Run(owner);
    code = dialog.resultCode;
    // A dialog that could not be shown (or gave up for lack of memory) must not pass for a
    // cancelled one: the user would get no answer at all.
    if (ended <= 0 && code != pico::Error::Ok) code = pico::Error::IoError;
    if (code == pico::Error::Ok) {
      if (dialog.result.size() == 32) {
        response.swap(dialog.result);
        return true;
      }
      code = pico::Error::BadReply;
    }
  } catch (const std::bad_alloc&) {
    code = pico::Error::IoError;
  }

  switch (code) {
    case pico::Error::Cancelled:
      break;
    case pico::Error::NotPrepared:
      msg::ShowFlags(owner, i18n::Tr("pico.nepripravene"), kWarningOk);
      break;
    case pico::Error::OldFirmware:
      msg::ShowFlags(owner, i18n::Tr("pico.stary_firmware_vyzva"), kWarningOk);
      break;
    default:
      msg::ShowFlags(owner, i18n::TrCount("pico.chyba", static_cast<std::int64_t>(code)), kErrorOk);
      break;
  }
  return false;
}

}  // namespace picosetup

/*
 * Builds the messages shown for failed saves in the current language. SaveErrorText picks the
 * message for the status, with the step, the code and the system's text only in the general case.
 * When result.newLeft is set, it appends a note naming the target path with the .new suffix.
 * SystemErrorText supplies the system's text for a code.
 */
#include <windows.h>

#include "base/unique_handle.h"
#include "i18n/i18n.h"
#include "pwd/save_error_text.h"
#include "storage/paths.h"

namespace keyflow {

std::wstring SystemErrorText(std::uint32_t code) {
  LPWSTR raw = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code, 0,
      reinterpret_cast<LPWSTR>(&raw), 0, nullptr);
  // Owns the buffer FormatMessageW allocated, freeing it on every return.
  base::UniqueLocal owned(raw);
  if (length == 0 || raw == nullptr) return {};
  std::wstring text(raw, length);
  // System texts end in a full stop and a line break: "Access is denied.\r\n" becomes "Access is
  // denied" so it fits inside the message.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  return text;
}

std::wstring SaveErrorText(const storage::SaveResult& result, const std::wstring& targetPath) {
  const std::wstring path = i18n::Isolate(targetPath);
  std::wstring text;
  switch (result.status) {
    case storage::SaveStatus::ReadOnly:
      text = i18n::Tr("hlaska.jen_pro_cteni", {{"cesta", path}});
      break;
    case storage::SaveStatus::InUse:
      text = i18n::Tr("hlaska.jiny_program", {{"cesta", path}});
      break;
    // Every other status gives the general message with step, error code and system text.
    default:
      text = i18n::Tr("hlaska.chyba_zapisu", {{"cesta", path},
                                              {"n", i18n::Decimal(result.step)},
                                              {"kod", i18n::Decimal(result.error)},
                                              {"text_chyby", i18n::Isolate(SystemErrorText(result.error))}});
      break;
  }
  // The note is added after a blank line, whatever the status.
  if (result.newLeft) {
    text += L"\n\n";
    text += i18n::Tr("hlaska.doplnek_new", {{"cesta", path},
                                            {"cesta_new", i18n::Isolate(targetPath + L".new")},
                                            {"jmeno_souboru", i18n::Isolate(storage::FileName(targetPath))}});
  }
  return text;
}

}  // namespace keyflow

// The convert run mode: the program started with file names (files dropped on its icon)
// turns the text files among them into locked documents, after one question, under one
// password, and reports what happened to each file.
#include <new>
#include <vector>

#include "app/app.h"
#include "guard/clipboard.h"
#include "i18n/i18n.h"
#include "msg/message_box.h"
#include "picosetup/prompt.h"
#include "pwd/keyflow.h"
#include "storage/convert.h"

namespace app {

namespace {

void ConvertFromCommandLine(int argc, wchar_t** argv, const std::wstring& modulePath) {
  const int answer = msg::Show(nullptr, msg::Kind::Question, i18n::Tr("hlaska.prevest_soubory"),
                               {{msg::kYes, "tlacitko.prevest"}, {msg::kNo, "tlacitko.neprevadet"}}, msg::kYes,
                               false);
  if (answer != msg::kYes) return;
  // The names exactly as given: no wildcards expanded, nothing checked yet.
  std::vector<std::wstring> paths(argv + 1, argv + argc);
  keyflow::Mode mode;
  mode.useProgressWindow = true;
  mode.progressTitle = i18n::Tr("odemykani.nadpis_prevod");
  mode.progressText = i18n::Tr("odemykani.text_prevod");
  const std::wstring report = storage::ConvertTextFiles(mode, paths, modulePath);
  if (!report.empty()) msg::ShowOk(nullptr, msg::Kind::Information, report);
}

}  // namespace

int RunConvert(int argc, wchar_t** argv, const std::wstring& modulePath) {
  i18n::Init();
  // The converted files may require the hardware key too, prepared from the password dialog.
  keyflow::SetResponsePrompt(&picosetup::PromptForResponse);
  try {
    ConvertFromCommandLine(argc, argv, modulePath);
  } catch (const std::bad_alloc&) {
    msg::ShowOk(nullptr, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"));
  }
  // The passphrase may have been copied in the new-password dialog; it must not outlive us.
  guard::ClearClipboardIfOurs(nullptr, guard::kClipboardAttemptsAtExit);
  return 0;
}

}  // namespace app

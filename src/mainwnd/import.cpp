// Import: the text of another locked document inserted at the cursor after its password.
// Nothing of the imported document but its text stays: its key, its settings and every copy
// of the text outside the editor are dropped and wiped.
#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "bars/status_bar.h"
#include "crypto/header.h"
#include "i18n/i18n.h"
#include "mainwnd/command_ui.h"
#include "mainwnd/doc_commands.h"
#include "mainwnd/doc_io.h"
#include "mainwnd/file_dialogs.h"
#include "mainwnd/state.h"
#include "msg/message_box.h"
#include "pwd/save_error_text.h"
#include "storage/paths.h"
#include "storage/payload.h"

namespace mainwnd {
namespace {

// Error message naming the file, with the path isolated for bidirectional text.
void FileError(const char* key, const std::wstring& path) {
  msg::ShowOk(State().main, msg::Kind::Error, i18n::Tr(key, {{"cesta", i18n::Isolate(path)}}));
}

void Import(const std::wstring& path) {
  const HWND main = State().main;
  std::vector<std::uint8_t> bytes;
  const storage::SaveResult read = storage::ReadPayloadFromFile(path, bytes);
  // A read failure reports the system error code together with its text.
  if (!read.ok()) {
    msg::ShowOk(main, msg::Kind::Error,
                i18n::Tr("hlaska.chyba_cteni", {{"cesta", i18n::Isolate(path)},
                                                {"kod", i18n::Decimal(read.error)},
                                                {"text_chyby", i18n::Isolate(keyflow::SystemErrorText(read.error))}}));
    return;
  }
  // Another program, or a document saved empty, holds no document resource at all.
  if (bytes.size() < 8) {
    msg::ShowOk(main, msg::Kind::Information, i18n::Tr("hlaska.prazdny_import", {{"cesta", i18n::Isolate(path)}}));
    return;
  }
  // A file that is not a locked document gets the foreign-program message before any header
  // parsing, so only locked files can reach the old-device or damaged-file messages.
  if (!cryptolayer::LooksLocked(bytes)) {
    FileError("hlaska.cizi_exe", path);
    return;
  }
  cryptolayer::Header header;
  const cryptolayer::Result parsed = cryptolayer::ParseHeader(bytes, header);
  if (parsed == cryptolayer::Result::OldDeviceKind) {
    FileError("hlaska.stary_dokument_pico", path);
    return;
  }
  if (parsed != cryptolayer::Result::Ok) {
    FileError("hlaska.poskozeny_soubor", path);
    return;
  }

  cryptolayer::Key key;
  cryptolayer::Document document;
  // Unlock asks for the password and, on success, fills key and document; both are locals of this
  // function.
  const bool unlocked =
      keyflow::Unlock(SyncMode(), pwd::UnlockPurpose::Import, storage::FileName(path), bytes, key, document);
  // The password dialog takes the focus, so the editor gets it back whether or not unlocking
  // succeeded; the window is checked again because it can have closed meanwhile.
  if (WindowUsable()) FocusEditor();
  if (!unlocked || !WindowUsable()) return;

  WipedText text = FromUtf8WithCrLf(document.text.data(), document.text.size());
  // The decrypted UTF-8 is cleared as soon as the wide copy exists.
  document.text.CleanNew(0);
  // An empty document inserts nothing, yet the import is still reported in the status bar.
  if (!text.empty() && !InsertAtCursor(text)) {
    msg::ShowOk(main, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"));
    return;
  }
  text.Release();
  FocusEditor();
  bars::Notice("lista.import", storage::FileName(path), true);
}

}  // namespace

void ImportCommand() {
  if (!WindowUsable()) return;
  FileDialogTexts texts;
  texts.title = i18n::Tr("soubor.import.titulek");
  texts.okLabel = i18n::Tr("soubor.import.tlacitko");
  texts.typeName = i18n::Tr("soubor.typ_exe_import");
  texts.typePattern = L"*.exe";
  const std::wstring path = AskOpenPath(State().main, texts);
  // The window is checked again after the file dialog, since it can have closed while that dialog
  // was open.
  if (path.empty() || !WindowUsable()) return;
  ImportFrom(path);
}

void ImportFrom(const std::wstring& path) {
  // Any std::bad_alloc during the import ends it with the internal-error message, shown only while
  // the window is still usable.
  try {
    Import(path);
  } catch (const std::bad_alloc&) {
    if (WindowUsable()) msg::ShowOk(State().main, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"));
  }
}

}  // namespace mainwnd

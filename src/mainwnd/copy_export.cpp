// Save a copy and Export: an encrypted copy of the document with a password of its own, or
// the text unencrypted in a ".txt" file. What is written follows the chosen name, not the
// command. The open document is never changed by either.
#include <windows.h>

#include <string>
#include <vector>

#include "bars/status_bar.h"
#include "i18n/i18n.h"
#include "mainwnd/command_ui.h"
#include "mainwnd/copy_rules.h"
#include "mainwnd/doc_commands.h"
#include "mainwnd/doc_io.h"
#include "mainwnd/editor.h"
#include "mainwnd/file_dialogs.h"
#include "mainwnd/state.h"
#include "msg/message_box.h"
#include "pwd/save_error_text.h"
#include "storage/paths.h"
#include "storage/payload.h"
#include "storage/text_file.h"

namespace mainwnd {
namespace {

// The folder part of a path, up to its last backslash or slash. "C:\docs\a.exe" gives "C:\docs"; a
// bare name with neither separator gives an empty string, which becomes the dialog's starting
// folder.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Export offers "*.txt" under the document's own name, Save a copy offers "*.exe" under a name
// built from it; both start in the folder of the open document's file.
FileDialogTexts DialogTexts(bool exportText) {
  const WindowState& s = State();
  FileDialogTexts texts;
  texts.folder = FolderOf(s.path);
  if (exportText) {
    texts.title = i18n::Tr("soubor.export.titulek");
    texts.okLabel = i18n::Tr("soubor.export.tlacitko");
    texts.typeName = i18n::Tr("soubor.typ_txt");
    texts.typePattern = L"*.txt";
    texts.defaultExtension = L"txt";
    texts.fileName = s.name;
  } else {
    texts.title = i18n::Tr("soubor.kopie.titulek");
    texts.okLabel = i18n::Tr("soubor.kopie.tlacitko");
    texts.typeName = i18n::Tr("soubor.typ_exe");
    texts.typePattern = L"*.exe";
    texts.defaultExtension = L"exe";
    texts.fileName = i18n::Tr("soubor.kopie.jmeno", {{"nazev", s.name}});
  }
  return texts;
}

// The open document's own file, under any spelling, or the image the program runs from.
bool IsOpenDocument(const std::wstring& path) {
  // SaveCopyOrExport refuses a name when either test holds, so neither command writes over the
  // open document's file or the running image.
  return storage::SameFile(path, State().path) || storage::IsRunningImageFile(path);
}

// The export needs an explicit Yes, with No as the default button, and a window still usable once
// the box has closed. The text is read once and converted to UTF-8, and the UTF-16 copy is
// released before the write, so the file gets only the wiped UTF-8 block.
void ExportUnencrypted(const std::wstring& path) {
  const HWND main = State().main;
  const std::vector<msg::Button> buttons = {{msg::kYes, "tlacitko.ulozit_nesifrovane", true},
                                               {msg::kNo, "tlacitko.neukladat"}};
  if (msg::Show(main, msg::Kind::Warning, i18n::Tr("hlaska.export"), buttons, msg::kNo, false) != msg::kYes ||
      !WindowUsable()) {
    return;
  }
  storage::SaveResult result;
  {
    WipedText text = ReadEditorText();
    // Texts at the conversion limit are reported as a too-large write with ERROR_FILE_TOO_LARGE.
    // Sending them through ToUtf8 would return false and show the internal-error message instead.
    if (text.size() >= kMaxConvertUnits) {
      result = storage::SaveFailure(storage::SaveStatus::TooLarge, ERROR_FILE_TOO_LARGE, 0);
    } else {
      CryptoPP::SecByteBlock utf8;
      if (!ToUtf8(text.data(), text.size(), utf8)) {
        msg::ShowOk(main, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"));
        return;
      }
      text.Release();
      result = storage::WriteTextFile(path, {utf8.data(), utf8.size()});
    }
  }
  // A failed write shows the path, the system error code and its text; the "n" argument is passed
  // as "0".
  if (!result.ok()) {
    msg::ShowOk(main, msg::Kind::Error,
                i18n::Tr("hlaska.chyba_zapisu", {{"cesta", i18n::Isolate(path)},
                                                 {"n", L"0"},
                                                 {"kod", i18n::Decimal(result.error)},
                                                 {"text_chyby", i18n::Isolate(keyflow::SystemErrorText(result.error))}}));
    return;
  }
  msg::ShowOk(main, msg::Kind::Information, i18n::Tr("hlaska.export_hotov", {{"cesta", i18n::Isolate(path)}}));
  // The status-bar notice is given only if the window survived the information box.
  if (WindowUsable()) bars::Notice("lista.export", storage::FileName(path), true);
}

// An empty text asks for no password: the person is told, and an empty byte vector is written. Any
// other text gets a new key chosen for this copy alone, and the open document's key is left
// untouched.
void SaveEncryptedCopy(const std::wstring& path) {
  const HWND main = State().main;
  std::vector<std::uint8_t> bytes;
  bool empty = false;
  {
    // This read only tests for emptiness; the wiped copy goes out of scope before the password
    // dialog opens.
    const WipedText text = ReadEditorText();
    empty = text.empty();
  }
  if (!empty) {
    cryptolayer::Key key;
    const bool chosen = keyflow::NewKey(SyncMode(), pwd::NewPurpose::Copy, storage::FileName(path), false, false, key);
    // Focus goes back to the editor after the password dialog, whether or not a key was chosen, as
    // long as the window remains.
    if (WindowUsable()) FocusEditor();
    if (!chosen || !WindowUsable()) return;
    // The text may have changed while the dialog was open.
    CryptoPP::SecByteBlock utf8;
    cryptolayer::Result encrypted = cryptolayer::Result::Internal;
    {
      WipedText text = ReadEditorText();
      const bool converted = ToUtf8(text.data(), text.size(), utf8);
      text.Release();
      // EncryptCurrent runs only after a successful conversion. A failed ToUtf8 leaves `encrypted`
      // at Internal, so the error box below covers both cases.
      if (converted) encrypted = EncryptCurrent(key, utf8, bytes);
    }
    if (encrypted != cryptolayer::Result::Ok) {
      // The error text also receives the key's memory size and whether its device kind is
      // kDeviceScheme.
      msg::ShowOk(main, msg::Kind::Error,
                  keyflow::ErrorText(encrypted, key.memoryKiB, key.deviceKind == cryptolayer::kDeviceScheme));
      return;
    }
  } else {
    msg::ShowOk(main, msg::Kind::Information, i18n::Tr("hlaska.prazdny_text"));
    if (!WindowUsable()) return;
  }
  // No backup is requested when the copy is written.
  const storage::SaveResult result = WriteWithFeedback(path, bytes, false);
  if (!WindowUsable()) return;
  if (!result.ok()) {
    msg::ShowOk(main, msg::Kind::Error, keyflow::SaveErrorText(result, path));
    return;
  }
  bars::Notice("lista.kopie", storage::FileName(path), true);
}

}  // namespace

// Every step rechecks WindowUsable, because the file dialog and message boxes can outlast the main
// window. An empty path ends the command without a message.
void SaveCopyOrExport(bool exportText, bool encryptedOnly) {
  if (!WindowUsable()) return;
  const std::wstring path = AskSavePath(State().main, DialogTexts(exportText));
  if (path.empty() || !WindowUsable()) return;
  if (IsOpenDocument(path)) {
    msg::ShowOk(State().main, msg::Kind::Information, i18n::Tr("hlaska.otevreny_dokument"));
    return;
  }
  if (ExportsUnencrypted(path) && !encryptedOnly) {
    ExportUnencrypted(path);
  } else {
    SaveEncryptedCopy(path);
  }
}

}  // namespace mainwnd

// Saving the document into its own executable (Ctrl+S, the first step of locking and of a
// Windows shutdown), the save-changes prompt on exit, and the Save a copy that a failed save
// offers.
#include <windows.h>

#include <new>
#include <optional>
#include <utility>

#include "bars/status_bar.h"
#include "i18n/i18n.h"
#include "mainwnd/doc_commands.h"
#include "mainwnd/doc_io.h"
#include "mainwnd/editor.h"
#include "mainwnd/state.h"
#include "msg/message_box.h"
#include "pwd/save_error_text.h"

namespace mainwnd {

namespace {

bool WindowGone() {
  const HWND main = State().main;
  return main == nullptr || !::IsWindow(main);
}

bool GoneOrClosing() { return WindowGone() || State().closing; }

HWND Owner() { return WindowGone() ? nullptr : State().main; }

void ShowError(const std::wstring& text) {
  msg::Show(Owner(), msg::Kind::Error, text, {{msg::kOk, "tlacitko.ok"}}, msg::kOk, false);
}

void RefreshAfterSave() {
  if (GoneOrClosing()) return;
  RefreshTitle();
  RefreshStatus();
}

// Sets busy for the life of the save; the flag is cleared on every path.
class BusyScope {
 public:
  BusyScope() { State().busy = true; }
  ~BusyScope() { State().busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

// After a failed save: the reason, and what the person can do about it.
void ReportFailure(SaveMode mode, const storage::SaveResult& result) {
  const WindowState& s = State();
  const std::wstring text = keyflow::SaveErrorText(result, s.path);
  switch (mode) {
    case SaveMode::Shutdown:
      return;
    case SaveMode::Lock:
      ShowError(text + L"\n\n" + i18n::Tr("hlaska.doplnek_nezamceno"));
      return;
    case SaveMode::Save:
      break;
  }
  if (result.newLeft) {
    ShowError(text);
    return;
  }
  // The file is unchanged: offer to put the text somewhere else.
  const int answer = msg::Show(Owner(), msg::Kind::Error, text + L"\n\n" + i18n::Tr("hlaska.doplnek_ulozit_kopii"),
                               {{msg::kYes, "tlacitko.ulozit_kopii", true}, {msg::kNo, "tlacitko.neukladat"}}, msg::kYes,
                               false);
  if (answer == msg::kYes && !GoneOrClosing()) {
    State().saveCopyRequested = true;
    ::PostMessageW(State().main, kMsgSaveCopy, 0, 0);
  }
}

// Nothing to write: an empty document without a password stays as it is.
bool NothingToSave(SaveMode mode) {
  WindowState& s = State();
  s.textModified = false;
  s.settingsModified = false;
  if (mode == SaveMode::Save && !GoneOrClosing()) bars::Notice("lista.prazdny", {}, true);
  RefreshAfterSave();
  return true;
}

void TakeSavedState(SaveMode mode, const cryptolayer::Key* newKey, bool quiet, bool emptyPayload,
                    const storage::SaveResult& result) {
  WindowState& s = State();
  s.saved = true;
  if (result.bakLeft) s.cleanupNeeded = true;
  if (emptyPayload) {
    s.key = cryptolayer::Key{};
    s.hasPassword = false;
  } else if (newKey != nullptr) {
    s.key = *newKey;
    s.hasPassword = true;
  }
  s.textModified = false;
  s.settingsModified = false;
  if (GoneOrClosing()) return;
  if (mode == SaveMode::Save && !quiet) bars::Notice("lista.ulozeno", {}, true);
  RefreshTitle();
  RefreshStatus();
  // The start-page hints depend on the password.
  if (s.editor != nullptr) ::InvalidateRect(s.editor, nullptr, TRUE);
  RefreshAccessibility();
}

bool SaveGuarded(SaveMode mode, cryptolayer::Key* newKey, bool quiet) {
  WindowState& s = State();
  WipedText text = ReadEditorText();
  std::optional<cryptolayer::Key> chosen;

  if (!text.empty() && !s.hasPassword && newKey == nullptr) {
    // Nothing can be written without asking, and only Ctrl+S may ask.
    if (mode != SaveMode::Save) return false;
    text.Release();
    cryptolayer::Key key;
    const bool ok = keyflow::NewKey(SyncMode(), pwd::NewPurpose::First, s.name, false, false, key);
    FocusEditor();
    if (!ok || GoneOrClosing()) return false;
    chosen = std::move(key);
    newKey = &*chosen;
    // The text may have changed while the dialog was open.
    text = ReadEditorText();
  }

  std::vector<std::uint8_t> locked;
  if (!text.empty()) {
    CryptoPP::SecByteBlock utf8(0);
    const bool converted = ToUtf8(text.data(), text.size(), utf8);
    text.Release();
    const cryptolayer::Key& key = newKey != nullptr ? *newKey : s.key;
    const cryptolayer::Result result =
        converted ? EncryptCurrent(key, utf8, locked) : cryptolayer::Result::Internal;
    utf8.CleanNew(0);
    if (result != cryptolayer::Result::Ok) {
      if (mode != SaveMode::Shutdown && !WindowGone()) {
        ShowError(keyflow::ErrorText(result, key.memoryKiB, key.deviceKind != cryptolayer::kPasswordOnly));
      }
      RefreshAfterSave();
      return false;
    }
  } else {
    if (!s.hasPassword && newKey == nullptr) return NothingToSave(mode);
    if (mode == SaveMode::Save) {
      msg::Show(Owner(), msg::Kind::Information, i18n::Tr("hlaska.prazdny_text"), {{msg::kOk, "tlacitko.ok"}},
                msg::kOk, false);
      if (GoneOrClosing()) return false;
    }
  }

  const storage::SaveResult result = WriteWithFeedback(s.path, locked, !s.saved);
  if (!result.ok()) {
    ReportFailure(mode, result);
    RefreshAfterSave();
    return false;
  }
  TakeSavedState(mode, newKey, quiet, locked.empty(), result);
  return true;
}

}  // namespace

bool Save(SaveMode mode, cryptolayer::Key* newKey, bool quiet) {
  WindowState& s = State();
  if (s.busy || WindowGone()) return false;
  BusyScope busy;
  try {
    return SaveGuarded(mode, newKey, quiet);
  } catch (const std::bad_alloc&) {
    if (mode != SaveMode::Shutdown && !WindowGone()) {
      ShowError(i18n::Tr("hlaska.vnitrni_chyba"));
      RefreshAfterSave();
    }
    return false;
  }
}

bool ConfirmClose() {
  WindowState& s = State();
  if (!s.textModified && (!s.hasPassword || !s.settingsModified)) return true;
  const char* key = s.hasPassword ? "hlaska.ulozit_zmeny" : "hlaska.ulozit_zmeny_bez_hesla";
  const int answer =
      msg::Show(s.main, msg::Kind::Question, i18n::Tr(key, {{"nazev", i18n::Isolate(s.name)}}),
                // Without a password, Save goes on to choosing one: only the person may start that.
                {{msg::kYes, "tlacitko.ulozit", !s.hasPassword}, {msg::kNo, "tlacitko.neukladat"}, {msg::kCancel, "tlacitko.storno"}},
                msg::kYes, false);
  if (GoneOrClosing()) return false;
  if (answer == msg::kNo) return true;
  if (answer == msg::kYes) return Save(SaveMode::Save, nullptr, false);
  return false;
}

void OnSaveCopyRequested() {
  WindowState& s = State();
  // Only the program's own request, posted after a failed save, opens the dialog.
  if (::InSendMessage() || !s.saveCopyRequested) return;
  if (WindowGone() || s.closing || s.busy || !::IsWindowEnabled(s.main)) return;
  s.saveCopyRequested = false;
  try {
    SaveCopyOrExport(false, true);
  } catch (const std::bad_alloc&) {
    if (!WindowGone()) ShowError(i18n::Tr("hlaska.vnitrni_chyba"));
  }
  RefreshAfterSave();
}

}  // namespace mainwnd

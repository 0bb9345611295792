/*
 * Asks for the password of a locked document in a modal dialog, on the calling thread's desktop or
 * inside a secure-desktop task. AskForUnlockPassword wraps ShowUnlockDialog in
 * securedesk::RunOnSecureDesktop, then tells guard::SetRegularDesktopUsed which desktop was used,
 * but only if the task actually ran. ShowUnlockDialog builds an UnlockDialog that holds references
 * to the caller's arguments and password buffer, so both must outlive RunModal. The dialog fills
 * its texts by purpose, polls the keyboard layout on a timer, and on closing reads the edit into
 * the caller's buffer (OK) or into a throwaway buffer (cancel).
 */
#include "pwd/unlock_dialog.h"

#include <new>

#include "guard/desktop.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "pwd/keyboard_layout.h"
#include "pwd/password_dialog.h"
#include "pwd/password_edit.h"
#include "pwd/secure_desktop.h"
#include "ui/dialog.h"
#include "ui/look.h"
#include "ui/theme.h"

namespace pwd {
namespace {

// Id of the WM_TIMER that polls the keyboard layout; OnMessage leaves other timer ids to default
// handling, and OnDestroy kills this one.
constexpr UINT_PTR kPollTimer = 1;
// 250 ms means four polls a second, so a layout switch shows within about a quarter of a second.
constexpr UINT kPollMs = 250;
// Passed to UseLook; the themed styling and the extra relayout in OnInit happen only when UseLook
// returns true.
constexpr int kLayoutWidth = 268;

// The translation keys for one purpose, plus the placeholder name under which the document's name
// goes into the prompt.
struct PurposeTexts {
  const char* caption;
  const char* heading;
  const char* prompt;  // null: no prompt
  const char* nameArg;
  const char* ok;
};

// Import uses a different placeholder name because its prompt carries a file name. A value outside
// the enum falls past the switch to the Start keys with no prompt key, so SetTexts leaves the
// prompt empty.
PurposeTexts TextsFor(UnlockPurpose purpose) {
  switch (purpose) {
    case UnlockPurpose::Start:
      return {"heslo.odemknout.titulek_start", "heslo.odemknout.nadpis_start", "heslo.odemknout.vyzva_start", "nazev",
              "heslo.odemknout.ok_start"};
    case UnlockPurpose::Import:
      return {"heslo.odemknout.titulek_import", "heslo.odemknout.nadpis_import", "heslo.odemknout.vyzva_import",
              "jmeno_souboru", "heslo.odemknout.ok_import"};
    case UnlockPurpose::Current:
      return {"heslo.odemknout.titulek_soucasne", "heslo.odemknout.nadpis_soucasne",
              "heslo.odemknout.vyzva_soucasne", "nazev", "heslo.odemknout.ok_soucasne"};
  }
  return {"heslo.odemknout.titulek_start", "heslo.odemknout.nadpis_start", nullptr, "", "heslo.odemknout.ok_start"};
}

// Reads one password into the caller's SecBlock; it keeps references to args and the password, not
// copies.
class UnlockDialog : public dlg::Dialog {
 public:
  UnlockDialog(const UnlockArgs& args, CryptoPP::SecBlock<wchar_t>& password, HWND owner)
      : args_(args), password_(password), owner_(owner) {}

 protected:
  bool OnInit() override;
  void OnCommand(int id, int notifyCode, HWND control) override;
  // Closing from the title bar counts as cancel, so the edit is still read into a throwaway
  // buffer.
  void OnClose() override { Cancel(); }
  void OnDestroy() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  void OnLayout(dlg::Layout& layout) override;

 private:
  HWND Edit() const { return Item(IDC_UNLOCK_PASSWORD); }
  void SetTexts();
  void Accept();
  void Cancel();
  void RefreshLayoutLine();

  // ShowUnlockDialog keeps both referenced objects alive for the dialog's whole life.
  const UnlockArgs& args_;
  CryptoPP::SecBlock<wchar_t>& password_;
  // Null on the secure desktop; it then sets InitPasswordDialog's flag and is what the dialog
  // centers on.
  HWND owner_;
};

// Fills the texts and protects the edit, optionally applies the themed look, then centers the
// dialog, focuses the edit and starts the layout poll. SetTexts hides the Caps Lock line; the last
// call here shows it again if needed.
bool UnlockDialog::OnInit() {
  HWND dialog = Handle();
  // The flag tells whether there is an owner window, which is false on the secure desktop.
  InitPasswordDialog(dialog, owner_ != nullptr);
  SetTexts();
  ProtectPasswordEdit(Edit());
  if (UseLook(kLayoutWidth)) {
    StylePasswordDialog(dialog);
    dlg::SetItemStyle(dialog, IDC_UNLOCK_PICO, dlg::ItemKind::SecondaryText, 0, theme::kSecondaryText);
    dlg::SetItemFont(dialog, IDC_UNLOCK_PASSWORD, theme::kPasswordFont);
    dlg::Relayout(dialog);
  }
  dlg::CenterOnOwner(dialog, owner_);
  ::SetForegroundWindow(dialog);
  ::SetFocus(Edit());
  ::SetTimer(dialog, kPollTimer, kPollMs, nullptr);
  UpdateCapsIndicator(dialog, Edit());
  return false;
}

// Fills every text from the translation table for args_.purpose. The name is wrapped by
// i18n::Isolate before it goes in as the prompt's named argument; with no prompt key, the prompt
// control gets an empty string.
void UnlockDialog::SetTexts() {
  HWND dialog = Handle();
  const PurposeTexts texts = TextsFor(args_.purpose);
  ::SetWindowTextW(dialog, i18n::Tr(texts.caption).c_str());
  ::SetDlgItemTextW(dialog, IDC_PWD_HEADING, i18n::Tr(texts.heading).c_str());
  // A left-to-right file name keeps its order inside a right-to-left sentence.
  const std::wstring prompt =
      texts.prompt != nullptr ? i18n::Tr(texts.prompt, {{texts.nameArg, i18n::Isolate(args_.name)}}) : std::wstring();
  ::SetDlgItemTextW(dialog, IDC_UNLOCK_PROMPT, prompt.c_str());
  ::SetDlgItemTextW(dialog, IDOK, i18n::Tr(texts.ok).c_str());
  ::SetDlgItemTextW(dialog, IDC_UNLOCK_LABEL, i18n::Tr("heslo.popisek_heslo").c_str());
  ::SetDlgItemTextW(dialog, IDC_PWD_CAPS, i18n::Tr("heslo.caps_lock").c_str());
  ::SetDlgItemTextW(dialog, IDC_UNLOCK_PICO, i18n::Tr("heslo.odemknout.pico").c_str());
  // The hardware-key notice shows only for documents that also need the device.
  dlg::ShowItem(dialog, IDC_UNLOCK_PICO, args_.device);
  dlg::ShowItem(dialog, IDC_PWD_CAPS, false);
}

// Sets the top-to-bottom order: heading, prompt, fallback note, hardware-key notice, label,
// password edit, the Caps Lock and layout pair, then OK and Cancel with the desktop control.
void UnlockDialog::OnLayout(dlg::Layout& l) {
  l.Header(10);
  l.Text(IDC_UNLOCK_PROMPT, 4);
  l.Text(IDC_PWD_FALLBACK, 8);
  l.Text(IDC_UNLOCK_PICO, 8);
  l.Text(IDC_UNLOCK_LABEL, 10);
  l.Edit(IDC_UNLOCK_PASSWORD, 2, 40, 12, 14);
  // The row keeps its height while the Caps Lock line comes and goes.
  l.Pair(IDC_PWD_CAPS, IDC_PWD_LAYOUT, 3, true);
  l.Buttons(6, {IDOK, IDCANCEL}, IDC_PWD_DESKTOP);
}

// Ends with 1, the only result that ShowUnlockDialog treats as accepted.
void UnlockDialog::Accept() {
  ReadPassword(Edit(), password_, true);
  End(1);
}

// The edit is read exactly as on OK, but into a local SecBlock that is dropped on return; the
// dialog then ends with 0.
void UnlockDialog::Cancel() {
  CryptoPP::SecBlock<wchar_t> discarded;
  ReadPassword(Edit(), discarded, true);
  End(0);
}

// Relayouts only when UpdateLayoutIndicator returns true.
void UnlockDialog::RefreshLayoutLine() {
  if (UpdateLayoutIndicator(Handle(), IDC_PWD_LAYOUT)) dlg::Relayout(Handle());
}

// IDCANCEL (Esc or the Cancel button) needs no ByPerson check. A password edit that gains or loses
// focus refreshes the Caps Lock line in both cases.
void UnlockDialog::OnCommand(int id, int notifyCode, HWND) {
  switch (id) {
    case IDOK:
      // The person's Enter or click; another program's message or injected key does nothing.
      if (ByPerson()) Accept();
      return;
    case IDCANCEL:
      Cancel();
      return;
    case IDC_UNLOCK_PASSWORD:
      if (notifyCode == EN_SETFOCUS || notifyCode == EN_KILLFOCUS) UpdateCapsIndicator(Handle(), Edit());
      return;
  }
}

// WM_INPUTLANGCHANGE is handled but reported as unhandled, so default processing still sees it;
// kMsgInputLanguage is reported as handled. Timer ids other than kPollTimer go to default
// processing.
bool UnlockDialog::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) {
  switch (message) {
    case WM_TIMER:
      if (wParam != kPollTimer) return false;
      // On the secure desktop a layout switch may arrive without WM_INPUTLANGCHANGE.
      if (LayoutChanged(Handle())) RefreshLayoutLine();
      result = 0;
      return true;
    case WM_ACTIVATE:
      // Only on activation: Caps Lock or the layout may have changed while another window was
      // active.
      if (LOWORD(wParam) != WA_INACTIVE) {
        UpdateCapsIndicator(Handle(), Edit());
        RefreshLayoutLine();
      }
      return false;
    case WM_INPUTLANGCHANGE:
    case kMsgInputLanguage:
      RefreshLayoutLine();
      result = 0;
      return message == kMsgInputLanguage;
    case kMsgPasswordKey:
      UpdateCapsIndicator(Handle(), Edit());
      result = 0;
      return true;
  }
  return false;
}

// Kills the poll before the per-dialog layout and icon state is released, so no later tick can
// refer to it.
void UnlockDialog::OnDestroy() {
  HWND dialog = Handle();
  ::KillTimer(dialog, kPollTimer);
  ForgetLayout(dialog);
  ReleaseDialogIcons(dialog);
}

}  // namespace

// True only when RunModal ended with 1. A result of -1 means the dialog was not created and sets
// notCreated; bad_alloc is turned into 0, an ordinary cancel. For any result other than 1, the
// buffer is emptied with New(0), so the caller never keeps a partial password.
bool ShowUnlockDialog(const UnlockArgs& args, CryptoPP::SecBlock<wchar_t>& password, bool& notCreated) {
  notCreated = false;
  // On the secure desktop, args.owner belongs to another desktop, so the dialog gets no owner
  // there.
  HWND owner = securedesk::IsOnSecureDesktop() ? nullptr : args.owner;
  UnlockDialog dialog(args, password, owner);
  INT_PTR result = -1;
  try {
    result = dialog.RunModal(::GetModuleHandleW(nullptr), IDD_UNLOCK, owner);
  } catch (const std::bad_alloc&) {
    result = 0;
  }
  if (result == -1) notCreated = true;
  if (result != 1) password.New(0);
  return result == 1;
}

// RunOnSecureDesktop returns false both when the task ran on the regular desktop and when it never
// ran. `ran` tells the two apart, so guard's flag changes only after a real run; with no run, the
// result is false and notCreated stays false.
bool AskForUnlockPassword(const UnlockArgs& args, CryptoPP::SecBlock<wchar_t>& password, bool& notCreated) {
  notCreated = false;
  bool accepted = false, ran = false;
  const bool secure = securedesk::RunOnSecureDesktop(args.owner, [&] {
    ran = true;
    accepted = ShowUnlockDialog(args, password, notCreated);
  });
  if (ran) guard::SetRegularDesktopUsed(!secure);
  return accepted;
}

}  // namespace pwd

/*
 * Runs the modal dialog for choosing a new password. It returns the password, the derivation cost
 * of the chosen strength, and the hardware-key choice in NewResult. Each edit runs RunCheck, which
 * uses DecideCheckLine to fill the status line. Accept applies DecideFinalCheck and either clears
 * the boxes with an error or reads the password into the result. Generate puts a random passphrase
 * into both boxes and keeps it in passphrase_; editing the boxes away from it leaves passphrase
 * mode. A 250 ms timer refreshes the layout line and puts the check boxes and the strength list
 * back to the choices recorded from the person's own clicks and keys. AskForNewPassword runs it
 * all through RunOnSecureDesktop.
 */
#include "pwd/new_password_dialog.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include <cryptopp/misc.h>

#include "crypto/generator.h"
#include "crypto/key.h"
#include "guard/clipboard.h"
#include "guard/desktop.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "input/input_rules.h"
#include "msg/message_box.h"
#include "picosetup/prepare.h"
#include "pwd/keyboard_layout.h"
#include "pwd/keyflow.h"
#include "pwd/new_password_rules.h"
#include "pwd/password_dialog.h"
#include "pwd/password_edit.h"
#include "pwd/secure_desktop.h"
#include "ui/dialog.h"
#include "ui/look.h"
#include "ui/theme.h"

#ifndef EVENT_OBJECT_LIVEREGIONCHANGED
// Needed for the NotifyWinEvent call in Accept when the headers in use lack this constant.
#define EVENT_OBJECT_LIVEREGIONCHANGED 0x8019
#endif

namespace pwd {
namespace {

using Secret = CryptoPP::SecBlock<wchar_t>;

// On each tick, the layout line is refreshed if the layout changed, and the choices are restored.
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 250;
constexpr int kLayoutWidth = 280;
constexpr wchar_t kSymbolCheckMark = 0xE73E;
// Fallback mask character, used when the box reports none.
constexpr wchar_t kDefaultPasswordChar = 0x25CF;

// The strength labels and notes share their index with the list entries, because FillStrengths
// adds the labels in this order.
const char* const kStrengthLabels[kStrengthCount] = {"heslo.nove.sila_nizsi", "heslo.nove.sila_standardni",
                                                     "heslo.nove.sila_vyssi"};
const char* const kStrengthNotes[kStrengthCount] = {"heslo.nove.sila_poznamka_nizsi",
                                                    "heslo.nove.sila_poznamka_standardni",
                                                    "heslo.nove.sila_poznamka_vyssi"};
// Every text the check line can show; it is always as tall as the tallest of them.
const char* const kCheckTexts[] = {"heslo.nove.kontrola_kratke", "heslo.nove.kontrola_neshoda",
                                   "heslo.nove.kontrola_fraze",  "heslo.nove.kontrola_splnuje",
                                   "heslo.nove.chyba_neshoda",   "heslo.nove.chyba_prazdne",
                                   "heslo.nove.chyba_kratke",    "heslo.caps_lock"};

// Lengths are compared first. The bytes are then compared with VerifyBufsEqual. Two empty secrets
// are equal.
bool Equal(const Secret& a, const Secret& b) {
  return a.size() == b.size() && (a.empty() || CryptoPP::VerifyBufsEqual(reinterpret_cast<const CryptoPP::byte*>(a.data()),
                                                                         reinterpret_cast<const CryptoPP::byte*>(b.data()),
                                                                         a.size() * sizeof(wchar_t)));
}

// Code points of the password after NFC, the normalisation the key derivation applies; as
// typed when it cannot be normalised (an unpaired surrogate).
std::size_t NormalizedLength(const Secret& password) {
  if (password.empty()) return 0;
  Secret normalized;
  // Example: "e" followed by a combining acute accent is two code units but NFC makes it one code
  // point, so it counts as 1.
  if (cryptolayer::NormalizeNfc(password, normalized)) return CountCodePoints(normalized.data(), normalized.size());
  return CountCodePoints(password.data(), password.size());
}

struct PurposeTexts {
  const char* heading;  // null: no heading
  const char* nameArg;
};

// Convert passes an empty name argument, so its heading is translated without arguments. An
// unlisted purpose leaves the heading empty.
PurposeTexts TextsFor(NewPurpose purpose) {
  switch (purpose) {
    case NewPurpose::First: return {"heslo.nove.nadpis_prvni", "nazev"};
    case NewPurpose::Copy: return {"heslo.nove.nadpis_kopie", "jmeno_souboru"};
    case NewPurpose::Convert: return {"heslo.nove.nadpis_prevod", ""};
    case NewPurpose::Change: return {"heslo.nove.nadpis_zmena", "nazev"};
  }
  return {nullptr, ""};
}

class NewPasswordDialog : public dlg::Dialog {
 public:
  NewPasswordDialog(const NewArgs& args, NewResult& result, HWND owner)
      : args_(args), result_(result), owner_(owner) {}
  ~NewPasswordDialog() override { passphrase_.New(0); }

 protected:
  bool OnInit() override;
  void OnCommand(int id, int notifyCode, HWND control) override;
  void OnClose() override { Cancel(); }
  void OnDestroy() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  void OnLayout(dlg::Layout& layout) override;

 private:
  HWND PasswordBox() const { return Item(IDC_NEW_PASSWORD); }
  HWND ConfirmBox() const { return Item(IDC_NEW_CONFIRM); }
  bool Checked(int id) const { return ::IsDlgButtonChecked(Handle(), id) == BST_CHECKED; }

  void SetTexts();
  void FillStrengths();
  BoxesState ReadBoxes() const;
  void RunCheck();
  void ShowLine(const std::wstring& text, wchar_t symbol, int role);
  void Generate();
  void SetBothBoxes(const Secret& text);
  void EmptyBothBoxes();
  void EnterPassphraseMode();
  void LeavePassphraseMode();
  void Copy();
  void ShowPassword(bool clear);
  void StrengthChanged();
  void DeviceToggled();
  void ShowDeviceSection(bool show);
  void ProgramDevice();
  void Accept();
  void Cancel();
  void RefreshLayoutLine();
  bool RestoreChoices();
  void OnChoice(int id);

  void LayoutLabelAndButton(dlg::Layout& l);
  void LayoutCopyRow(dlg::Layout& l);
  void LayoutStrength(dlg::Layout& l);
  void LayoutDeviceButtons(dlg::Layout& l);
  int WidestStrength() const;

  // The args and result references must outlive the dialog; ShowNewPasswordDialog holds both for
  // the whole modal run.
  const NewArgs& args_;
  NewResult& result_;
  HWND owner_;
  Secret passphrase_;
  wchar_t passwordChar_ = kDefaultPasswordChar;
  bool passphraseMode_ = false;
  // Set while the dialog writes or wipes the boxes itself. The EN_CHANGE this causes then neither
  // leaves passphrase mode nor clears errorShown_.
  bool settingText_ = false;
  // Set by Cancel and on running out of memory. Generate and ProgramDevice check it after their
  // nested modal calls, because Cancel can run while those are open.
  bool closing_ = false;
  // True while a passphrase copied by this dialog may still be on the clipboard.
  bool copied_ = false;
  // True while Accept's error stays on the check line. RunCheck leaves the line alone until the
  // next edit clears the flag.
  bool errorShown_ = false;
  // The choices as the person made them. Another program can tick a box or pick a list entry
  // with a message of its own; the dialog goes by these and puts the controls back.
  bool showChosen_ = false;
  bool boxesProtected_ = true;  // both boxes subclassed: only then may the password show in clear
  bool deviceChosen_ = false;
  int strengthChosen_ = kStandardStrength;
};

bool NewPasswordDialog::OnInit() {
  HWND dialog = Handle();
  InitPasswordDialog(dialog, owner_ != nullptr);
  SetTexts();
  FillStrengths();
  // ProtectPasswordEdit is called for both boxes even when the first fails, because it comes
  // before `&&`.
  for (HWND edit : {PasswordBox(), ConfirmBox()}) boxesProtected_ = ProtectPasswordEdit(edit, true) && boxesProtected_;
  // A box that could not be protected would hand a password shown in clear to any program.
  if (!boxesProtected_) ::EnableWindow(Item(IDC_NEW_SHOW), FALSE);
  {
    input::OwnCallScope own;
    const auto own_char = static_cast<wchar_t>(::SendMessageW(PasswordBox(), EM_GETPASSWORDCHAR, 0, 0));
    if (own_char != 0) passwordChar_ = own_char;
  }
  for (int id : {IDC_NEW_COPIED, IDC_NEW_PHRASE_LABEL, IDC_NEW_PHRASE, IDC_NEW_COPY, IDC_NEW_STRENGTH_NOTE,
                 IDC_NEW_PICO_NOTE, IDC_NEW_PICO_PROGRAM, IDC_NEW_PICO_READY}) {
    dlg::ShowItem(dialog, id, false);
  }
  // Without the hardware-key support the box stays unticked and disabled.
  const bool device = keyflow::HardwareKeyAvailable();
  // The hardware-key default applies only when a response prompt is installed.
  deviceChosen_ = device && args_.deviceDefault;
  ::CheckDlgButton(dialog, IDC_NEW_PICO, deviceChosen_ ? BST_CHECKED : BST_UNCHECKED);
  ::EnableWindow(Item(IDC_NEW_PICO), device);
  // The generate button appears only when a word list is available.
  dlg::ShowItem(dialog, IDC_NEW_GENERATE, cryptolayer::WordList() != nullptr);
  // Rows come and go while the person types (generate, strength, the hardware key's buttons):
  // the top edge stays where it is, so the boxes do not move under the pointer.
  if (UseLook(kLayoutWidth, true)) {
    StylePasswordDialog(dialog);
    for (int id : {IDC_NEW_INTRO, IDC_NEW_PHRASE_LABEL, IDC_NEW_STRENGTH_NOTE, IDC_NEW_PICO_NOTE, IDC_NEW_COPIED})
      dlg::SetItemStyle(dialog, id, dlg::ItemKind::SecondaryText, 0, theme::kSecondaryText);
    dlg::SetItemStyle(dialog, IDC_NEW_CHECK, dlg::ItemKind::StatusLine, 0, theme::kSecondaryText);
    dlg::SetItemStyle(dialog, IDC_NEW_PHRASE, dlg::ItemKind::Passphrase, 0, theme::kText);
    dlg::SetItemStyle(dialog, IDC_NEW_GENERATE, dlg::ItemKind::SubtleButton);
    // The check line is announced as a live region only off the secure desktop.
    if (!securedesk::IsOnSecureDesktop()) dlg::SetLiveRegion(Item(IDC_NEW_CHECK), true);
    dlg::SetItemFont(dialog, IDC_NEW_PHRASE, theme::kPassphraseFont);
    dlg::SetItemFont(dialog, IDC_NEW_PASSWORD, theme::kPasswordFont);
    dlg::SetItemFont(dialog, IDC_NEW_CONFIRM, theme::kPasswordFont);
    dlg::Relayout(dialog);
  }
  dlg::CenterOnOwner(dialog, owner_);
  ::SetForegroundWindow(dialog);
  // The line is filled before focus enters a box, so no caps-lock warning appears yet; EN_SETFOCUS
  // runs the check again.
  RunCheck();
  ::SetFocus(PasswordBox());
  ::SetTimer(dialog, kPollTimer, kPollMs, nullptr);
  return false;
}

void NewPasswordDialog::SetTexts() {
  HWND dialog = Handle();
  ::SetWindowTextW(dialog, i18n::Tr("heslo.nove.titulek").c_str());
  const PurposeTexts texts = TextsFor(args_.purpose);
  std::wstring heading;
  if (texts.heading != nullptr) {
    // The file or document name is wrapped by i18n::Isolate before it goes into the heading.
    heading = *texts.nameArg != '\0' ? i18n::Tr(texts.heading, {{texts.nameArg, i18n::Isolate(args_.name)}})
                                     : i18n::Tr(texts.heading);
  }
  ::SetDlgItemTextW(dialog, IDC_PWD_HEADING, heading.c_str());
  ::SetDlgItemTextW(dialog, IDC_NEW_INTRO, i18n::Tr("heslo.nove.uvod_prevod").c_str());
  dlg::ShowItem(dialog, IDC_NEW_INTRO, args_.purpose == NewPurpose::Convert);
  const struct {
    int id;
    const char* key;
  } labels[] = {{IDC_NEW_LABEL, "heslo.popisek_heslo"},
                {IDC_NEW_GENERATE, "heslo.nove.pouzit_frazi"},
                {IDC_NEW_CONFIRM_LABEL, "heslo.nove.popisek_znovu"},
                {IDC_NEW_SHOW, "heslo.nove.zobrazit"},
                {IDC_NEW_PHRASE_LABEL, "heslo.nove.popisek_fraze"},
                {IDC_NEW_COPY, "heslo.nove.kopirovat_frazi"},
                {IDC_NEW_COPIED, "heslo.nove.po_kopirovani"},
                {IDC_NEW_STRENGTH_LABEL, "heslo.nove.sila"},
                {IDC_NEW_PICO, "heslo.nove.pico"},
                {IDC_NEW_PICO_NOTE, "heslo.nove.pico_poznamka"},
                {IDC_NEW_PICO_PROGRAM, "heslo.nove.pico_naprogramovat"},
                {IDC_NEW_PICO_READY, "heslo.nove.pico_pripravene"},
                {IDOK, "heslo.nove.ok"}};
  for (const auto& label : labels) ::SetDlgItemTextW(dialog, label.id, i18n::Tr(label.key).c_str());
  ::SetDlgItemTextW(dialog, IDC_NEW_CHECK, L"");
}

void NewPasswordDialog::FillStrengths() {
  HWND list = Item(IDC_NEW_STRENGTH);
  for (const char* key : kStrengthLabels)
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(i18n::Tr(key).c_str()));
  ::SendMessageW(list, CB_SETCURSEL, kStandardStrength, 0);
}

BoxesState NewPasswordDialog::ReadBoxes() const {
  Secret password, confirmation;
  // The boxes are read without consuming them; Accept and Cancel pass true instead.
  ReadPassword(PasswordBox(), password, false);
  ReadPassword(ConfirmBox(), confirmation, false);
  BoxesState boxes;
  boxes.passwordLength = password.size();
  boxes.confirmLength = confirmation.size();
  // The minimum length is checked on the NFC code-point count, the same form the key derivation
  // uses.
  boxes.longEnough = NormalizedLength(password) >= kMinPasswordCodePoints;
  boxes.equal = Equal(password, confirmation);
  // The boxes count as generated only when both hold exactly the current passphrase. An empty
  // passphrase_ never counts.
  boxes.generated = boxes.equal && !passphrase_.empty() && Equal(password, passphrase_);
  return boxes;
}

void NewPasswordDialog::ShowLine(const std::wstring& text, wchar_t symbol, int role) {
  HWND line = Item(IDC_NEW_CHECK);
  dlg::SetItemStyle(Handle(), IDC_NEW_CHECK, dlg::ItemKind::StatusLine, symbol, role);
  ::SetWindowTextW(line, text.c_str());
  ::InvalidateRect(line, nullptr, TRUE);
}

void NewPasswordDialog::RunCheck() {
  if (errorShown_) return;
  const HWND focus = ::GetFocus();
  // The caps-lock warning takes precedence, but only while a password box has focus; the low bit
  // of GetKeyState is the toggle state.
  if ((focus == PasswordBox() || focus == ConfirmBox()) && (::GetKeyState(VK_CAPITAL) & 1) != 0) {
    ShowLine(i18n::Tr("heslo.caps_lock"), dlg::kSymbolWarning, theme::kWarning);
    return;
  }
  // Off the secure desktop the boxes are not judged aloud: the line could be read out there.
  if (!securedesk::IsOnSecureDesktop()) {
    ShowLine(L"", 0, theme::kSecondaryText);
    return;
  }
  // DecideCheckLine maps the box state to one of five lines. Only a met rule or a passphrase shows
  // the check mark.
  switch (DecideCheckLine(ReadBoxes())) {
    case CheckLine::Clear: ShowLine(L"", 0, theme::kSecondaryText); return;
    case CheckLine::TooShort: ShowLine(i18n::Tr("heslo.nove.kontrola_kratke"), 0, theme::kSecondaryText); return;
    case CheckLine::Mismatch: ShowLine(i18n::Tr("heslo.nove.kontrola_neshoda"), 0, theme::kSecondaryText); return;
    case CheckLine::Passphrase:
      ShowLine(i18n::Tr("heslo.nove.kontrola_fraze"), kSymbolCheckMark, theme::kSuccess);
      return;
    case CheckLine::Meets:
      ShowLine(i18n::Tr("heslo.nove.kontrola_splnuje"), kSymbolCheckMark, theme::kSuccess);
      return;
  }
}

void NewPasswordDialog::EmptyBothBoxes() {
  settingText_ = true;
  WipePasswordEdit(PasswordBox());
  WipePasswordEdit(ConfirmBox());
  settingText_ = false;
}

void NewPasswordDialog::SetBothBoxes(const Secret& text) {
  Secret terminated;
  // WM_SETTEXT needs a terminated string, so a zero-filled copy one unit longer is built, and it
  // is wiped when it goes out of scope.
  terminated.CleanNew(text.size() + 1);  // zero-filled: the last unit ends the string
  std::copy(text.begin(), text.end(), terminated.begin());
  settingText_ = true;
  for (HWND edit : {PasswordBox(), ConfirmBox()}) {
    // Each box is wiped before the new text is set.
    WipePasswordEdit(edit);
    input::OwnCallScope own;
    ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(terminated.data()));
  }
  settingText_ = false;
}

void NewPasswordDialog::Generate() {
  const BoxesState boxes = ReadBoxes();
  const bool empty = boxes.passwordLength == 0 && boxes.confirmLength == 0;
  // Only boxes holding something other than the current passphrase trigger the question. Empty
  // boxes or the unchanged passphrase are replaced without asking, and No is the default answer.
  if (!empty && !boxes.generated) {
    const int answer = msg::Show(Handle(), msg::Kind::Question, i18n::Tr("hlaska.nahradit_frazi"),
                                 {{msg::kYes, "tlacitko.nahradit", true}, {msg::kNo, "tlacitko.ponechat"}}, msg::kNo, false);
    // Cancel may have run while the message box was open, so the dialog ends here instead of
    // continuing.
    if (closing_) {
      End(0);
      return;
    }
    if (answer != msg::kYes) return;
  }
  const std::vector<std::string>* words = cryptolayer::WordList();
  std::string utf8 = words != nullptr ? cryptolayer::RandomPassphrase(*words) : std::string();
  Secret phrase;
  if (!utf8.empty()) {
    // The first call measures and the second converts. With MB_ERR_INVALID_CHARS, invalid UTF-8
    // yields 0, leaving `phrase` empty and leading to the generator error.
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                            nullptr, 0);
    if (units > 0) {
      phrase.New(static_cast<std::size_t>(units));
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), phrase.data(),
                            units);
    }
    // The UTF-8 copy is wiped whether or not the conversion succeeded.
    CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(utf8.data()), utf8.size());
  }
  if (phrase.empty()) {
    msg::ShowOk(Handle(), msg::Kind::Error, i18n::Tr("hlaska.generator"));
    return;
  }
  if (copied_) {
    // The previous passphrase does not stay on the clipboard behind the new one.
    guard::ClearClipboardIfOurs(Handle(), guard::kClipboardAttempts);
    // copied_ stays set only while ClipboardSecondsLeft still reports a non-negative value.
    copied_ = guard::ClipboardSecondsLeft() >= 0;
  }
  dlg::ShowItem(Handle(), IDC_NEW_COPIED, false);
  // After the swap, `phrase` holds the previous passphrase, which is released at once.
  passphrase_.swap(phrase);
  phrase.New(0);
  // The boxes are filled under settingText_ before passphrase mode starts, so the change
  // notifications do not end it.
  SetBothBoxes(passphrase_);
  errorShown_ = false;
  EnterPassphraseMode();
  RunCheck();
  ::SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDC_NEW_COPY)), TRUE);
}

void NewPasswordDialog::EnterPassphraseMode() {
  HWND dialog = Handle();
  passphraseMode_ = true;
  // The passphrase is drawn by the dialog; it never becomes the window text of a control.
  Secret shown;
  shown.CleanNew(passphrase_.size() + 1);
  std::copy(passphrase_.begin(), passphrase_.end(), shown.begin());
  dlg::SetItemText(dialog, IDC_NEW_PHRASE, shown.data(), 0, theme::kText);
  for (int id : {IDC_NEW_PHRASE_LABEL, IDC_NEW_PHRASE, IDC_NEW_COPY}) dlg::ShowItem(dialog, id, true);
  dlg::Relayout(dialog);
  ::InvalidateRect(dialog, nullptr, TRUE);
}

void NewPasswordDialog::LeavePassphraseMode() {
  HWND dialog = Handle();
  // A relayout is done only when something was actually visible, so calls made on every keystroke
  // stay cheap.
  const bool wasShown = passphraseMode_ || dlg::IsItemVisible(dialog, IDC_NEW_COPIED);
  passphraseMode_ = false;
  // Focus leaves the copy button before it is hidden.
  if (::GetFocus() == Item(IDC_NEW_COPY)) ::SetFocus(PasswordBox());
  for (int id : {IDC_NEW_PHRASE_LABEL, IDC_NEW_PHRASE, IDC_NEW_COPY, IDC_NEW_COPIED}) dlg::ShowItem(dialog, id, false);
  dlg::ClearItemText(dialog, IDC_NEW_PHRASE);
  if (wasShown) {
    dlg::Relayout(dialog);
    ::InvalidateRect(dialog, nullptr, TRUE);
  }
}

void NewPasswordDialog::Copy() {
  if (!passphraseMode_ || passphrase_.empty()) return;
  if (!guard::CopyText(Handle(), passphrase_.data(), passphrase_.size())) return;
  copied_ = true;
  if (!args_.hideClipboardNote) {
    dlg::ShowItem(Handle(), IDC_NEW_COPIED, true);
    dlg::Relayout(Handle());
    ::InvalidateRect(Handle(), nullptr, TRUE);
  }
}

void NewPasswordDialog::ShowPassword(bool clear) {
  // A character of 0 shows the text in clear; otherwise the saved mask character is restored.
  for (HWND edit : {PasswordBox(), ConfirmBox()}) SetPasswordChar(edit, clear ? 0 : passwordChar_);
}

void NewPasswordDialog::StrengthChanged() {
  const auto index = static_cast<int>(::SendMessageW(Item(IDC_NEW_STRENGTH), CB_GETCURSEL, 0, 0));
  // CB_ERR (-1) and out-of-range indices are ignored.
  if (index < 0 || index >= kStrengthCount) return;
  ::SetDlgItemTextW(Handle(), IDC_NEW_STRENGTH_NOTE, i18n::Tr(kStrengthNotes[index]).c_str());
  dlg::ShowItem(Handle(), IDC_NEW_STRENGTH_NOTE, true);
  dlg::Relayout(Handle());
  ::InvalidateRect(Handle(), nullptr, TRUE);
}

void NewPasswordDialog::ShowDeviceSection(bool show) {
  HWND dialog = Handle();
  if (!show) {
    const HWND focus = ::GetFocus();
    // Focus is moved to the check box before the focused button is hidden.
    if (focus == Item(IDC_NEW_PICO_PROGRAM) || focus == Item(IDC_NEW_PICO_READY)) ::SetFocus(Item(IDC_NEW_PICO));
  }
  for (int id : {IDC_NEW_PICO_NOTE, IDC_NEW_PICO_PROGRAM, IDC_NEW_PICO_READY}) dlg::ShowItem(dialog, id, show);
  dlg::Relayout(dialog);
  ::InvalidateRect(dialog, nullptr, TRUE);
}

void NewPasswordDialog::DeviceToggled() { ShowDeviceSection(deviceChosen_); }

// Prepares boards from inside the dialog, on its own desktop; the dialog stays open meanwhile.
void NewPasswordDialog::ProgramDevice() {
  const bool prepared = picosetup::Prepare(Handle());
  if (closing_) {
    End(0);
    return;
  }
  ::SetForegroundWindow(Handle());
  // After successful preparation, the box is ticked and the preparation section is hidden;
  // otherwise focus returns to the program button so the person can retry.
  if (prepared) {
    deviceChosen_ = true;
    ::CheckDlgButton(Handle(), IDC_NEW_PICO, BST_CHECKED);
    ShowDeviceSection(false);
  } else {
    ::SetFocus(Item(IDC_NEW_PICO_PROGRAM));
  }
}

void NewPasswordDialog::Accept() {
  // A control that another program changed is put back first; the person sees what counts.
  if (RestoreChoices()) {
    ::MessageBeep(MB_ICONHAND);
    return;
  }
  const BoxesState boxes = ReadBoxes();
  const FinalCheck check = DecideFinalCheck(boxes);
  // A rejected password empties both boxes and drops the passphrase. It hides the clear text and
  // leaves the error on the line until the next edit.
  if (check != FinalCheck::Valid) {
    EmptyBothBoxes();
    LeavePassphraseMode();
    passphrase_.New(0);
    if (showChosen_) {
      showChosen_ = false;
      ::CheckDlgButton(Handle(), IDC_NEW_SHOW, BST_UNCHECKED);
      ShowPassword(false);
    }
    errorShown_ = true;
    const char* key = check == FinalCheck::Empty      ? "heslo.nove.chyba_prazdne"
                      : check == FinalCheck::Mismatch ? "heslo.nove.chyba_neshoda"
                                                      : "heslo.nove.chyba_kratke";
    ShowLine(i18n::Tr(key), dlg::kSymbolError, theme::kError);
    // The live-region notification is sent only off the secure desktop, matching OnInit.
    if (!securedesk::IsOnSecureDesktop())
      ::NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, Item(IDC_NEW_CHECK), OBJID_CLIENT, CHILDID_SELF);
    ::MessageBeep(MB_ICONHAND);
    dlg::Relayout(Handle());
    ::SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(PasswordBox()), TRUE);
    return;
  }
  // The confirmation is read with the same flag into a buffer that is discarded at the end of its
  // scope.
  ReadPassword(PasswordBox(), result_.password, true);
  {
    Secret confirmation;
    ReadPassword(ConfirmBox(), confirmation, true);
  }
  // The cost and the hardware-key choice come from the recorded choices, not from the controls'
  // current state.
  const StrengthCost cost = CostOfStrength(strengthChosen_);
  result_.memoryKiB = cost.memoryKiB;
  result_.passes = cost.passes;
  result_.lanes = cost.lanes;
  result_.device = deviceChosen_;
  passphrase_.New(0);
  End(1);
}

void NewPasswordDialog::Cancel() {
  // closing_ is set first, so any nested modal call still on the stack ends the dialog when it
  // returns.
  closing_ = true;
  settingText_ = true;
  {
    Secret discarded;
    ReadPassword(PasswordBox(), discarded, true);
    ReadPassword(ConfirmBox(), discarded, true);
  }
  settingText_ = false;
  passphrase_.New(0);
  End(0);
}

void NewPasswordDialog::RefreshLayoutLine() {
  if (UpdateLayoutIndicator(Handle(), IDC_PWD_LAYOUT)) dlg::Relayout(Handle());
}

// Puts the check boxes and the strength list back to the person's choices; true when another
// program had changed one of them.
bool NewPasswordDialog::RestoreChoices() {
  bool changed = false;
  const struct {
    int id;
    bool chosen;
  } boxes[] = {{IDC_NEW_SHOW, showChosen_}, {IDC_NEW_PICO, deviceChosen_}};
  for (const auto& box : boxes) {
    if (Checked(box.id) == box.chosen) continue;
    ::CheckDlgButton(Handle(), box.id, box.chosen ? BST_CHECKED : BST_UNCHECKED);
    changed = true;
  }
  HWND list = Item(IDC_NEW_STRENGTH);
  // While the person has the list open, its selection follows their pointer and keys.
  if (!::SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) &&
      static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0)) != strengthChosen_) {
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(strengthChosen_), 0);
    changed = true;
  }
  return changed;
}

// A tick, an untick or a new strength: taken only from the person's own click or key.
void NewPasswordDialog::OnChoice(int id) {
  // A change that ByPerson does not attribute to the person is undone instead of taken.
  if (!ByPerson()) {
    RestoreChoices();
    return;
  }
  switch (id) {
    case IDC_NEW_SHOW:
      // Clear text is accepted only when both boxes are protected.
      showChosen_ = boxesProtected_ && Checked(IDC_NEW_SHOW);
      ShowPassword(showChosen_);
      return;
    case IDC_NEW_PICO:
      deviceChosen_ = Checked(IDC_NEW_PICO);
      DeviceToggled();
      return;
    case IDC_NEW_STRENGTH: {
      const auto index = static_cast<int>(::SendMessageW(Item(IDC_NEW_STRENGTH), CB_GETCURSEL, 0, 0));
      if (index < 0 || index >= kStrengthCount) {
        RestoreChoices();
        return;
      }
      strengthChosen_ = index;
      StrengthChanged();
      return;
    }
  }
}

void NewPasswordDialog::OnCommand(int id, int notifyCode, HWND) {
  // Running out of memory anywhere in a command closes the dialog and wipes the boxes and the
  // passphrase.
  try {
    // Every button but Cancel acts only on the person's own click or key (ByPerson): another
    // program's message for it does nothing.
    switch (id) {
      case IDOK:
        if (ByPerson()) Accept();
        return;
      case IDCANCEL: Cancel(); return;
      case IDC_NEW_GENERATE:
        if (ByPerson()) Generate();
        return;
      case IDC_NEW_COPY:
        if (ByPerson()) Copy();
        return;
      case IDC_NEW_SHOW:
      case IDC_NEW_PICO:
        if (notifyCode == BN_CLICKED) OnChoice(id);
        return;
      case IDC_NEW_STRENGTH:
        if (notifyCode == CBN_SELCHANGE) OnChoice(id);
        return;
      case IDC_NEW_PICO_READY:
        if (ByPerson()) ShowDeviceSection(false);
        return;
      case IDC_NEW_PICO_PROGRAM:
        if (notifyCode == BN_CLICKED && ByPerson()) ProgramDevice();
        return;
      case IDC_NEW_PASSWORD:
      case IDC_NEW_CONFIRM:
        // Edits made by the dialog itself (settingText_) are ignored. A real edit clears the error
        // and leaves passphrase mode once the boxes differ from the passphrase.
        if (notifyCode == EN_CHANGE && !settingText_) {
          errorShown_ = false;
          if (passphraseMode_ && !ReadBoxes().generated) LeavePassphraseMode();
          RunCheck();
        } else if (notifyCode == EN_SETFOCUS || notifyCode == EN_KILLFOCUS) {
          RunCheck();
        }
        return;
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: nothing of the password stays behind in the boxes.
    closing_ = true;
    EmptyBothBoxes();
    passphrase_.New(0);
    End(0);
  }
}

bool NewPasswordDialog::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) {
  switch (message) {
    case WM_TIMER:
      // Other timers fall through to default handling.
      if (wParam != kPollTimer) return false;
      if (LayoutChanged(Handle())) RefreshLayoutLine();
      RestoreChoices();
      result = 0;
      return true;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        RunCheck();
        RefreshLayoutLine();
      }
      return false;
    case WM_INPUTLANGCHANGE:
    case kMsgInputLanguage:
      RefreshLayoutLine();
      result = 0;
      // WM_INPUTLANGCHANGE returns false so default processing still sees it; kMsgInputLanguage is
      // handled fully.
      return message == kMsgInputLanguage;
    case kMsgPasswordKey:
      // kMsgPasswordKey reruns the check, so the caps-lock state shown stays current.
      RunCheck();
      result = 0;
      return true;
  }
  return false;
}

void NewPasswordDialog::OnDestroy() {
  HWND dialog = Handle();
  ::KillTimer(dialog, kPollTimer);
  // The timer, the layout property, the icons and the drawn passphrase are all released before the
  // window is gone.
  ForgetLayout(dialog);
  ReleaseDialogIcons(dialog);
  dlg::ClearItemText(dialog, IDC_NEW_PHRASE);
  passphrase_.New(0);
}

// ---- Layout ----------------------------------------------------------------------------------

int NewPasswordDialog::WidestStrength() const {
  HWND list = Item(IDC_NEW_STRENGTH);
  HDC dc = ::GetDC(list);
  if (dc == nullptr) return 0;
  // The list's own font is selected so the measured widths match what the list draws.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (const char* key : kStrengthLabels) {
    const std::wstring text = i18n::Tr(key);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    widest = std::max<int>(widest, size.cx);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(list, dc);
  return widest;
}

// The password label with the generate button right-aligned on its line.
void NewPasswordDialog::LayoutLabelAndButton(dlg::Layout& l) {
  l.Advance(l.Y(10));
  const int left = l.X(40);
  const int right = l.ClientWidth() - l.X(12);
  const bool button = l.Visible(IDC_NEW_GENERATE);
  const int buttonWidth = button ? l.Measure(IDC_NEW_GENERATE, 1, dlg::TextFlow::OneLine).width + l.X(12) : 0;
  const int buttonHeight = l.Y(12);
  const int labelRoom = std::max(1, right - left - (button ? buttonWidth + l.X(6) : 0));
  const dlg::Extent label = l.Measure(IDC_NEW_LABEL, labelRoom, dlg::TextFlow::OneLine);
  // A label too wide for its room asks the layout for that much more width.
  if (label.width > labelRoom) l.RequestWidth(l.ClientWidth() + label.width - labelRoom);
  const int row = std::max(label.height, button ? buttonHeight : 0);
  const int top = l.Top();
  // Items are centred vertically in the row. Example: a row of 20 and a label of 14 place the
  // label from top+3 to top+17.
  l.Place(IDC_NEW_LABEL, {left, top + (row - label.height) / 2, left + labelRoom, top + (row + label.height) / 2});
  if (button) {
    const int y = top + (row - buttonHeight) / 2;
    l.Place(IDC_NEW_GENERATE, {right - buttonWidth, y, right, y + buttonHeight});
  }
  l.Advance(row);
}

// The copy button with the clipboard note to its right.
void NewPasswordDialog::LayoutCopyRow(dlg::Layout& l) {
  if (!l.Visible(IDC_NEW_COPY)) return;
  l.Advance(l.Y(6));
  const int left = l.X(40);
  const int width = std::max(l.X(56), l.Measure(IDC_NEW_COPY, 1, dlg::TextFlow::OneLine).width + l.Px(20));
  const int height = l.Y(14);
  int row = height;
  const int noteLeft = left + width + l.X(8);
  const int noteRoom = std::max(1, l.ClientWidth() - l.X(12) - noteLeft);
  dlg::Extent note;
  if (l.Visible(IDC_NEW_COPIED)) {
    note = l.Measure(IDC_NEW_COPIED, noteRoom);
    row = std::max(row, note.height);
  }
  const int top = l.Top();
  l.Place(IDC_NEW_COPY, {left, top + (row - height) / 2, left + width, top + (row + height) / 2});
  if (l.Visible(IDC_NEW_COPIED)) {
    const int y = top + (row - note.height) / 2;
    l.Place(IDC_NEW_COPIED, {noteLeft, y, noteLeft + noteRoom, y + note.height});
  }
  l.Advance(row);
}

// The strength label with the list beside it, or above it when both do not fit on one line.
void NewPasswordDialog::LayoutStrength(dlg::Layout& l) {
  l.Advance(l.Y(8));
  const int left = l.X(40);
  const int right = l.ClientWidth() - l.X(12);
  // The list is as wide as its longest label plus room for the arrow, with a minimum, but never
  // wider than the line.
  const int listWidth = std::min(right - left, std::max(l.X(80), WidestStrength() + l.X(4) + l.Px(36)));
  const int height = l.Y(14);
  const int dropDown = l.Px(120);
  const dlg::Extent label = l.Measure(IDC_NEW_STRENGTH_LABEL, right - left, dlg::TextFlow::OneLine);
  // Label and list share a line when both fit; otherwise the label is placed above the list.
  if (left + label.width + l.X(8) + listWidth <= right) {
    const int row = std::max(label.height, height);
    const int top = l.Top();
    l.Place(IDC_NEW_STRENGTH_LABEL,
            {left, top + (row - label.height) / 2, left + label.width + l.Px(2), top + (row + label.height) / 2});
    const int listLeft = left + label.width + l.X(8);
    const int y = top + (row - height) / 2;
    // A combo box's window height includes its drop-down list, hence the extra height added to the
    // box.
    l.Place(IDC_NEW_STRENGTH, {listLeft, y, listLeft + listWidth, y + height + dropDown});
    l.Advance(row);
    return;
  }
  l.Text(IDC_NEW_STRENGTH_LABEL, 0);
  l.Advance(l.Y(2));
  const int top = l.Top();
  l.Place(IDC_NEW_STRENGTH, {left, top, left + listWidth, top + height + dropDown});
  l.Advance(height);
}

// The two hardware-key buttons, the second on its own line when it does not fit beside the first.
void NewPasswordDialog::LayoutDeviceButtons(dlg::Layout& l) {
  if (!l.Visible(IDC_NEW_PICO_PROGRAM) && !l.Visible(IDC_NEW_PICO_READY)) return;
  l.Advance(l.Y(6));
  const int left = l.X(54);
  const int right = l.ClientWidth() - l.X(12);
  const int height = l.Y(14);
  int x = left;
  bool first = true;
  for (int id : {IDC_NEW_PICO_PROGRAM, IDC_NEW_PICO_READY}) {
    if (!l.Visible(id)) continue;
    const int width = std::min(right - left, std::max(l.X(56), l.Measure(id, 1, dlg::TextFlow::OneLine).width + l.Px(20)));
    // The second button wraps to a new line only when it would cross the right edge.
    if (!first && x + width > right) {
      l.Advance(height + l.Y(4));
      x = left;
    }
    const int top = l.Top();
    l.Place(id, {x, top, x + width, top + height});
    x += width + l.X(6);
    first = false;
  }
  l.Advance(height);
}

void NewPasswordDialog::OnLayout(dlg::Layout& l) {
  l.Header(10);
  l.Text(IDC_NEW_INTRO, 4);
  l.Text(IDC_PWD_FALLBACK, 8);
  LayoutLabelAndButton(l);
  l.Edit(IDC_NEW_PASSWORD, 2, 40, 12, 14);
  l.Text(IDC_NEW_CONFIRM_LABEL, 6);
  l.Edit(IDC_NEW_CONFIRM, 2, 40, 12, 14);
  l.Pair(IDC_NEW_SHOW, IDC_PWD_LAYOUT, 4, true);
  // The check line keeps the height of the tallest text it may show (with room for its glyph),
  // so the dialog does not change size while typing.
  std::vector<std::wstring> checkTexts;
  for (const char* key : kCheckTexts) checkTexts.push_back(i18n::Tr(key));
  // Measuring every possible text fixes the line's height. Extra room is left for the glyph when a
  // symbol face exists.
  l.ChangingText(IDC_NEW_CHECK, 2, checkTexts, theme::HasSymbolFace() ? l.Px(20) : 0);
  if (l.Visible(IDC_NEW_PHRASE)) {
    l.BeginPanel(4);
    l.Text(IDC_NEW_PHRASE_LABEL, 0);
    l.Text(IDC_NEW_PHRASE, 3);
    LayoutCopyRow(l);
    l.EndPanel();
  }
  LayoutStrength(l);
  // In compact layouts the explanatory notes are skipped.
  if (!l.Compact()) l.Text(IDC_NEW_STRENGTH_NOTE, 3);
  l.Text(IDC_NEW_PICO, 8, 40, 12, l.Px(20));
  if (!l.Compact()) l.Text(IDC_NEW_PICO_NOTE, 3, 54);
  LayoutDeviceButtons(l);
  l.Buttons(10, {IDOK, IDCANCEL}, IDC_PWD_DESKTOP);
}

}  // namespace

bool ShowNewPasswordDialog(const NewArgs& args, NewResult& result, bool& notCreated) {
  notCreated = false;
  // On the secure desktop the dialog has no owner.
  HWND owner = securedesk::IsOnSecureDesktop() ? nullptr : args.owner;
  NewPasswordDialog dialog(args, result, owner);
  INT_PTR outcome = -1;
  try {
    outcome = dialog.RunModal(::GetModuleHandleW(nullptr), IDD_NEW_PASSWORD, owner);
  } catch (const std::bad_alloc&) {
    // Running out of memory during the modal run counts as a cancel, not as a failure to create
    // the dialog.
    outcome = 0;
  }
  if (outcome == -1) notCreated = true;
  // Unless the dialog was accepted, any password in the result is wiped.
  if (outcome != 1) result.password.New(0);
  return outcome == 1;
}

bool AskForNewPassword(const NewArgs& args, NewResult& result, bool& notCreated, bool* ran) {
  notCreated = false;
  bool accepted = false, didRun = false;
  const bool secure = securedesk::RunOnSecureDesktop(args.owner, [&] {
    didRun = true;
    accepted = ShowNewPasswordDialog(args, result, notCreated);
  });
  // The regular-desktop flag is set only when the dialog was actually created.
  if (didRun && !notCreated) guard::SetRegularDesktopUsed(!secure);
  if (ran != nullptr) *ran = didRun;
  return accepted;
}

}  // namespace pwd

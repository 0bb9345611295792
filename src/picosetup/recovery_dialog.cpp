/*
 * Shows a freshly formatted recovery code or takes a typed one, on the secure desktop when
 * RunOnSecureDesktop provides it. In show mode the code sits only in a subclassed display whose
 * private buffer is painted directly. OK stays disabled until the confirmation field matches the
 * code's last group, and Cancel and Close do nothing. In entry mode a password-protected edit is
 * read into `text`, and EnterRecoveryCode parses it and reopens the dialog after a typo or an
 * older code. A 250 ms timer keeps the keyboard-layout line current while the dialog runs.
 */
#include "picosetup/recovery_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>

#include "guard/desktop.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "msg/message_box.h"
#include "picosetup/recovery_code.h"
#include "pwd/keyboard_layout.h"
#include "pwd/password_edit.h"
#include "pwd/secure_desktop.h"
#include "ui/look.h"
#include "ui/theme.h"

namespace picosetup {

namespace {

constexpr int kLayoutWidth = 280;
constexpr UINT_PTR kLayoutTimer = 1;
constexpr UINT kLayoutPollMs = 250;
constexpr UINT_PTR kDisplaySubclass = 0x5243;  // "RC"
// The entry edit accepts at most 100 characters. Accept separately truncates what it reads to
// kEntryReadLimit.
constexpr int kEntryLimit = 100;
constexpr int kEntryReadLimit = 127;
// Confirmed reads up to 7 characters, so text longer than the 4-character group still fails the
// length test.
constexpr int kConfirmReadLimit = 7;
constexpr wchar_t kKeySymbol = 0xE88E;
constexpr wchar_t kSymbolShield = 0xEA18;
constexpr unsigned kErrorOkToFront = 0x10010;

// ---- The code display: a static whose window text stays empty ----------------------------
//
// The code lives only in a private wiped buffer and is painted from there, so another program
// asking the control for its text gets nothing.

struct DisplayText {
  // A NUL-terminated private copy of the display text, wiped when the block is freed.
  CryptoPP::SecBlock<wchar_t> text;
};

// The background comes from the parent's WM_CTLCOLORSTATIC brush, falling back to the button-face
// brush. The text is measured with DT_CALCRECT and then moved down to centre it vertically.
// Example: a 100-pixel client area and 60-pixel text start at +20. std::max keeps text taller than
// the control from starting above its top.
void PaintDisplay(HWND control, const DisplayText& display) {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(control, &paint);
  if (dc == nullptr) return;
  RECT client;
  ::GetClientRect(control, &client);
  auto brush = reinterpret_cast<HBRUSH>(
      ::SendMessageW(::GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  ::FillRect(dc, &client, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
  // An empty block counts as an empty string, so nothing is drawn.
  const int length = static_cast<int>(std::wcslen(display.text.empty() ? L"" : display.text.data()));
  if (length > 0) {
    auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    // A disabled control draws its text in the system gray.
    if (!::IsWindowEnabled(control)) ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
    RECT measured = client;
    ::DrawTextW(dc, display.text.data(), length, &measured, DT_CENTER | DT_NOPREFIX | DT_CALCRECT);
    RECT target = client;
    target.top += std::max(0L, ((client.bottom - client.top) - (measured.bottom - measured.top)) / 2);
    ::DrawTextW(dc, display.text.data(), length, &target, DT_CENTER | DT_NOPREFIX);
    // Restores the DC's previous font before EndPaint.
    if (previous != nullptr) ::SelectObject(dc, previous);
  }
  ::EndPaint(control, &paint);
}

LRESULT CALLBACK DisplayProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* display = reinterpret_cast<DisplayText*>(data);
  switch (message) {
    case WM_SETTEXT: {
      // The new text replaces the private one; the control itself keeps an empty text.
      const auto* text = reinterpret_cast<const wchar_t*>(lParam);
      const std::size_t length = text != nullptr ? std::wcslen(text) : 0;
      // The zeroed block of length + 1 always ends in a NUL, even when lParam is null.
      display->text.CleanNew(length + 1);
      if (length > 0) std::copy(text, text + length, display->text.begin());
      ::DefSubclassProc(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
      ::InvalidateRect(control, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXT:
      // Any reader receives an empty string and a length of 0.
      if (wParam > 0 && lParam != 0) reinterpret_cast<wchar_t*>(lParam)[0] = L'\0';
      return 0;
    case WM_GETTEXTLENGTH:
      return 0;
    case WM_PAINT:
      PaintDisplay(control, *display);
      return 0;
    // Reports the background as erased because PaintDisplay fills it itself.
    case WM_ERASEBKGND:
      return 1;
    case WM_ENABLE:
    // Painting is custom, so a new font or enabled state needs an explicit repaint.
    case WM_SETFONT: {
      const LRESULT result = ::DefSubclassProc(control, message, wParam, lParam);
      ::InvalidateRect(control, nullptr, TRUE);
      return result;
    }
    // Removes the subclass and frees the buffer, whose block wipes the code. The message then
    // still reaches DefSubclassProc.
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(control, &DisplayProc, kDisplaySubclass);
      delete display;  // wipes the code
      break;
  }
  return ::DefSubclassProc(control, message, wParam, lParam);
}

// From now on every text given to the control goes into a private buffer. When the control
// cannot be subclassed it keeps its ordinary text.
void ProtectDisplay(HWND control) {
  // The subclass owns the buffer and frees it in WM_NCDESTROY, so only a failed subclass deletes
  // it here.
  auto* display = new DisplayText;
  if (!::SetWindowSubclass(control, &DisplayProc, kDisplaySubclass, reinterpret_cast<DWORD_PTR>(display))) {
    delete display;
  }
}

// The code as shown: four lines of four groups, each ending with its hyphen, and the check
// group alone on the fifth.
CryptoPP::SecBlock<wchar_t> DisplayOf(const CryptoPP::SecBlock<char>& code) {
  // 84 characters plus 8 for the four line breaks use 92 of 100 slots. The zeroed remainder
  // terminates the text. `code` must hold at least 84 characters.
  CryptoPP::SecBlock<wchar_t> shown;
  shown.CleanNew(kRecoveryCodeLength + 16);
  std::size_t at = 0;
  for (std::size_t i = 0; i < kRecoveryCodeLength; ++i) {
    shown[at++] = static_cast<wchar_t>(code[i]);
    // Four groups with their hyphens are 20 characters, so lines break after characters 20, 40, 60
    // and 80.
    if (i + 1 == 20 || i + 1 == 40 || i + 1 == 60 || i + 1 == 80) {
      shown[at++] = L'\r';
      shown[at++] = L'\n';
    }
  }
  return shown;
}

}  // namespace

// ---- CRecoveryDlg -------------------------------------------------------------------------

CRecoveryDlg::~CRecoveryDlg() {
  // lastGroup holds the check group, so it is zeroed before the string's memory is released.
  std::fill(lastGroup.begin(), lastGroup.end(), L'\0');
}

INT_PTR CRecoveryDlg::Run(HWND owner) { return RunModal(::GetModuleHandleW(nullptr), IDD_RECOVERY, owner); }

// Show mode hides the entry and Cancel, disables OK until Confirmed, and limits the confirmation
// field to 4 characters. Entry mode hides the display and confirmation row and protects the entry
// as a password edit.
bool CRecoveryDlg::OnInit() {
  HWND dialog = Handle();
  const bool secure = securedesk::IsOnSecureDesktop();
  SetTexts(secure);
  if (showMode) {
    SetUpCodeDisplay();
    for (int id : {IDC_CODE_ENTRY, IDCANCEL}) dlg::ShowItem(dialog, id, false);
    ::EnableWindow(Item(IDOK), FALSE);
    ::SendMessageW(Item(IDC_CODE_CONFIRM), EM_LIMITTEXT, 4, 0);
    // The code can only be left by confirming it.
    if (HMENU system = ::GetSystemMenu(dialog, FALSE)) ::EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  } else {
    for (int id : {IDC_CODE_DISPLAY, IDC_CODE_CONFIRM, IDC_CODE_CONFIRM_LABEL}) dlg::ShowItem(dialog, id, false);
    pwd::ProtectPasswordEdit(Item(IDC_CODE_ENTRY));
    ::SendMessageW(Item(IDC_CODE_ENTRY), EM_LIMITTEXT, kEntryLimit, 0);
  }
  // Styling and relayout happen only when UseLook reports true for this width.
  if (UseLook(kLayoutWidth)) {
    dlg::SetItemStyle(dialog, IDC_PWD_ICON, dlg::ItemKind::KindIcon, kKeySymbol, theme::kAccent);
    dlg::SetItemFont(dialog, IDC_PWD_HEADING, theme::kDialogHeadingFont);
    dlg::SetItemStyle(dialog, IDC_PWD_DESKTOP, dlg::ItemKind::Indicator, secure ? kSymbolShield : dlg::kSymbolWarning,
                      secure ? theme::kSecondaryText : theme::kWarning);
    dlg::SetItemStyle(dialog, IDC_PWD_LAYOUT, dlg::ItemKind::SecondaryText, 0, theme::kSecondaryText);
    if (showMode) dlg::SetItemFont(dialog, IDC_CODE_DISPLAY, theme::kRecoveryCodeFont);
    if (!showMode) dlg::SetItemFont(dialog, IDC_CODE_ENTRY, theme::kRecoveryEntryFont);
    dlg::Relayout(dialog);
  }
  // On the secure desktop the dialog has no owner, so GetParent may be null there.
  dlg::CenterOnOwner(dialog, ::GetParent(dialog));
  ::SetForegroundWindow(dialog);
  ::SetFocus(Item(showMode ? IDC_CODE_CONFIRM : IDC_CODE_ENTRY));
  ::SetTimer(dialog, kLayoutTimer, kLayoutPollMs, nullptr);
  return false;
}

void CRecoveryDlg::SetTexts(bool secure) {
  HWND dialog = Handle();
  ::SetWindowTextW(dialog, i18n::Tr("kod.titulek").c_str());
  ::SetDlgItemTextW(dialog, IDC_PWD_HEADING, i18n::Tr(showMode ? "kod.zobrazit.nadpis" : "kod.zadat.nadpis").c_str());
  std::wstring explanation = i18n::Tr(showMode ? "kod.zobrazit.text" : "kod.zadat.text");
  // On the regular desktop, text about the alternative path goes before the explanation.
  if (!secure) explanation = i18n::Tr("plocha.nahradni_cesta_kod") + L"\n\n" + explanation;
  ::SetDlgItemTextW(dialog, IDC_CODE_EXPLANATION, explanation.c_str());
  ::SetDlgItemTextW(dialog, IDOK, i18n::Tr(showMode ? "kod.zobrazit.ok" : "kod.zadat.ok").c_str());
  ::SetDlgItemTextW(dialog, IDC_CODE_CONFIRM_LABEL, i18n::Tr("kod.zobrazit.kontrola").c_str());
  ::SetDlgItemTextW(dialog, IDC_CODE_LABEL, i18n::Tr("kod.popisek").c_str());
  ::SetDlgItemTextW(dialog, IDCANCEL, i18n::Tr("tlacitko.storno").c_str());
  ::SetDlgItemTextW(dialog, IDC_PWD_DESKTOP, i18n::Tr(secure ? "plocha.zabezpecena" : "plocha.bezna").c_str());
  pwd::UpdateLayoutIndicator(dialog, IDC_PWD_LAYOUT);
}

// The font height is -MulDiv(14, dpi, 72), which is -19 at 96 dpi, and 96 is assumed when no DC is
// available. ProtectDisplay must run before SetWindowTextW; otherwise the code would land in the
// control's ordinary window text.
void CRecoveryDlg::SetUpCodeDisplay() {
  HWND control = Item(IDC_CODE_DISPLAY);
  HDC dc = ::GetDC(Handle());
  const int height = -::MulDiv(14, dc != nullptr ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96, 72);
  if (dc != nullptr) ::ReleaseDC(Handle(), dc);
  // codeFont_ keeps the font alive while the control uses it. If creation fails, the control keeps
  // its current font.
  codeFont_.reset(::CreateFontW(height, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas"));
  if (codeFont_) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(codeFont_.get()), FALSE);
  ProtectDisplay(control);
  ::SetWindowTextW(control, text.empty() ? L"" : text.data());
  // This sample stands in for the real code when the layout measures five lines of the display.
  codeSample_ = L"DDDD-DDDD-DDDD-DDDD-\nD\nD\nD\nD";
}

void CRecoveryDlg::OnLayout(dlg::Layout& l) {
  l.Header(10);
  l.Text(IDC_CODE_EXPLANATION, 4);
  l.Text(IDC_CODE_LABEL, 8);
  // Five lines of the code font, from 40 units to 12 before the right edge.
  l.Text(IDC_CODE_DISPLAY, 4, 40, 12, 0, &codeSample_);
  // The row is laid out only while the confirmation field is visible, which means show mode. The
  // edit is right-aligned and 64 units wide, and the label is capped at three rows and centred on
  // the row. Example: rowHeight 14 and label 28 give labelTop = top − 7.
  if (l.Visible(IDC_CODE_CONFIRM)) {
    const int top = l.Top() + l.Y(8);
    const int right = l.ClientWidth() - l.X(12);
    const int editLeft = right - l.X(64);
    const int rowHeight = l.Y(14);
    l.Place(IDC_CODE_CONFIRM, dlg::Rect{editLeft, top, right, top + rowHeight});
    const int labelRight = editLeft - l.X(6);
    const dlg::Extent label = l.Measure(IDC_CODE_CONFIRM_LABEL, labelRight - l.X(40));
    const int labelHeight = std::min(label.height, rowHeight * 3);
    const int labelTop = top + (rowHeight - labelHeight) / 2;
    l.Place(IDC_CODE_CONFIRM_LABEL, dlg::Rect{l.X(40), labelTop, labelRight, labelTop + labelHeight});
    // The layout advances by the taller of the row and the label, so a wrapped label does not
    // overlap the next item.
    l.Advance(l.Y(8) + std::max(rowHeight, labelHeight));
  }
  l.Edit(IDC_CODE_ENTRY, 3, 40, 12, 14);
  l.Text(IDC_PWD_LAYOUT, 3);
  l.Buttons(6, {IDOK, IDCANCEL}, IDC_PWD_DESKTOP);
}

// Non-ASCII characters become '?', which never equals a hex digit of lastGroup, so they cannot
// confirm.
bool CRecoveryDlg::Confirmed() const {
  wchar_t typed[kConfirmReadLimit + 1] = {};
  ::GetDlgItemTextW(Handle(), IDC_CODE_CONFIRM, typed, kConfirmReadLimit + 1);
  std::string narrow, expected;
  for (const wchar_t* c = typed; *c != L'\0'; ++c) narrow.push_back(*c < 128 ? static_cast<char>(*c) : '?');
  for (wchar_t c : lastGroup) expected.push_back(static_cast<char>(c));
  return ConfirmsLastGroup(narrow, expected);
}

void CRecoveryDlg::Accept() {
  HWND dialog = Handle();
  if (showMode) {
    if (!Confirmed()) return;
    ::SetDlgItemTextW(dialog, IDC_CODE_DISPLAY, L"");  // wipes the private buffer
    End(1);
    return;
  }
  CryptoPP::SecBlock<wchar_t> entered;
  HWND entry = Item(IDC_CODE_ENTRY);
  pwd::ReadPassword(entry, entered, true);
  // Input beyond 127 characters is cut off. The zeroed `text` block of length + 1 keeps a
  // terminating NUL.
  const std::size_t length = std::min<std::size_t>(entered.size(), kEntryReadLimit);
  text.CleanNew(length + 1);
  std::copy(entered.begin(), entered.begin() + length, text.begin());
  End(1);
}

// Entry mode empties `text` and ends with 0, which EnterRecoveryCode treats as giving up.
void CRecoveryDlg::Cancel() {
  // While a code is shown there is no way out but confirming it.
  if (showMode) return;
  CryptoPP::SecBlock<wchar_t> discarded;
  pwd::ReadPassword(Item(IDC_CODE_ENTRY), discarded, true);
  text.CleanNew(0);
  End(0);
}

void CRecoveryDlg::OnCommand(int id, int notifyCode, HWND) {
  switch (id) {
    case IDOK:
      if (ByPerson()) Accept();
      return;
    case IDCANCEL:
      Cancel();
      return;
    case IDC_CODE_CONFIRM:
      // OK is re-enabled or disabled on every edit change, so it tracks exactly what is currently
      // typed.
      if (notifyCode == EN_CHANGE) ::EnableWindow(Item(IDOK), Confirmed() ? TRUE : FALSE);
      return;
  }
}

// Close goes through Cancel, so it does nothing while a code is shown.
void CRecoveryDlg::OnClose() { Cancel(); }

void CRecoveryDlg::RefreshLayoutLine() {
  if (pwd::UpdateLayoutIndicator(Handle(), IDC_PWD_LAYOUT)) dlg::Relayout(Handle());
}

// The timer consumes only its own id. WM_INPUTLANGCHANGE returns false so default handling still
// runs, while pwd::kMsgInputLanguage is reported as handled.
bool CRecoveryDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) {
  switch (message) {
    case WM_TIMER:
      if (wParam != kLayoutTimer) return false;
      // On the secure desktop a layout switch may arrive without WM_INPUTLANGCHANGE.
      if (pwd::LayoutChanged(Handle())) RefreshLayoutLine();
      result = 0;
      return true;
    case WM_INPUTLANGCHANGE:
    case pwd::kMsgInputLanguage:
      RefreshLayoutLine();
      result = 0;
      return message == pwd::kMsgInputLanguage;
  }
  return false;
}

// Clearing the display here wipes the code however the dialog ends, not only through Accept.
void CRecoveryDlg::OnDestroy() {
  HWND dialog = Handle();
  ::KillTimer(dialog, kLayoutTimer);
  pwd::ForgetLayout(dialog);
  if (showMode) ::SetDlgItemTextW(dialog, IDC_CODE_DISPLAY, L"");
}

// ---- Showing and entering a code ----------------------------------------------------------

namespace {

// A window of the regular desktop cannot own one on the secure desktop; there the dialog stands
// alone (the owner is disabled meanwhile), on the regular desktop the owner holds it.
HWND OwnerHere(HWND owner) { return securedesk::IsOnSecureDesktop() ? nullptr : owner; }

}  // namespace

// Returns true only when the secure-desktop callback ran and the person confirmed the code.
bool ShowRecoveryCode(HWND owner, const CryptoPP::SecByteBlock& secret) {
  bool confirmed = false;
  try {
    CRecoveryDlg dialog(true);
    {
      CryptoPP::SecBlock<char> code = FormatRecoveryCode(secret);
      // An empty block means FormatRecoveryCode rejected the secret's size.
      if (code.size() < kRecoveryCodeLength) return false;
      dialog.text = DisplayOf(code);
      // The check group is characters 80–83 of the 84-character code.
      dialog.lastGroup.assign(code.begin() + kRecoveryCodeLength - kRecoveryGroupLength,
                              code.begin() + kRecoveryCodeLength);
    }  // the narrow code is wiped here
    bool ran = false;
    securedesk::RunOnSecureDesktop(owner, [&] {
      ran = true;
      confirmed = dialog.Run(OwnerHere(owner)) == 1;
    });
    // The wide display copy is wiped as soon as the dialog has run.
    dialog.text.CleanNew(0);
    return ran && confirmed;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Repeats the entry dialog until a code parses as valid or the person cancels. `secret` changes
// only on success.
bool EnterRecoveryCode(HWND owner, CryptoPP::SecByteBlock& secret) {
  bool accepted = false;
  try {
    securedesk::RunOnSecureDesktop(owner, [&] {
      for (;;) {
        CRecoveryDlg dialog(false);
        if (dialog.Run(OwnerHere(owner)) != 1) return;
        CryptoPP::SecBlock<char> bytes;
        // Accept always leaves `text` NUL-terminated, and an empty block counts as an empty
        // string.
        const std::size_t length = std::wcslen(dialog.text.empty() ? L"" : dialog.text.data());
        int parsed = kRecoveryTypo;
        CryptoPP::SecByteBlock found;
        if (RecoveryTextToBytes(dialog.text.data(), length, bytes)) {
          parsed = ParseRecoveryCode(bytes.data(), bytes.size(), found);
        }
        // The typed text is wiped before any message is shown or the next dialog is created.
        dialog.text.CleanNew(0);
        if (parsed == kRecoveryValid) {
          // Swapping puts the old contents of `secret` into `found`, whose block wipes them when
          // it goes.
          secret.swap(found);
          accepted = true;
          return;
        }
        msg::ShowFlags(OwnerHere(owner), i18n::Tr(parsed == kRecoveryOlder ? "kod.stary" : "kod.preklep"), kErrorOkToFront);
      }
    });
  } catch (const std::bad_alloc&) {
    return false;
  }
  return accepted;
}

}  // namespace picosetup

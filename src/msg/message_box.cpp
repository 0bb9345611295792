/*
 * Builds and runs the modal message dialog. Show splits the text into a heading and a body, fixes
 * the button list and whether the body scrolls, and runs a Message on template IDD_MESSAGE. OnInit
 * fills the texts, removes the template buttons the caller did not list and loads the icons. When
 * UseLook accepts the width, it then restyles the dialog and lays it out again, centres it, beeps
 * and focuses the default button. OnLayout stacks the icon, heading, body and button row.
 * OnCommand and OnClose end the dialog with a button id or the CloseResult, and OnDrawItem paints
 * the kind icon that SetIcons loaded and the destructor frees.
 */
#include "msg/message_box.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <new>

#include "i18n/i18n.h"
#include "ids.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "ui/theme.h"

namespace msg {

namespace {

constexpr wchar_t kProductName[] = L"Hollowbrick Quillcrest";
// Every button id the template holds; SetButtons destroys each one the caller did not list.
constexpr int kTemplateButtons[] = {kYes, kNo, kOk, kCancel};

// The application icon at one size, loaded once per size and kept for the process.
HICON AppIcon(int size) {
  // Keyed by pixel size. A failed load caches its null too, so that size is not loaded again.
  static std::map<int, HICON> icons;
  auto found = icons.find(size);
  if (found != icons.end()) return found->second;
  HICON icon = dlg::LoadIconAtSize(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP), size);
  icons.emplace(size, icon);
  return icon;
}

// Information, and any value outside the four kinds, falls through to the asterisk icon.
const wchar_t* SystemIconFor(Kind kind) {
  switch (kind) {
    case Kind::Error: return IDI_HAND;
    case Kind::Warning: return IDI_EXCLAMATION;
    case Kind::Question: return IDI_QUESTION;
    case Kind::Information: break;
  }
  return IDI_ASTERISK;
}

wchar_t KindSymbol(Kind kind) {
  switch (kind) {
    case Kind::Error: return dlg::kSymbolError;
    case Kind::Warning: return dlg::kSymbolWarning;
    case Kind::Question: return dlg::kSymbolQuestion;
    case Kind::Information: break;
  }
  return dlg::kSymbolInfo;
}

// Question shares the accent role with Information; only Error and Warning get roles of their own.
int KindRole(Kind kind) {
  switch (kind) {
    case Kind::Error: return theme::kError;
    case Kind::Warning: return theme::kWarning;
    case Kind::Question:
    case Kind::Information: break;
  }
  return theme::kAccent;
}

UINT BeepFor(Kind kind) {
  switch (kind) {
    case Kind::Error: return MB_ICONHAND;
    case Kind::Warning: return MB_ICONEXCLAMATION;
    case Kind::Question: return MB_ICONQUESTION;
    case Kind::Information: break;
  }
  return MB_ICONASTERISK;
}

}  // namespace

Message::~Message() {
  if (kindIcon_ != nullptr) ::DestroyIcon(kindIcon_);
}

// Order matters: SetTexts and SetButtons must run before the look relayouts the controls, and
// SetIcons sets iconSize_ and kindIcon_ before anything is drawn.
bool Message::OnInit() {
  HWND dialog = Handle();
  ::SetWindowTextW(dialog, kProductName);
  SetTexts();
  SetButtons();
  SetIcons();
  // LayoutWidth asks for 268 dialog units for a 150-unit body and 320 for a 250-unit one. Only
  // when UseLook takes that width does the icon become the themed symbol and the heading get its
  // font.
  if (UseLook(LayoutWidth(args_.body.size()))) {
    dlg::SetItemStyle(dialog, IDC_MSG_ICON, dlg::ItemKind::KindIcon, KindSymbol(args_.kind), KindRole(args_.kind));
    dlg::SetItemFont(dialog, IDC_MSG_HEADING, theme::kMessageHeadingFont);
    dlg::Relayout(dialog);
  }
  dlg::CenterOnOwner(dialog, args_.owner);

  ::MessageBeep(BeepFor(args_.kind));
  ::NotifyWinEvent(EVENT_SYSTEM_ALERT, dialog, OBJID_CLIENT, CHILDID_SELF);
  if (args_.bringToFront) ::SetForegroundWindow(dialog);
  // DefaultButton falls back to the first listed button. Returning false after WM_NEXTDLGCTL keeps
  // the dialog manager from moving focus to its first control.
  HWND defaultButton = Item(DefaultButton(args_.buttons, args_.defaultId));
  if (defaultButton != nullptr) {
    ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(defaultButton), TRUE);
    return false;
  }
  return true;
}

// Both body controls exist in the template; this picks one by args_.longBody and hides the other.
void Message::SetTexts() {
  HWND dialog = Handle();
  // Owner-drawn, so the text is not painted: it names the icon for screen readers.
  ::SetDlgItemTextW(dialog, IDC_MSG_ICON, i18n::Tr(KindNameKey(args_.kind)).c_str());
  ::SetDlgItemTextW(dialog, IDC_MSG_HEADING, args_.heading.c_str());
  // A hidden heading sends OnLayout into its branch without a heading.
  dlg::ShowItem(dialog, IDC_MSG_HEADING, !args_.heading.empty());
  if (args_.longBody) {
    ::SetDlgItemTextW(dialog, IDC_MSG_LONG_BODY, i18n::ToCrLf(args_.body).c_str());
  } else {
    ::SetDlgItemTextW(dialog, IDC_MSG_BODY, args_.body.c_str());
  }
  dlg::ShowItem(dialog, IDC_MSG_BODY, !args_.longBody);
  dlg::ShowItem(dialog, IDC_MSG_LONG_BODY, args_.longBody);
}

// Ids listed by the caller that are not in the template get no control; Item returns null for them
// and every loop below skips them.
void Message::SetButtons() {
  HWND dialog = Handle();
  for (int id : kTemplateButtons) {
    HWND button = Item(id);
    if (button == nullptr) continue;
    auto listed = std::find_if(args_.buttons.begin(), args_.buttons.end(), [id](const Button& b) { return b.id == id; });
    if (listed == args_.buttons.end()) {
      ::DestroyWindow(button);
    } else {
      ::SetWindowTextW(button, i18n::Tr(listed->key).c_str());
    }
  }
  // Tab order: the body, then the buttons in the order the caller listed them.
  HWND previous = Item(args_.longBody ? IDC_MSG_LONG_BODY : IDC_MSG_BODY);
  // Each SetWindowPos puts the button right after `previous` in z-order, which is the tab order.
  // For example, the list {No, Yes} gives body, No, Yes.
  for (const Button& b : args_.buttons) {
    HWND button = Item(b.id);
    if (button == nullptr) continue;
    ::SetWindowPos(button, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = button;
  }
  // DM_SETDEFID picks the button Enter presses; BM_SETSTYLE then gives only that button the
  // default border.
  const int defaultId = DefaultButton(args_.buttons, args_.defaultId);
  ::SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
  for (const Button& b : args_.buttons) {
    if (HWND button = Item(b.id)) {
      ::SendMessageW(button, BM_SETSTYLE, b.id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
  }
}

void Message::SetIcons() {
  HWND dialog = Handle();
  const UINT dpi = ::GetDpiForWindow(dialog);
  // Scales 32 pixels by the window's DPI, e.g. 144 dpi gives MulDiv(32, 144, 96) = 48.
  iconSize_ = ::MulDiv(32, static_cast<int>(dpi), 96);
  // Drawn only when the look could not be attached; the look draws the kind icon itself.
  kindIcon_ = dlg::LoadIconAtSize(nullptr, SystemIconFor(args_.kind), iconSize_);
  // Only an ownerless dialog gets the application icon, at the system icon size for its DPI.
  if (args_.owner == nullptr) {
    const int size = ::GetSystemMetricsForDpi(SM_CXICON, dpi);
    if (HICON icon = AppIcon(size)) ::SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
}

// Called from layout after SetButtons chained the buttons behind the short body. Inserting the
// long body right after the short one keeps the tab order body, then buttons.
void Message::UseLongBody() {
  HWND dialog = Handle();
  args_.longBody = true;
  ::SetDlgItemTextW(dialog, IDC_MSG_LONG_BODY, i18n::ToCrLf(args_.body).c_str());
  dlg::ShowItem(dialog, IDC_MSG_BODY, false);
  dlg::ShowItem(dialog, IDC_MSG_LONG_BODY, true);
  ::SetWindowPos(Item(IDC_MSG_LONG_BODY), Item(IDC_MSG_BODY), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Message::OnLayout(dlg::Layout& layout) {
  // A short body too long for the screen even at the widest goes into the scrolling box, so
  // that the buttons stay reachable.
  if (layout.Compact() && !args_.longBody) UseLongBody();
  // `gap` is the space left above the body.
  const auto body = [&](int gap) {
    if (args_.longBody) {
      layout.Fixed(IDC_MSG_LONG_BODY, gap, 40, 120);
    } else {
      layout.Text(IDC_MSG_BODY, gap);
    }
  };
  if (layout.Visible(IDC_MSG_HEADING)) {
    // With a heading, the icon sits beside it 10 units down and the body follows 6 units below.
    layout.Header(10, IDC_MSG_ICON, IDC_MSG_HEADING);
    body(6);
  } else {
    // No heading: the body starts level with the icon's top, and the content is at least as
    // tall as the icon.
    layout.Advance(layout.Y(10));
    const int top = layout.Top();
    const int size = layout.IconSize();
    layout.Place(IDC_MSG_ICON, dlg::Rect{layout.X(12), top, layout.X(12) + size, top + size});
    body(0);
    // E.g. a body ending 20 units below `top` beside a 32-unit icon advances 12 more, so the
    // buttons clear the icon.
    if (layout.Top() < top + size) layout.Advance(top + size - layout.Top());
  }
  std::vector<int> row;
  // The button row follows the caller's order, matching the tab order set in SetButtons.
  for (const Button& b : args_.buttons) row.push_back(b.id);
  layout.Buttons(10, row);
}

void Message::OnCommand(int id, int notifyCode, HWND control) {
  // Accepts a button click and, with notify code 1, an accelerator.
  if (notifyCode != BN_CLICKED && notifyCode != 1) return;
  // Escape arrives as IDCANCEL also when no Cancel button is shown; it then acts like closing.
  if (id == kCancel && !HasButton(args_.buttons, kCancel)) {
    End(CloseResult(args_.buttons));
    return;
  }
  HWND button = Item(id);
  // Drops commands for ids not listed, for buttons destroyed in SetButtons, or for hidden ones.
  if (!HasButton(args_.buttons, id) || button == nullptr || !::IsWindowVisible(button)) return;
  for (const Button& b : args_.buttons) {
    // A byPerson button ends the dialog only when ByPerson() holds; otherwise the command is
    // ignored and the dialog stays open.
    if (b.id == id && b.byPerson && !ByPerson()) return;
  }
  End(id);
}

// Same result as Escape without a Cancel button.
void Message::OnClose() { End(CloseResult(args_.buttons)); }

bool Message::OnDrawItem(const DRAWITEMSTRUCT& item) {
  // Other owner-drawn items are left to the base dialog.
  if (item.CtlID != IDC_MSG_ICON) return false;
  ::FillRect(item.hDC, &item.rcItem, reinterpret_cast<HBRUSH>(::SendMessageW(Handle(), WM_CTLCOLORDLG,
                                                                             reinterpret_cast<WPARAM>(item.hDC),
                                                                             reinterpret_cast<LPARAM>(Handle()))));
  if (kindIcon_ != nullptr) {
    ::DrawIconEx(item.hDC, item.rcItem.left, item.rcItem.top, kindIcon_, iconSize_, iconSize_, 0, nullptr, DI_NORMAL);
  }
  return true;
}

void Message::OnDestroy() {}

int Show(HWND owner, Kind kind, const std::wstring& text, const std::vector<Button>& buttons, int defaultId,
         bool bringToFront) {
  // Computed outside the try so the fallback at the end can still use it.
  const std::vector<Button> shown = ButtonsOrOk(buttons);
  try {
    Message::Arguments args;
    i18n::HeadingAndBody parts = i18n::SplitHeading(text);
    args.kind = kind;
    args.heading = std::move(parts.heading);
    args.body = std::move(parts.body);
    // Counts line feeds: 12 of them mean 13 lines, which IsLongBody makes a scrolling body.
    args.longBody = IsLongBody(static_cast<std::size_t>(std::count(args.body.begin(), args.body.end(), L'\n')));
    args.buttons = shown;
    args.defaultId = defaultId;
    args.bringToFront = bringToFront;
    args.owner = owner;
    Message dialog(std::move(args));
    const INT_PTR result = dialog.RunModal(::GetModuleHandleW(nullptr), IDD_MESSAGE, owner);
    // A result of 0 or less, meaning failure or no result, falls through to CloseResult, as does a
    // bad_alloc below.
    if (result > 0) return static_cast<int>(result);
  } catch (const std::bad_alloc&) {
  }
  return CloseResult(shown);
}

int ShowOk(HWND owner, Kind kind, const std::wstring& text, bool bringToFront) {
  return Show(owner, kind, text, {{kOk, "tlacitko.ok"}}, kOk, bringToFront);
}

// E.g. flags 0x24 show a question with Yes and No, with Yes as the default.
int ShowFlags(HWND owner, const std::wstring& text, unsigned flags) {
  const FlagsRequest request = FromFlags(flags);
  return Show(owner, request.kind, text, request.buttons, request.defaultId, request.bringToFront);
}

}  // namespace msg

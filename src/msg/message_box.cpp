#include "msg/message_box.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <new>

#include "i18n/i18n.h"
#include "ids.h"
#include "ui/icons.h"
#include "ui/layout.h"

namespace msg {

namespace {

constexpr wchar_t kProductName[] = L"Hollowbrick Quillcrest";
constexpr int kTemplateButtons[] = {kYes, kNo, kOk, kCancel};

// The application icon at one size, loaded once per size and kept for the process.
HICON AppIcon(int size) {
  static std::map<int, HICON> icons;
  auto found = icons.find(size);
  if (found != icons.end()) return found->second;
  HICON icon = dlg::LoadIconAtSize(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP), size);
  icons.emplace(size, icon);
  return icon;
}

const wchar_t* SystemIconFor(Kind kind) {
  switch (kind) {
    case Kind::Error: return IDI_HAND;
    case Kind::Warning: return IDI_EXCLAMATION;
    case Kind::Question: return IDI_QUESTION;
    case Kind::Information: break;
  }
  return IDI_ASTERISK;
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

// The message heading: the language's interface face, else Segoe UI Semibold, 11 pt, 600.
HFONT CreateHeadingFont(int dpi) {
  LOGFONTW font{};
  font.lfHeight = -::MulDiv(110, dpi, 720);
  font.lfWeight = 600;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  std::wstring face = i18n::UiFontFace();
  if (face.empty()) face = L"Segoe UI Semibold";
  face.copy(font.lfFaceName, LF_FACESIZE - 1);
  return ::CreateFontIndirectW(&font);
}

}  // namespace

Message::~Message() {
  if (kindIcon_ != nullptr) ::DestroyIcon(kindIcon_);
}

bool Message::OnInit() {
  HWND dialog = Handle();
  ::SetWindowTextW(dialog, kProductName);
  SetTexts();
  SetButtons();
  SetIcons();
  ApplyLayout();
  dlg::CenterOnOwner(dialog, args_.owner);

  ::MessageBeep(BeepFor(args_.kind));
  ::NotifyWinEvent(EVENT_SYSTEM_ALERT, dialog, OBJID_CLIENT, CHILDID_SELF);
  if (args_.bringToFront) ::SetForegroundWindow(dialog);
  HWND defaultButton = Item(DefaultButton(args_.buttons, args_.defaultId));
  if (defaultButton != nullptr) {
    ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(defaultButton), TRUE);
    return false;
  }
  return true;
}

void Message::SetTexts() {
  HWND dialog = Handle();
  // Owner-drawn, so the text is not painted: it names the icon for screen readers.
  ::SetDlgItemTextW(dialog, IDC_MSG_ICON, i18n::Tr(KindNameKey(args_.kind)).c_str());
  ::SetDlgItemTextW(dialog, IDC_MSG_HEADING, args_.heading.c_str());
  dlg::ShowItem(dialog, IDC_MSG_HEADING, !args_.heading.empty());
  if (args_.longBody) {
    ::SetDlgItemTextW(dialog, IDC_MSG_LONG_BODY, i18n::ToCrLf(args_.body).c_str());
  } else {
    ::SetDlgItemTextW(dialog, IDC_MSG_BODY, args_.body.c_str());
  }
  dlg::ShowItem(dialog, IDC_MSG_BODY, !args_.longBody);
  dlg::ShowItem(dialog, IDC_MSG_LONG_BODY, args_.longBody);
}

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
  for (const Button& b : args_.buttons) {
    HWND button = Item(b.id);
    if (button == nullptr) continue;
    ::SetWindowPos(button, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = button;
  }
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
  iconSize_ = ::MulDiv(32, static_cast<int>(dpi), 96);
  kindIcon_ = dlg::LoadIconAtSize(nullptr, SystemIconFor(args_.kind), iconSize_);
  headingFont_.reset(CreateHeadingFont(static_cast<int>(dpi)));
  if (headingFont_) {
    ::SendDlgItemMessageW(dialog, IDC_MSG_HEADING, WM_SETFONT, reinterpret_cast<WPARAM>(headingFont_.get()), FALSE);
  }
  if (args_.owner == nullptr) {
    const int size = ::GetSystemMetricsForDpi(SM_CXICON, dpi);
    if (HICON icon = AppIcon(size)) ::SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
}

void Message::ApplyLayout() {
  HWND dialog = Handle();
  dlg::Layout layout(dialog, LayoutWidth(args_.body.size()));
  const int x = layout.X(40);
  const int width = layout.ClientWidth() - layout.X(12) - x;

  // A short body so long that its wrapped lines would not fit on the screen goes into the
  // scrolling box as well, so that the buttons stay reachable.
  if (!args_.longBody) {
    const int headingHeight = args_.heading.empty() ? 0 : layout.TextHeight(IDC_MSG_HEADING, width) + layout.Y(6);
    const int estimate = layout.Y(10) + headingHeight + layout.TextHeight(IDC_MSG_BODY, width) +
                         layout.Y(10 + 8 + 14 + 8) + ::GetSystemMetricsForDpi(SM_CYCAPTION, ::GetDpiForWindow(dialog));
    if (estimate > dlg::CursorWorkArea().Height() * 95 / 100) {
      args_.longBody = true;
      ::SetDlgItemTextW(dialog, IDC_MSG_LONG_BODY, i18n::ToCrLf(args_.body).c_str());
      dlg::ShowItem(dialog, IDC_MSG_BODY, false);
      dlg::ShowItem(dialog, IDC_MSG_LONG_BODY, true);
      ::SetWindowPos(Item(IDC_MSG_LONG_BODY), Item(IDC_MSG_BODY), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }

  const int body = args_.longBody ? IDC_MSG_LONG_BODY : IDC_MSG_BODY;
  const int bodyHeight = args_.longBody ? layout.Y(120) : layout.TextHeight(body, width);
  const int icon = iconSize_;
  layout.Advance(layout.Y(10));
  if (dlg::IsItemVisible(dialog, IDC_MSG_HEADING)) {
    const int headingHeight = layout.TextHeight(IDC_MSG_HEADING, width);
    const int row = std::max(icon, headingHeight);
    layout.Place(IDC_MSG_ICON, layout.X(12), layout.Top() + (row - icon) / 2, icon, icon);
    layout.Place(IDC_MSG_HEADING, x, layout.Top() + (row - headingHeight) / 2, width, headingHeight);
    layout.Advance(row + layout.Y(6));
    layout.Place(body, x, layout.Top(), width, bodyHeight);
    layout.Advance(bodyHeight);
  } else {
    layout.Place(IDC_MSG_ICON, layout.X(12), layout.Top(), icon, icon);
    layout.Place(body, x, layout.Top(), width, bodyHeight);
    layout.Advance(std::max(icon, bodyHeight));
  }
  std::vector<int> row;
  for (const Button& b : args_.buttons) row.push_back(b.id);
  layout.Buttons(10, row);
  layout.SizeDialog();
}

void Message::OnCommand(int id, int notifyCode, HWND control) {
  if (notifyCode != BN_CLICKED && notifyCode != 1) return;
  // Escape arrives as IDCANCEL also when no Cancel button is shown; it then acts like closing.
  if (id == kCancel && !HasButton(args_.buttons, kCancel)) {
    End(CloseResult(args_.buttons));
    return;
  }
  HWND button = Item(id);
  if (HasButton(args_.buttons, id) && button != nullptr && ::IsWindowVisible(button)) End(id);
}

void Message::OnClose() { End(CloseResult(args_.buttons)); }

bool Message::OnDrawItem(const DRAWITEMSTRUCT& item) {
  if (item.CtlID != IDC_MSG_ICON) return false;
  ::FillRect(item.hDC, &item.rcItem, reinterpret_cast<HBRUSH>(::SendMessageW(Handle(), WM_CTLCOLORDLG,
                                                                             reinterpret_cast<WPARAM>(item.hDC),
                                                                             reinterpret_cast<LPARAM>(Handle()))));
  if (kindIcon_ != nullptr) {
    ::DrawIconEx(item.hDC, item.rcItem.left, item.rcItem.top, kindIcon_, iconSize_, iconSize_, 0, nullptr, DI_NORMAL);
  }
  return true;
}

void Message::OnDestroy() {
  ::SendDlgItemMessageW(Handle(), IDC_MSG_HEADING, WM_SETFONT, 0, FALSE);
}

int Show(HWND owner, Kind kind, const std::wstring& text, const std::vector<Button>& buttons, int defaultId,
         bool bringToFront) {
  const std::vector<Button> shown = ButtonsOrOk(buttons);
  try {
    Message::Arguments args;
    i18n::HeadingAndBody parts = i18n::SplitHeading(text);
    args.kind = kind;
    args.heading = std::move(parts.heading);
    args.body = std::move(parts.body);
    args.longBody = IsLongBody(static_cast<std::size_t>(std::count(args.body.begin(), args.body.end(), L'\n')));
    args.buttons = shown;
    args.defaultId = defaultId;
    args.bringToFront = bringToFront;
    args.owner = owner;
    Message dialog(std::move(args));
    const INT_PTR result = dialog.RunModal(::GetModuleHandleW(nullptr), IDD_MESSAGE, owner);
    if (result > 0) return static_cast<int>(result);
  } catch (const std::bad_alloc&) {
  }
  return CloseResult(shown);
}

int ShowOk(HWND owner, Kind kind, const std::wstring& text, bool bringToFront) {
  return Show(owner, kind, text, {{kOk, "tlacitko.ok"}}, kOk, bringToFront);
}

int ShowFlags(HWND owner, const std::wstring& text, unsigned flags) {
  const FlagsRequest request = FromFlags(flags);
  return Show(owner, request.kind, text, request.buttons, request.defaultId, request.bringToFront);
}

}  // namespace msg

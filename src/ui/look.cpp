#include "ui/look.h"

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_handle.h"
#include "i18n/i18n.h"
#include "ui/icons.h"

namespace dlg {

namespace {

constexpr wchar_t kLookProperty[] = L"Quillcrest.Look";
constexpr UINT_PTR kSubclassId = 0x51434C4B;  // "QCLK"
constexpr UINT_PTR kProgressTimer = 0x51C0;
constexpr wchar_t kCheckMark = 0xE73E;
constexpr wchar_t kChevron = 0xE70D;

// The screen reader's live-region property (UI Automation LiveSetting).
const GUID kLiveSettingProperty = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};

// A text that is zeroed whenever it is replaced or released (the passphrase may be drawn).
class WipedText {
 public:
  WipedText() = default;
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() { Clear(); }
  void Set(const wchar_t* text) {
    Clear();
    if (text != nullptr) text_.assign(text);
    present_ = text != nullptr;
  }
  void Clear() {
    if (!text_.empty()) ::SecureZeroMemory(text_.data(), text_.size() * sizeof(wchar_t));
    text_.clear();
    text_.shrink_to_fit();
    present_ = false;
  }
  bool Present() const { return present_; }
  const std::wstring& Get() const { return text_; }

 private:
  std::wstring text_;
  bool present_ = false;
};

struct Item {
  ItemKind kind = ItemKind::None;
  wchar_t symbol = 0;
  int role = theme::kText;
  std::unique_ptr<WipedText> text;  // drawn instead of the window text when present
};

struct Look {
  int layoutWidth = kDefaultLayoutWidth;
  LayoutCallback layout;
  bool keepTop = false;
  bool enabled = true;
  std::map<int, Item> items;
  std::map<HWND, int> itemFonts;
  std::map<HWND, std::pair<bool, bool>> editStyles;  // had WS_BORDER, had WS_EX_CLIENTEDGE
  std::set<HWND> ownerDrawnLists;
  std::vector<Rect> panels;
  std::vector<int> footerButtons;
  int phase = 0;
  bool timer = false;
  bool inRelayout = false;
};

// Every themed top-level dialog of the process, for refreshes across threads.
SRWLOCK g_listLock = SRWLOCK_INIT;
std::vector<HWND> g_themed;

Look* Get(HWND dialog) { return static_cast<Look*>(::GetPropW(dialog, kLookProperty)); }

std::wstring WindowText(HWND hwnd) {
  const int length = ::GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

void Wipe(std::wstring& text) {
  if (!text.empty()) ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
  text.clear();
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[32] = {};
  ::GetClassNameW(hwnd, name, 32);
  return name;
}

LONG_PTR Style(HWND hwnd) { return ::GetWindowLongPtrW(hwnd, GWL_STYLE); }

bool IsClass(HWND hwnd, const wchar_t* name) { return ::lstrcmpiW(ClassOf(hwnd).c_str(), name) == 0; }

bool IsSingleLineEdit(HWND hwnd) { return IsClass(hwnd, L"Edit") && !(Style(hwnd) & ES_MULTILINE); }

enum class ButtonType { Push, Check, Radio, Other };
ButtonType TypeOf(HWND button) {
  switch (Style(button) & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: return ButtonType::Push;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: return (Style(button) & BS_PUSHLIKE) ? ButtonType::Push : ButtonType::Check;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return ButtonType::Radio;
    default: return ButtonType::Other;
  }
}

Rect FromRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

Rect WorkAreaOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor != nullptr && ::GetMonitorInfoW(monitor, &info)) return FromRect(info.rcWork);
  RECT work{};
  if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return FromRect(work);
  return Rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

RECT ChildRect(HWND dialog, HWND child) {
  RECT r{};
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int Px(HWND window, int value) { return theme::Scale(value, theme::WindowDpi(window)); }

// Selects a GDI object for the scope.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(object != nullptr ? ::SelectObject(dc, object) : nullptr) {}
  ~Selected() {
    if (old_ != nullptr) ::SelectObject(dc_, old_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
  const COLORREF old = ::SetBkColor(dc, color);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  ::SetBkColor(dc, old);
}

void RoundFill(HDC dc, const RECT& r, int corner, COLORREF fill, COLORREF outline) {
  base::UniqueGdi brush(::CreateSolidBrush(fill));
  base::UniqueGdi pen(::CreatePen(PS_SOLID, 1, outline));
  Selected b(dc, brush.get());
  Selected p(dc, pen.get());
  ::RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
}

void RoundOutline(HDC dc, const RECT& r, int corner, int width, COLORREF color) {
  base::UniqueGdi pen(::CreatePen(PS_INSIDEFRAME, width, color));
  Selected p(dc, pen.get());
  Selected b(dc, ::GetStockObject(NULL_BRUSH));
  ::RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
}

UINT RtlFlags() { return i18n::IsRtl() ? DT_RTLREADING : 0; }

// The area a control stands on: panel, footer band or plain background.
int AreaRole(HWND dialog, const Look& look, HWND control) {
  if (!look.enabled) return theme::kWindow;
  const RECT r = ChildRect(dialog, control);
  const long cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (const Rect& panel : look.panels) {
    if (cx >= panel.left && cx < panel.right && cy >= panel.top && cy < panel.bottom) return theme::kPanel;
  }
  long footerTop = -1;
  for (int id : look.footerButtons) {
    HWND button = ::GetDlgItem(dialog, id);
    if (button == nullptr || !(Style(button) & WS_VISIBLE)) continue;
    const RECT b = ChildRect(dialog, button);
    footerTop = footerTop < 0 ? b.top : std::min(footerTop, b.top);
  }
  if (footerTop >= 0) {
    RECT units{0, 0, 4, 8};
    ::MapDialogRect(dialog, &units);
    if (cy >= footerTop - ::MulDiv(8, units.bottom, 8)) return theme::kFooter;
  }
  return theme::kWindow;
}

long FooterTop(HWND dialog, const Look& look) {
  long top = -1;
  for (int id : look.footerButtons) {
    HWND button = ::GetDlgItem(dialog, id);
    if (button == nullptr || !(Style(button) & WS_VISIBLE)) continue;
    const RECT b = ChildRect(dialog, button);
    top = top < 0 ? b.top : std::min(top, b.top);
  }
  if (top < 0) return -1;
  RECT units{0, 0, 4, 8};
  ::MapDialogRect(dialog, &units);
  return top - ::MulDiv(8, units.bottom, 8);
}

// ---------------------------------------------------------------------------------------------
// The layout host over the real controls.

class WindowHost : public LayoutHost {
 public:
  WindowHost(HWND dialog, Look& look) : dialog_(dialog), look_(look) {}

  bool Visible(int id) const override {
    HWND control = ::GetDlgItem(dialog_, id);
    // The style bit, not IsWindowVisible: a dialog is laid out before it is shown.
    return control != nullptr && (Style(control) & WS_VISIBLE) != 0;
  }

  ItemShape Shape(int id) const override {
    ItemShape shape;
    auto found = look_.items.find(id);
    if (found == look_.items.end()) return shape;
    const Item& item = found->second;
    const int kind = static_cast<int>(item.kind);
    shape.symbol = item.symbol != 0 && kind >= 5 && kind <= 8 && theme::HasSymbolFace();
    shape.warningCard = item.kind == ItemKind::WarningCard;
    shape.wordsOnly = item.kind == ItemKind::Passphrase;
    return shape;
  }

  Extent Measure(int id, const i18n::String* other, int width, TextFlow flow) const override {
    HWND control = ::GetDlgItem(dialog_, id);
    if (control == nullptr) return {};
    std::wstring text;
    if (other != nullptr) {
      text = *other;
    } else {
      auto found = look_.items.find(id);
      text = found != look_.items.end() && found->second.text && found->second.text->Present()
                 ? found->second.text->Get()
                 : WindowText(control);
    }
    const Extent extent = MeasureText(control, text, width, flow);
    Wipe(text);
    return extent;
  }

  void Place(int id, const Rect& rect) override {
    HWND control = ::GetDlgItem(dialog_, id);
    if (control == nullptr) return;
    ::SetWindowPos(control, nullptr, rect.left, rect.top, std::max<long>(rect.Width(), 0),
                   std::max<long>(rect.Height(), 0), SWP_NOZORDER | SWP_NOACTIVATE);
  }

  static Extent MeasureText(HWND control, const std::wstring& text, int width, TextFlow flow) {
    HDC dc = ::GetDC(control);
    if (dc == nullptr) return {};
    Selected font(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    const bool isButton = IsClass(control, L"Button");
    const ButtonType type = isButton ? TypeOf(control) : ButtonType::Other;
    // A check box's or radio button's text starts after its box.
    const int box = (type == ButtonType::Check || type == ButtonType::Radio) ? Px(control, 24) : 0;
    RECT r{0, 0, std::max(width - box, 1), 0};
    const wchar_t* shown = text.empty() ? L" " : text.c_str();
    UINT flags = DT_CALCRECT;
    if (flow == TextFlow::OneLine) {
      flags |= DT_SINGLELINE | (isButton ? 0 : DT_NOPREFIX);
    } else {
      flags |= DT_WORDBREAK | (isButton ? 0 : DT_NOPREFIX) | (flow == TextFlow::Wrapped ? DT_EDITCONTROL : 0);
    }
    ::DrawTextW(dc, shown, -1, &r, flags);
    ::ReleaseDC(control, dc);
    return Extent{static_cast<int>(r.right - r.left) + box, static_cast<int>(r.bottom - r.top)};
  }

 private:
  HWND dialog_;
  Look& look_;
};

// ---------------------------------------------------------------------------------------------
// Applying the look to the children.

void ApplyToChildren(HWND dialog, Look& look) {
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (IsClass(child, L"Edit")) {
      if (Style(child) & ES_MULTILINE) {
        theme::ApplyDarkControl(child);
        continue;
      }
      LONG_PTR style = Style(child);
      LONG_PTR exStyle = ::GetWindowLongPtrW(child, GWL_EXSTYLE);
      auto remembered = look.editStyles.find(child);
      if (look.enabled) {
        if (remembered == look.editStyles.end()) {
          look.editStyles[child] = {(style & WS_BORDER) != 0, (exStyle & WS_EX_CLIENTEDGE) != 0};
        }
        style &= ~static_cast<LONG_PTR>(WS_BORDER);
        exStyle &= ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE);
      } else if (remembered != look.editStyles.end()) {
        if (remembered->second.first) style |= WS_BORDER;
        if (remembered->second.second) exStyle |= WS_EX_CLIENTEDGE;
      }
      ::SetWindowLongPtrW(child, GWL_STYLE, style);
      ::SetWindowLongPtrW(child, GWL_EXSTYLE, exStyle);
      ::SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
  }
  theme::ApplyFrame(dialog, false);
}

void ApplyItemFonts(HWND dialog, Look& look) {
  const int dpi = theme::WindowDpi(dialog);
  for (auto& [control, role] : look.itemFonts) {
    if (!::IsWindow(control)) continue;
    if (HFONT font = theme::Font(role, dpi)) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

void UpdateProgressTimer(HWND dialog, Look& look) {
  bool any = false;
  for (auto& [id, item] : look.items) {
    if (item.kind != ItemKind::Progress) continue;
    HWND control = ::GetDlgItem(dialog, id);
    if (control == nullptr) continue;
    const bool show = theme::AnimationsEnabled();
    ::ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
    any = any || show;
  }
  if (any && !look.timer) look.timer = ::SetTimer(dialog, kProgressTimer, 33, nullptr) != 0;
  if (!any && look.timer) {
    ::KillTimer(dialog, kProgressTimer);
    look.timer = false;
  }
}

// ---------------------------------------------------------------------------------------------
// Painting.

void PaintBackground(HWND dialog, const Look& look, HDC dc) {
  RECT client{};
  ::GetClientRect(dialog, &client);
  FillSolid(dc, client, theme::Color(theme::kWindow));
  const int dpi = theme::WindowDpi(dialog);
  if (!look.enabled) {
    for (const Rect& p : look.panels) {
      RECT r{p.left, p.top, p.right, p.bottom};
      ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    return;
  }
  const long footer = FooterTop(dialog, look);
  if (footer >= 0) {
    RECT band{client.left, footer, client.right, client.bottom};
    FillSolid(dc, band, theme::Color(theme::kFooter));
    const int line = dpi / 96 >= 2 ? dpi / 96 : 1;
    RECT top{client.left, footer, client.right, footer + line};
    FillSolid(dc, top, theme::Color(theme::kSeparator));
  }
  for (const Rect& p : look.panels) {
    RoundFill(dc, RECT{p.left, p.top, p.right, p.bottom}, theme::Scale(12, dpi), theme::Color(theme::kPanel),
              theme::Color(theme::kSeparator));
  }
  HWND focus = ::GetFocus();
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!IsSingleLineEdit(child) || !(Style(child) & WS_VISIBLE)) continue;
    RECT frame = ChildRect(dialog, child);
    ::InflateRect(&frame, theme::Scale(3, dpi), theme::Scale(2, dpi));
    const bool enabled = ::IsWindowEnabled(child) != FALSE;
    RoundFill(dc, frame, theme::Scale(8, dpi), theme::Color(enabled ? theme::kControl : theme::kFooter),
              theme::Color(child == focus ? theme::kBorderHot : theme::kBorder));
    if (child == focus) {
      const int two = theme::Scale(2, dpi);
      RECT bar{frame.left + two, frame.bottom - two, frame.right - two, frame.bottom};
      FillSolid(dc, bar, theme::Color(theme::kAccent));
    }
  }
}

void DrawSymbol(HDC dc, wchar_t symbol, int fontRole, int dpi, RECT box, COLORREF color) {
  HFONT font = theme::Font(fontRole, dpi);
  if (font == nullptr) return;
  Selected f(dc, font);
  ::SetTextColor(dc, color);
  ::DrawTextW(dc, &symbol, 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void DrawKindIcon(HDC dc, const Item& item, const RECT& rc, int dpi, bool enabled) {
  const int size = theme::Scale(32, dpi);
  const int top = rc.top + (rc.bottom - rc.top - size) / 2;
  RECT box{rc.left, top, rc.left + size, top + size};
  if (!enabled) {
    const wchar_t* name = item.symbol == kSymbolError     ? IDI_HAND
                          : item.symbol == kSymbolWarning  ? IDI_EXCLAMATION
                          : item.symbol == kSymbolQuestion ? IDI_QUESTION
                                                           : IDI_ASTERISK;
    if (HICON icon = LoadIconAtSize(nullptr, name, size)) {
      ::DrawIconEx(dc, box.left, box.top, icon, size, size, 0, nullptr, DI_NORMAL);
      ::DestroyIcon(icon);
    }
    return;
  }
  const COLORREF fill = theme::Color(item.role);
  base::UniqueGdi brush(::CreateSolidBrush(fill));
  base::UniqueGdi pen(::CreatePen(PS_SOLID, 1, fill));
  {
    Selected b(dc, brush.get());
    Selected p(dc, pen.get());
    ::Ellipse(dc, box.left, box.top, box.right, box.bottom);
  }
  const wchar_t* character = item.symbol == kSymbolError     ? L"\u00D7"
                             : item.symbol == kSymbolWarning  ? L"!"
                             : item.symbol == kSymbolInfo     ? L"i"
                             : item.symbol == kSymbolQuestion ? L"?"
                                                              : nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  if (character == nullptr) {
    DrawSymbol(dc, item.symbol, theme::kSymbolLargeFont, dpi, box, theme::Color(theme::kOnAccent));
    return;
  }
  Selected f(dc, theme::Font(theme::kKindIconFont, dpi));
  ::SetTextColor(dc, theme::Color(theme::kOnAccent));
  ::OffsetRect(&box, 0, -1);
  ::DrawTextW(dc, character, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void DrawTextItem(HWND control, HDC dc, const Item& item, RECT rc, int dpi, bool enabled) {
  std::wstring text = item.text && item.text->Present() ? item.text->Get() : WindowText(control);
  const bool card = item.kind == ItemKind::WarningCard;
  if (card && enabled) {
    RoundFill(dc, rc, theme::Scale(8, dpi), theme::Color(theme::kWarningBack), theme::Color(theme::kWarningBack));
    ::InflateRect(&rc, -theme::Scale(8, dpi), -theme::Scale(6, dpi));
  } else if (card) {
    ::InflateRect(&rc, -theme::Scale(8, dpi), -theme::Scale(6, dpi));
  }
  COLORREF color = theme::Color(card ? theme::kText : item.role);
  if (!::IsWindowEnabled(control)) color = theme::Color(theme::kDisabledText);
  if (!enabled) color = ::GetSysColor(COLOR_WINDOWTEXT);
  const int kind = static_cast<int>(item.kind);
  if (item.symbol != 0 && kind >= 5 && kind <= 8 && theme::HasSymbolFace()) {
    RECT box{rc.left, rc.top, rc.left + theme::Scale(16, dpi), rc.top + theme::Scale(20, dpi)};
    DrawSymbol(dc, item.symbol, theme::kSymbolTextFont, dpi, box, color);
    rc.left += theme::Scale(20, dpi);
  }
  Selected font(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, color);
  UINT flags = DT_WORDBREAK | DT_NOPREFIX | RtlFlags();
  if (item.kind != ItemKind::Passphrase) flags |= DT_EDITCONTROL;
  ::DrawTextW(dc, text.c_str(), -1, &rc, flags);
  Wipe(text);
}

void DrawProgress(HDC dc, const Look& look, RECT rc, int dpi) {
  if (!theme::AnimationsEnabled()) return;
  const int height = theme::Scale(3, dpi);
  const int top = rc.top + (rc.bottom - rc.top - height) / 2;
  RECT track{rc.left, top, rc.right, top + height};
  FillSolid(dc, track, theme::Color(theme::kSeparator));
  const int width = rc.right - rc.left;
  const int segment = width / 4;
  // The segment runs in from the left edge and out at the right as the phase goes 0..98.
  const int start = rc.left - segment + (width + segment) * look.phase / 100;
  RECT bar{std::max<long>(start, rc.left), top, std::min<long>(start + segment, rc.right), top + height};
  if (bar.right > bar.left) FillSolid(dc, bar, theme::Color(theme::kAccent));
}

bool DrawStatic(HWND dialog, Look& look, const DRAWITEMSTRUCT& di) {
  auto found = look.items.find(static_cast<int>(di.CtlID));
  if (found == look.items.end()) return false;
  const Item& item = found->second;
  const int dpi = theme::WindowDpi(dialog);
  ::FillRect(di.hDC, &di.rcItem, theme::Brush(AreaRole(dialog, look, di.hwndItem)));
  switch (item.kind) {
    case ItemKind::AppIcon: {
      const int size = theme::Scale(32, dpi);
      if (HICON icon = LoadIconAtSize(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), size)) {
        const int top = di.rcItem.top + (di.rcItem.bottom - di.rcItem.top - size) / 2;
        ::DrawIconEx(di.hDC, di.rcItem.left, top, icon, size, size, 0, nullptr, DI_NORMAL);
        ::DestroyIcon(icon);
      }
      return true;
    }
    case ItemKind::KindIcon: DrawKindIcon(di.hDC, item, di.rcItem, dpi, look.enabled); return true;
    case ItemKind::Progress: DrawProgress(di.hDC, look, di.rcItem, dpi); return true;
    case ItemKind::None:
    case ItemKind::SubtleButton: return false;
    default: DrawTextItem(di.hwndItem, di.hDC, item, di.rcItem, dpi, look.enabled); return true;
  }
}

bool FocusCuesHidden(HWND dialog) {
  return (::SendMessageW(dialog, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
}
bool AccelCuesHidden(HWND dialog) {
  return (::SendMessageW(dialog, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) != 0;
}

void DrawPushButton(HWND dialog, const Look& look, const NMCUSTOMDRAW& cd, bool subtle) {
  HDC dc = cd.hdc;
  HWND button = cd.hdr.hwndFrom;
  const int dpi = theme::WindowDpi(dialog);
  RECT rc = cd.rc;
  ::FillRect(dc, &rc, theme::Brush(AreaRole(dialog, look, button)));
  const bool disabled = (cd.uItemState & CDIS_DISABLED) || !::IsWindowEnabled(button);
  const bool pressed = (cd.uItemState & CDIS_SELECTED) || (::SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
  const bool hot = (cd.uItemState & CDIS_HOT) != 0;
  const bool focused = ::GetFocus() == button;
  const bool isDefault = LOWORD(::SendMessageW(dialog, DM_GETDEFID, 0, 0)) == ::GetDlgCtrlID(button) ||
                         (Style(button) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  const bool ticked = (::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED);
  RECT face = rc;
  const int inset = theme::Scale(subtle ? 1 : 3, dpi);
  ::InflateRect(&face, -inset, -inset);
  const int corner = theme::Scale(8, dpi);
  COLORREF text = theme::Color(theme::kText);
  if (subtle) {
    if (!disabled && (hot || pressed)) {
      const COLORREF fill = theme::Color(pressed ? theme::kButtonPressed : theme::kButtonHot);
      RoundFill(dc, face, corner, fill, fill);
    }
    text = theme::Color(disabled ? theme::kDisabledText : theme::kAccent);
  } else if (disabled) {
    RoundFill(dc, face, corner, theme::Color(theme::kFooter), theme::Color(theme::kBorder));
    text = theme::Color(theme::kDisabledText);
  } else if (isDefault) {
    const int role = pressed ? theme::kAccentPressed : hot ? theme::kAccentHot : theme::kAccent;
    RoundFill(dc, face, corner, theme::Color(role), theme::Color(role));
    text = theme::Color(theme::kOnAccent);
  } else {
    const int role = pressed ? theme::kButtonPressed : hot ? theme::kButtonHot : ticked ? theme::kToggleOn : theme::kControl;
    RoundFill(dc, face, corner, theme::Color(role), theme::Color(theme::kBorder));
  }
  if (focused && !FocusCuesHidden(dialog)) {
    RoundOutline(dc, rc, theme::Scale(subtle ? 8 : 12, dpi), theme::Scale(2, dpi), theme::Color(theme::kAccent));
  }
  std::wstring label = WindowText(button);
  Selected font(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(button, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, text);
  ::DrawTextW(dc, label.c_str(), -1, &face,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | RtlFlags() | (AccelCuesHidden(dialog) ? DT_HIDEPREFIX : 0));
}

void DrawCheck(HWND dialog, const Look& look, const NMCUSTOMDRAW& cd, bool radio) {
  HDC dc = cd.hdc;
  HWND button = cd.hdr.hwndFrom;
  const int dpi = theme::WindowDpi(dialog);
  RECT rc = cd.rc;
  ::FillRect(dc, &rc, theme::Brush(AreaRole(dialog, look, button)));
  const bool disabled = !::IsWindowEnabled(button);
  const bool ticked = ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
  HGDIOBJ fontObject = reinterpret_cast<HGDIOBJ>(::SendMessageW(button, WM_GETFONT, 0, 0));
  Selected font(dc, fontObject);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  const int box = theme::Scale(16, dpi);
  const int top = rc.top + std::max<int>(0, (metrics.tmHeight - box) / 2);
  RECT boxRect{rc.left, top, rc.left + box, top + box};
  const COLORREF outline = theme::Color(disabled ? theme::kBorder : theme::kBorderHot);
  if (radio) {
    base::UniqueGdi brush(::CreateSolidBrush(theme::Color(theme::kControl)));
    base::UniqueGdi pen(::CreatePen(PS_SOLID, 1, ticked ? theme::Color(theme::kAccent) : outline));
    {
      Selected b(dc, brush.get());
      Selected p(dc, pen.get());
      ::Ellipse(dc, boxRect.left, boxRect.top, boxRect.right, boxRect.bottom);
    }
    if (ticked) {
      const int dot = theme::Scale(8, dpi);
      RECT d{boxRect.left + (box - dot) / 2, boxRect.top + (box - dot) / 2, 0, 0};
      d.right = d.left + dot;
      d.bottom = d.top + dot;
      base::UniqueGdi accent(::CreateSolidBrush(theme::Color(theme::kAccent)));
      base::UniqueGdi accentPen(::CreatePen(PS_SOLID, 1, theme::Color(theme::kAccent)));
      Selected b(dc, accent.get());
      Selected p(dc, accentPen.get());
      ::Ellipse(dc, d.left, d.top, d.right, d.bottom);
    }
  } else if (ticked) {
    RoundFill(dc, boxRect, theme::Scale(6, dpi), theme::Color(theme::kAccent), theme::Color(theme::kAccent));
    if (theme::HasSymbolFace()) {
      ::SetBkMode(dc, TRANSPARENT);
      DrawSymbol(dc, kCheckMark, theme::kSymbolSmallFont, dpi, boxRect, theme::Color(theme::kOnAccent));
    } else {
      // Without a symbol font: a tick drawn with two strokes.
      base::UniqueGdi pen(::CreatePen(PS_SOLID, std::max(2, theme::Scale(2, dpi)), theme::Color(theme::kOnAccent)));
      Selected p(dc, pen.get());
      ::MoveToEx(dc, boxRect.left + box / 4, boxRect.top + box / 2, nullptr);
      ::LineTo(dc, boxRect.left + box * 2 / 5, boxRect.top + box * 2 / 3);
      ::LineTo(dc, boxRect.left + box * 3 / 4, boxRect.top + box / 3);
    }
  } else {
    RoundFill(dc, boxRect, theme::Scale(6, dpi), theme::Color(theme::kControl), outline);
  }
  Selected refont(dc, fontObject);
  RECT textRect{boxRect.right + theme::Scale(8, dpi), rc.top, rc.right, rc.bottom};
  std::wstring label = WindowText(button);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, theme::Color(disabled ? theme::kDisabledText : theme::kText));
  const UINT prefix = AccelCuesHidden(dialog) ? DT_HIDEPREFIX : 0;
  ::DrawTextW(dc, label.c_str(), -1, &textRect, DT_WORDBREAK | DT_EDITCONTROL | prefix | RtlFlags());
  if (::GetFocus() == button && !FocusCuesHidden(dialog)) {
    RECT measured = textRect;
    ::DrawTextW(dc, label.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | prefix);
    RECT focus{boxRect.left, std::min(boxRect.top, measured.top), measured.right, std::max(boxRect.bottom, measured.bottom)};
    ::InflateRect(&focus, theme::Scale(2, dpi), theme::Scale(2, dpi));
    ::SetTextColor(dc, theme::Color(theme::kText));
    ::DrawFocusRect(dc, &focus);
  }
}

LRESULT CustomDrawButton(HWND dialog, Look& look, NMCUSTOMDRAW& cd) {
  if (cd.dwDrawStage != CDDS_PREPAINT) return CDRF_DODEFAULT;
  HWND button = cd.hdr.hwndFrom;
  auto found = look.items.find(::GetDlgCtrlID(button));
  const bool subtle = found != look.items.end() && found->second.kind == ItemKind::SubtleButton;
  switch (TypeOf(button)) {
    case ButtonType::Push: DrawPushButton(dialog, look, cd, subtle); return CDRF_SKIPDEFAULT;
    case ButtonType::Check: DrawCheck(dialog, look, cd, false); return CDRF_SKIPDEFAULT;
    case ButtonType::Radio: DrawCheck(dialog, look, cd, true); return CDRF_SKIPDEFAULT;
    case ButtonType::Other: break;
  }
  return CDRF_DODEFAULT;
}

// Drop-down lists: the selection field is painted by a subclass of the combo box; the list
// items come through WM_DRAWITEM (the template gives them CBS_OWNERDRAWFIXED | CBS_HASSTRINGS).
void DrawListItem(const DRAWITEMSTRUCT& di) {
  const bool selected = (di.itemState & ODS_SELECTED) != 0;
  ::FillRect(di.hDC, &di.rcItem, theme::Brush(selected ? theme::kButtonHot : theme::kControl));
  if (di.itemID == static_cast<UINT>(-1)) return;
  const LRESULT length = ::SendMessageW(di.hwndItem, CB_GETLBTEXTLEN, di.itemID, 0);
  if (length < 0) return;
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(di.hwndItem, CB_GETLBTEXT, di.itemID, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  RECT r = di.rcItem;
  r.left += Px(di.hwndItem, 8);
  ::SetBkMode(di.hDC, TRANSPARENT);
  ::SetTextColor(di.hDC, theme::Color(theme::kText));
  ::DrawTextW(di.hDC, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | RtlFlags());
}

void PaintComboField(HWND combo, HDC dc) {
  HWND dialog = ::GetParent(combo);
  Look* look = Get(dialog);
  RECT rc{};
  ::GetClientRect(combo, &rc);
  const int dpi = theme::WindowDpi(combo);
  if (look != nullptr) ::FillRect(dc, &rc, theme::Brush(AreaRole(dialog, *look, combo)));
  const bool disabled = !::IsWindowEnabled(combo);
  const bool active = ::GetFocus() == combo || ::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0);
  RoundFill(dc, rc, theme::Scale(8, dpi), theme::Color(disabled ? theme::kFooter : theme::kControl),
            theme::Color(active ? theme::kBorderHot : theme::kBorder));
  if (active) {
    const int two = theme::Scale(2, dpi);
    RECT bar{rc.left + two, rc.bottom - two, rc.right - two, rc.bottom};
    FillSolid(dc, bar, theme::Color(theme::kAccent));
  }
  const LRESULT selection = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  Selected font(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(combo, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  if (selection >= 0) {
    const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selection), 0);
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(selection), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
    RECT textRect{rc.left + theme::Scale(8, dpi), rc.top, rc.right - theme::Scale(28, dpi), rc.bottom};
    ::SetTextColor(dc, theme::Color(disabled ? theme::kDisabledText : theme::kText));
    ::DrawTextW(dc, text.c_str(), -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | RtlFlags());
  }
  RECT arrow{rc.right - theme::Scale(28, dpi), rc.top, rc.right, rc.bottom};
  const COLORREF arrowColor = theme::Color(disabled ? theme::kDisabledText : theme::kSecondaryText);
  if (theme::HasSymbolFace()) {
    DrawSymbol(dc, kChevron, theme::kSymbolSmallFont, dpi, arrow, arrowColor);
  } else {
    // Without a symbol font a small chevron is stroked: "▾" is missing from many UI fonts.
    const int half = theme::Scale(4, dpi);
    const int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2;
    base::UniqueGdi pen(::CreatePen(PS_SOLID, std::max(1, theme::Scale(1, dpi)), arrowColor));
    Selected p(dc, pen.get());
    const POINT chevron[] = {{cx - half, cy - half / 2}, {cx, cy + half / 2}, {cx + half + 1, cy - half / 2 - 1}};
    ::Polyline(dc, chevron, 3);
  }
}

LRESULT CALLBACK ComboProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  try {
    Look* look = Get(::GetParent(combo));
    if (look != nullptr && look->enabled) {
      switch (message) {
        case WM_PAINT: {
          PAINTSTRUCT ps{};
          HDC dc = ::BeginPaint(combo, &ps);
          PaintComboField(combo, dc);
          ::EndPaint(combo, &ps);
          return 0;
        }
        case WM_ERASEBKGND: return 1;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
          const LRESULT result = ::DefSubclassProc(combo, message, wParam, lParam);
          ::InvalidateRect(combo, nullptr, FALSE);
          return result;
        }
      }
    }
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(combo, &ComboProc, kSubclassId);
  } catch (const std::bad_alloc&) {
  }
  return ::DefSubclassProc(combo, message, wParam, lParam);
}

void AttachLists(HWND dialog, Look& look) {
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!IsClass(child, L"ComboBox")) continue;
    const LONG_PTR style = Style(child);
    if ((style & 3) != CBS_DROPDOWNLIST || !(style & CBS_OWNERDRAWFIXED)) continue;
    if (::SetWindowSubclass(child, &ComboProc, kSubclassId, 0)) look.ownerDrawnLists.insert(child);
  }
}

void SizeLists(HWND dialog, Look& look) {
  const int dpi = theme::WindowDpi(dialog);
  for (HWND list : look.ownerDrawnLists) {
    ::SendMessageW(list, CB_SETITEMHEIGHT, 0, theme::Scale(24, dpi));
    ::SendMessageW(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), theme::Scale(24, dpi));
  }
}

// ---------------------------------------------------------------------------------------------
// The dialog subclass.

LRESULT ControlColor(HWND dialog, Look& look, UINT message, HDC dc, HWND control) {
  if (message == WM_CTLCOLORDLG) return reinterpret_cast<LRESULT>(theme::Brush(theme::kWindow));
  if (message == WM_CTLCOLOREDIT || (message == WM_CTLCOLORLISTBOX && look.enabled)) {
    ::SetBkColor(dc, theme::Color(theme::kControl));
    ::SetTextColor(dc, theme::Color(theme::kText));
    return reinterpret_cast<LRESULT>(theme::Brush(theme::kControl));
  }
  const int area = AreaRole(dialog, look, control);
  auto found = look.items.find(::GetDlgCtrlID(control));
  int role = found != look.items.end() && found->second.kind == ItemKind::SecondaryText ? theme::kSecondaryText
                                                                                           : theme::kText;
  if (!::IsWindowEnabled(control)) role = theme::kDisabledText;
  // A read-only edit reports WM_CTLCOLORSTATIC; it stands on a control fill.
  if (IsClass(control, L"Edit")) {
    ::SetBkColor(dc, theme::Color(theme::kControl));
    ::SetTextColor(dc, theme::Color(theme::kText));
    return reinterpret_cast<LRESULT>(theme::Brush(theme::kControl));
  }
  ::SetBkColor(dc, theme::Color(area));
  ::SetTextColor(dc, area == theme::kFooter ? theme::FaceTextColor(role) : theme::Color(role));
  return reinterpret_cast<LRESULT>(theme::Brush(area));
}

void OnThemeChange(HWND dialog, Look& look) {
  theme::Refresh();
  const bool wasEnabled = look.enabled;
  look.enabled = theme::CurrentMode() != theme::Mode::HighContrast;
  ApplyToChildren(dialog, look);
  ApplyItemFonts(dialog, look);
  if (wasEnabled != look.enabled) Relayout(dialog);
  UpdateProgressTimer(dialog, look);
  ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void OnDpiChanged(HWND dialog, Look& look) {
  ApplyItemFonts(dialog, look);
  SizeLists(dialog, look);
  Relayout(dialog);
}

UINT PrivateDpiMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"Quillcrest.Look.Dpi");
  return message;
}

void Destroy(HWND dialog, Look* look) {
  if (look->timer) ::KillTimer(dialog, kProgressTimer);
  ::AcquireSRWLockExclusive(&g_listLock);
  g_themed.erase(std::remove(g_themed.begin(), g_themed.end(), dialog), g_themed.end());
  ::ReleaseSRWLockExclusive(&g_listLock);
  ::RemovePropW(dialog, kLookProperty);
  delete look;  // zeroes the drawn item texts
}

LRESULT CALLBACK LookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  Look* look = Get(dialog);
  if (look == nullptr) return ::DefSubclassProc(dialog, message, wParam, lParam);
  try {
    switch (message) {
      case WM_ERASEBKGND:
        PaintBackground(dialog, *look, reinterpret_cast<HDC>(wParam));
        return 1;
      case WM_PRINTCLIENT:
        PaintBackground(dialog, *look, reinterpret_cast<HDC>(wParam));
        return 0;
      case WM_SYSCOLORCHANGE:
      case WM_SETTINGCHANGE:
      case WM_THEMECHANGED: {
        const LRESULT result = ::DefSubclassProc(dialog, message, wParam, lParam);
        OnThemeChange(dialog, *look);
        return result;
      }
      case WM_DRAWITEM: {
        const auto& di = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (di.CtlType == ODT_STATIC && DrawStatic(dialog, *look, di)) return TRUE;
        if (di.CtlType == ODT_COMBOBOX && look->ownerDrawnLists.count(di.hwndItem)) {
          DrawListItem(di);
          return TRUE;
        }
        break;
      }
      case WM_MEASUREITEM: {
        auto& mi = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (mi.CtlType == ODT_COMBOBOX) {
          mi.itemHeight = static_cast<UINT>(theme::Scale(24, theme::WindowDpi(dialog)));
          return TRUE;
        }
        break;
      }
      case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (look->enabled && header->code == NM_CUSTOMDRAW && IsClass(header->hwndFrom, L"Button")) {
          return CustomDrawButton(dialog, *look, *reinterpret_cast<NMCUSTOMDRAW*>(lParam));
        }
        break;
      }
      case WM_COMMAND:
        if (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == EN_KILLFOCUS) {
          ::InvalidateRect(dialog, nullptr, TRUE);
        }
        break;
      case WM_TIMER:
        if (wParam == kProgressTimer) {
          look->phase = (look->phase + 2) % 100;
          for (auto& [id, item] : look->items) {
            if (item.kind == ItemKind::Progress) ::InvalidateRect(::GetDlgItem(dialog, id), nullptr, FALSE);
          }
          return 0;
        }
        break;
      case WM_UPDATEUISTATE: {
        const LRESULT result = ::DefSubclassProc(dialog, message, wParam, lParam);
        ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return result;
      }
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
        if (message == WM_CTLCOLORLISTBOX && !look->enabled) break;
        return ControlColor(dialog, *look, message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
      case WM_DPICHANGED: {
        const LRESULT result = ::DefSubclassProc(dialog, message, wParam, lParam);
        ::PostMessageW(dialog, PrivateDpiMessage(), 0, 0);
        return result;
      }
      case WM_NCDESTROY:
        ::RemoveWindowSubclass(dialog, &LookProc, kSubclassId);
        Destroy(dialog, look);
        return ::DefSubclassProc(dialog, message, wParam, lParam);
      default:
        if (message == RefreshMessage()) {
          OnThemeChange(dialog, *look);
          return 0;
        }
        if (message == PrivateDpiMessage()) {
          OnDpiChanged(dialog, *look);
          return 0;
        }
        break;
    }
  } catch (const std::bad_alloc&) {
  }
  return ::DefSubclassProc(dialog, message, wParam, lParam);
}

}  // namespace

bool AttachLook(HWND dialog, int layoutWidthDlu, LayoutCallback layout, bool keepTop) {
  if (dialog == nullptr || Get(dialog) != nullptr) return false;
  Look* look = nullptr;
  try {
    look = new Look;
    look->layoutWidth = layoutWidthDlu > 0 ? layoutWidthDlu : kDefaultLayoutWidth;
    look->layout = std::move(layout);
    look->keepTop = keepTop;
    look->enabled = theme::CurrentMode() != theme::Mode::HighContrast;
  } catch (const std::bad_alloc&) {
    delete look;
    return false;
  }
  if (!::SetPropW(dialog, kLookProperty, look)) {
    delete look;
    return false;
  }
  if (!::SetWindowSubclass(dialog, &LookProc, kSubclassId, 0)) {
    ::RemovePropW(dialog, kLookProperty);
    delete look;
    return false;
  }
  if (!(Style(dialog) & WS_CHILD)) {
    ::AcquireSRWLockExclusive(&g_listLock);
    try {
      g_themed.push_back(dialog);
    } catch (const std::bad_alloc&) {
    }
    ::ReleaseSRWLockExclusive(&g_listLock);
  }
  if (i18n::IsRtl()) {
    ::SetWindowLongPtrW(dialog, GWL_EXSTYLE, ::GetWindowLongPtrW(dialog, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  }
  // A language with its own interface font: every control on the dialog's font takes it, the
  // heading the heading font.
  if (!std::wstring(i18n::UiFontFace()).empty()) {
    HFONT dialogFont = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0)) == dialogFont) {
        look->itemFonts[child] = theme::kDialogFont;
      }
    }
    if (HWND heading = ::GetDlgItem(dialog, kHeaderHeading)) look->itemFonts[heading] = theme::kDialogHeadingFont;
  }
  ApplyToChildren(dialog, *look);
  ApplyItemFonts(dialog, *look);
  AttachLists(dialog, *look);
  SizeLists(dialog, *look);
  UpdateProgressTimer(dialog, *look);
  Relayout(dialog);
  return true;
}

void SetItemStyle(HWND dialog, int id, ItemKind kind, wchar_t symbol, int role) {
  Look* look = Get(dialog);
  if (look == nullptr) return;
  Item& item = look->items[id];
  item.kind = kind;
  item.symbol = symbol;
  item.role = role;
  if (kind == ItemKind::Progress) UpdateProgressTimer(dialog, *look);
  if (HWND control = ::GetDlgItem(dialog, id)) ::InvalidateRect(control, nullptr, TRUE);
}

void SetItemText(HWND dialog, int id, const wchar_t* text, wchar_t symbol, int role) {
  Look* look = Get(dialog);
  if (look == nullptr) return;
  Item& item = look->items[id];
  if (!item.text) item.text = std::make_unique<WipedText>();
  item.text->Set(text != nullptr ? text : L"");
  item.symbol = symbol;
  item.role = role;
  Relayout(dialog);
}

void ClearItemText(HWND dialog, int id) {
  Look* look = Get(dialog);
  if (look == nullptr) return;
  auto found = look->items.find(id);
  if (found == look->items.end() || !found->second.text) return;
  found->second.text->Clear();
  if (HWND control = ::GetDlgItem(dialog, id)) ::InvalidateRect(control, nullptr, TRUE);
}

void SetItemFont(HWND dialog, int id, int fontRole) {
  Look* look = Get(dialog);
  HWND control = ::GetDlgItem(dialog, id);
  if (look == nullptr || control == nullptr) return;
  look->itemFonts[control] = fontRole;
  if (HFONT font = theme::Font(fontRole, theme::WindowDpi(dialog))) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

bool LookEnabled(HWND dialog) {
  const Look* look = Get(dialog);
  return look != nullptr && look->enabled;
}

void Relayout(HWND dialog) {
  Look* look = Get(dialog);
  if (look == nullptr || look->inRelayout || !look->layout) return;
  look->inRelayout = true;
  struct Reset {
    Look* look;
    ~Reset() { look->inRelayout = false; }
  } reset{look};

  const int dpi = theme::WindowDpi(dialog);
  LayoutMetrics metrics;
  RECT units{0, 0, 4, 8};
  if (::MapDialogRect(dialog, &units)) {
    metrics.baseX = std::max<int>(1, units.right);
    metrics.baseY = std::max<int>(1, units.bottom);
  }
  metrics.dpi = dpi;
  metrics.lookEnabled = look->enabled;

  const bool visible = ::IsWindowVisible(dialog) != FALSE;
  const Rect work = visible ? WorkAreaOf(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST)) : CursorWorkArea();
  const DWORD style = static_cast<DWORD>(Style(dialog));
  const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE));
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
  const int frameWidth = frame.right - frame.left;
  const int frameHeight = frame.bottom - frame.top;

  SizingLimits limits;
  limits.layoutWidth = ::MulDiv(look->layoutWidth, metrics.baseX, 4);
  limits.maxClientWidth = std::max<int>(limits.layoutWidth / 2, static_cast<int>(work.Width() * 9 / 10) - frameWidth);
  limits.maxClientHeight = static_cast<int>(work.Height() * 95 / 100) - frameHeight;

  // A child dialog (the find bar) is sized by its parent: it lays its controls out in the
  // width it was given and neither moves nor resizes itself.
  const bool child = (style & WS_CHILD) != 0;
  if (child) {
    RECT client{};
    ::GetClientRect(dialog, &client);
    limits.layoutWidth = limits.maxClientWidth = std::max<int>(0, client.right);
  }

  WindowHost host(dialog, *look);
  const SizingResult result = RunLayout(host, metrics, limits, look->layout);
  look->panels = result.panels;
  look->footerButtons = result.footerButtons;
  if (child) {
    ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return;
  }

  const long width = result.clientWidth + frameWidth;
  const long height = result.clientHeight + frameHeight;
  RECT now{};
  ::GetWindowRect(dialog, &now);
  Rect placed;
  placed.left = (now.left + now.right) / 2 - width / 2;
  placed.top = look->keepTop && visible ? now.top : work.top + (work.Height() - height) / 2;
  placed.right = placed.left + width;
  placed.bottom = placed.top + height;
  placed = KeepInside(placed, work);
  ::SetWindowPos(dialog, nullptr, placed.left, placed.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void ShowItem(HWND dialog, int id, bool show) {
  HWND control = ::GetDlgItem(dialog, id);
  if (control == nullptr) return;
  ::ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
  ::EnableWindow(control, show ? TRUE : FALSE);
}

bool IsItemVisible(HWND dialog, int id) {
  HWND control = ::GetDlgItem(dialog, id);
  return control != nullptr && (Style(control) & WS_VISIBLE) != 0;
}

Rect CursorWorkArea() {
  POINT cursor{};
  HMONITOR monitor = ::GetCursorPos(&cursor) ? ::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST)
                                             : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  return WorkAreaOf(monitor);
}

void CenterOnOwner(HWND window, HWND owner) {
  RECT own{};
  ::GetWindowRect(window, &own);
  const long width = own.right - own.left;
  const long height = own.bottom - own.top;
  const bool ownerWindow = owner != nullptr && ::IsWindow(owner);
  Rect anchor;
  if (ownerWindow && !::IsIconic(owner)) {
    RECT ownerRect{};
    ::GetWindowRect(owner, &ownerRect);
    anchor = FromRect(ownerRect);
  } else {
    anchor = CursorWorkArea();
  }
  const Rect work = ownerWindow ? WorkAreaOf(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)) : CursorWorkArea();
  const Rect placed = KeepInside(CentreOver(width, height, anchor), work);
  ::SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetLiveRegion(HWND control, bool assertive) {
  if (control == nullptr) return;
  // Screen readers do not run on a secure desktop; the accessibility service is not asked there.
  wchar_t name[64] = {};
  HDESK desktop = ::GetThreadDesktop(::GetCurrentThreadId());
  if (desktop != nullptr && ::GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof name - sizeof(wchar_t), nullptr) &&
      ::lstrcmpiW(name, L"Default") != 0) {
    return;
  }
  IAccPropServices* service = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&service))) ||
      service == nullptr) {
    return;
  }
  VARIANT value;
  ::VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = assertive ? 2 : 1;
  service->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSettingProperty, value);
  service->Release();
}

UINT RefreshMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"Quillcrest.Look.Refresh");
  return message;
}

void BroadcastRefresh() {
  std::vector<HWND> windows;
  ::AcquireSRWLockShared(&g_listLock);
  try {
    windows = g_themed;
  } catch (const std::bad_alloc&) {
  }
  ::ReleaseSRWLockShared(&g_listLock);
  const DWORD self = ::GetCurrentThreadId();
  for (HWND window : windows) {
    if (::GetWindowThreadProcessId(window, nullptr) != self) ::PostMessageW(window, RefreshMessage(), 0, 0);
  }
}

bool MeasureItemForTesting(HWND dialog, HWND control, RECT& placed, SIZE& needed) {
  Look* look = Get(dialog);
  if (look == nullptr || control == nullptr) return false;
  const int id = ::GetDlgCtrlID(control);
  WindowHost host(dialog, *look);
  placed = ChildRect(dialog, control);
  int width = placed.right - placed.left;
  const ItemShape shape = host.Shape(id);
  if (shape.symbol) width -= Px(control, 20);
  if (shape.warningCard) width -= Px(control, 16);
  TextFlow flow = shape.wordsOnly ? TextFlow::WordsOnly : TextFlow::Wrapped;
  if (IsClass(control, L"Button") && TypeOf(control) == ButtonType::Push) flow = TextFlow::OneLine;
  if (IsClass(control, L"Edit") || IsClass(control, L"ComboBox")) return false;
  auto found = look->items.find(id);
  if (found != look->items.end()) {
    const ItemKind kind = found->second.kind;
    if (kind == ItemKind::KindIcon || kind == ItemKind::AppIcon || kind == ItemKind::Progress) return false;
  }
  const Extent extent = host.Measure(id, nullptr, std::max(width, 1), flow);
  needed.cx = extent.width + (shape.symbol ? Px(control, 20) : 0) + (shape.warningCard ? Px(control, 16) : 0);
  needed.cy = extent.height + (shape.warningCard ? Px(control, 12) : 0);
  // A push button's label stands inside its face, which is inset 3 px on each side.
  if (flow == TextFlow::OneLine) needed.cx += Px(control, 6);
  return true;
}

}  // namespace dlg

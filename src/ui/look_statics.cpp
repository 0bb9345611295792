// Owner-drawn statics by their item kind: the application icon, the kind icons of messages,
// texts with an optional symbol (indicators, status lines, the passphrase), warning cards and
// the indeterminate progress bar.
#include <algorithm>
#include <string>

#include "base/unique_handle.h"
#include "ui/icons.h"
#include "ui/look_internal.h"

namespace dlg::detail {

namespace {

// With the look disabled, the stock system icon for the symbol is drawn. Otherwise a circle in the
// item's role colour is drawn with a character or symbol glyph on top.
void DrawKindIcon(HDC dc, const Item& item, const RECT& rc, int dpi, bool enabled) {
  // 32 pixels at 96 DPI, for example 48 at 144 DPI, flush left and centred vertically in the item.
  const int size = theme::Scale(32, dpi);
  const int top = rc.top + (rc.bottom - rc.top - size) / 2;
  RECT box{rc.left, top, rc.left + size, top + size};
  if (!enabled) {
    // Error, warning and question each get their own stock icon; every other symbol, info
    // included, gets the asterisk icon.
    const wchar_t* name = item.symbol == kSymbolError     ? IDI_HAND
                          : item.symbol == kSymbolWarning  ? IDI_EXCLAMATION
                          : item.symbol == kSymbolQuestion ? IDI_QUESTION
                                                           : IDI_ASTERISK;
    // The icon is destroyed after drawing; if it cannot be loaded, nothing is drawn.
    if (HICON icon = LoadIconAtSize(nullptr, name, size)) {
      ::DrawIconEx(dc, box.left, box.top, icon, size, size, 0, nullptr, DI_NORMAL);
      ::DestroyIcon(icon);
    }
    return;
  }
  const COLORREF fill = theme::Color(item.role);
  base::UniqueGdi brush(::CreateSolidBrush(fill));
  // The pen has the fill colour so that the outline matches the disc.
  base::UniqueGdi pen(::CreatePen(PS_SOLID, 1, fill));
  {
    Selected b(dc, brush.get());
    Selected p(dc, pen.get());
    ::Ellipse(dc, box.left, box.top, box.right, box.bottom);
  }
  // Symbols without a character of their own go to DrawSymbol with the large symbol font.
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
  // The character is drawn in the kind-icon font, one pixel above centre.
  Selected f(dc, theme::Font(theme::kKindIconFont, dpi));
  ::SetTextColor(dc, theme::Color(theme::kOnAccent));
  ::OffsetRect(&box, 0, -1);
  ::DrawTextW(dc, character, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void DrawTextItem(HWND control, HDC dc, const Item& item, RECT rc, int dpi, bool enabled) {
  // The item's own text is used when it is present; otherwise the control's window text.
  std::wstring text = item.text && item.text->Present() ? item.text->Get() : WindowText(control);
  const bool card = item.kind == ItemKind::WarningCard;
  if (card && enabled) {
    // An enabled card gets a rounded warning fill and is then inset by 8 pixels across and 6 down
    // (at 96 DPI). A disabled card gets only the inset, so its text stays where it would be.
    RoundFill(dc, rc, theme::Scale(8, dpi), theme::Color(theme::kWarningBack), theme::Color(theme::kWarningBack));
    ::InflateRect(&rc, -theme::Scale(8, dpi), -theme::Scale(6, dpi));
  } else if (card) {
    ::InflateRect(&rc, -theme::Scale(8, dpi), -theme::Scale(6, dpi));
  }
  // Later lines win: a disabled look uses the system window-text colour even for a disabled
  // control.
  COLORREF color = theme::Color(card ? theme::kText : item.role);
  if (!::IsWindowEnabled(control)) color = theme::Color(theme::kDisabledText);
  if (!enabled) color = ::GetSysColor(COLOR_WINDOWTEXT);
  const int kind = static_cast<int>(item.kind);
  // A glyph is drawn only when the item has a symbol, its kind number is 5 through 8, and a symbol
  // font is installed. The text then starts 20 pixels to the right, 4 past the 16-pixel glyph box.
  if (item.symbol != 0 && kind >= 5 && kind <= 8 && theme::HasSymbolFace()) {
    RECT box{rc.left, rc.top, rc.left + theme::Scale(16, dpi), rc.top + theme::Scale(20, dpi)};
    DrawSymbol(dc, item.symbol, theme::kSymbolTextFont, dpi, box, color);
    rc.left += theme::Scale(20, dpi);
  }
  // Text is drawn in the control's own font, as WM_GETFONT reports it.
  Selected font(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, color);
  UINT flags = DT_WORDBREAK | DT_NOPREFIX | RtlFlags();
  // Every kind except Passphrase is laid out the way an edit control lays out its text.
  if (item.kind != ItemKind::Passphrase) flags |= DT_EDITCONTROL;
  ::DrawTextW(dc, text.c_str(), -1, &rc, flags);
  Wipe(text);
}

// Example: with a width of 400, the segment is 100. At phase 0 the start is left-100, so the bar
// is clipped away. At phase 50 the start is left+150, which gives a bar from left+150 to left+250.
void DrawProgress(HDC dc, const Look& look, RECT rc, int dpi) {
  // With animations off, only the background that DrawStatic filled is left.
  if (!theme::AnimationsEnabled()) return;
  const int height = theme::Scale(3, dpi);
  const int top = rc.top + (rc.bottom - rc.top - height) / 2;
  RECT track{rc.left, top, rc.right, top + height};
  FillSolid(dc, track, theme::Color(theme::kSeparator));
  const int width = rc.right - rc.left;
  const int segment = width / 4;
  // The segment runs in from the left edge and out at the right as the phase goes 0..98.
  const int start = rc.left - segment + (width + segment) * look.phase / 100;
  // The segment is clipped to the track, and the bar is drawn only when something is left of it.
  RECT bar{std::max<long>(start, rc.left), top, std::min<long>(start + segment, rc.right), top + height};
  if (bar.right > bar.left) FillSolid(dc, bar, theme::Color(theme::kAccent));
}

}  // namespace

// Returns false when the control has no item or its kind is not drawn here; otherwise it draws the
// item by kind and returns true.
bool DrawStatic(HWND dialog, Look& look, const DRAWITEMSTRUCT& di) {
  auto found = look.items.find(static_cast<int>(di.CtlID));
  if (found == look.items.end()) return false;
  const Item& item = found->second;
  const int dpi = theme::WindowDpi(dialog);
  ::FillRect(di.hDC, &di.rcItem, theme::Brush(AreaRole(dialog, look, di.hwndItem)));
  switch (item.kind) {
    case ItemKind::AppIcon: {
      const int size = theme::Scale(32, dpi);
      // Icon resource 1 of the executable, at 32 pixels scaled, centred vertically.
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
    // Every remaining kind is drawn as text: indicators, status lines, the passphrase and warning
    // cards.
    default: DrawTextItem(di.hwndItem, di.hDC, item, di.rcItem, dpi, look.enabled); return true;
  }
}

}  // namespace dlg::detail

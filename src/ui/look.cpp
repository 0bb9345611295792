// The owner-drawn look of a dialog: attaching it, and the dialog subclass that hands painting,
// colours, drawing and theme and DPI changes to the parts in look_*.cpp.
#include "ui/look.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "i18n/i18n.h"
#include "ui/look_internal.h"

namespace dlg {

using namespace detail;

namespace {

// Timer id shared by SetTimer, KillTimer in both places, and the WM_TIMER check, so a kill always
// matches the timer that was set.
constexpr UINT_PTR kProgressTimer = 0x51C0;

}  // namespace

namespace detail {

// Shows each Progress item only while animations are on and keeps a single repaint timer running
// while at least one of them is shown. look.timer records that the timer is set, so it is killed
// once and not set twice; the 33 ms interval gives about 30 ticks a second.
void UpdateProgressTimer(HWND dialog, Look& look) {
  bool any = false;
  for (auto& [id, item] : look.items) {
    if (item.kind != ItemKind::Progress) continue;
    HWND control = ::GetDlgItem(dialog, id);
    if (control == nullptr) continue;
    // SW_SHOWNA shows the bar without activating it, so focus stays where it was.
    const bool show = theme::AnimationsEnabled();
    ::ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
    any = any || show;
  }
  // SetTimer returns 0 on failure; timer then stays false and a later call tries again.
  if (any && !look.timer) look.timer = ::SetTimer(dialog, kProgressTimer, 33, nullptr) != 0;
  if (!any && look.timer) {
    ::KillTimer(dialog, kProgressTimer);
    look.timer = false;
  }
}

}  // namespace detail

namespace {

// Applying the look to the children.
void ApplyToChildren(HWND dialog, Look& look) {
  // Only direct children are visited; controls nested inside other children are not restyled.
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (IsClass(child, L"Edit")) {
      // Multiline edits keep their own borders and only get the dark control theme.
      if (Style(child) & ES_MULTILINE) {
        theme::ApplyDarkControl(child);
        continue;
      }
      // The border flags change below, and SWP_FRAMECHANGED then makes the edit recompute its
      // non-client area so the change shows.
      LONG_PTR style = Style(child);
      LONG_PTR exStyle = ::GetWindowLongPtrW(child, GWL_EXSTYLE);
      // The original border flags are stored the first time the look is on and never overwritten,
      // so a second enabled pass cannot store the already stripped style. When high contrast turns
      // the look off, the edit gets back exactly the borders its template had.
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

// Fonts come from the role at the window's current DPI, so this runs again after a DPI change;
// handles of destroyed controls are skipped. The FALSE redraw flag leaves repainting to the
// caller's layout or redraw.
void ApplyItemFonts(HWND dialog, Look& look) {
  const int dpi = theme::WindowDpi(dialog);
  for (auto& [control, role] : look.itemFonts) {
    if (!::IsWindow(control)) continue;
    if (HFONT font = theme::Font(role, dpi)) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

// The dialog subclass: colours for the controls, theme and DPI changes, drawing.
LRESULT ControlColor(HWND dialog, Look& look, UINT message, HDC dc, HWND control) {
  if (message == WM_CTLCOLORDLG) return reinterpret_cast<LRESULT>(theme::Brush(theme::kWindow));
  // Edits, and list boxes while the look is on, get the control fill and the normal text colour.
  if (message == WM_CTLCOLOREDIT || (message == WM_CTLCOLORLISTBOX && look.enabled)) {
    ::SetBkColor(dc, theme::Color(theme::kControl));
    ::SetTextColor(dc, theme::Color(theme::kText));
    return reinterpret_cast<LRESULT>(theme::Brush(theme::kControl));
  }
  // AreaRole gives the fill behind the control; text on the footer band takes FaceTextColor, text
  // elsewhere the plain colour of its role.
  const int area = AreaRole(dialog, look, control);
  auto found = look.items.find(::GetDlgCtrlID(control));
  int role = found != look.items.end() && found->second.kind == ItemKind::SecondaryText ? theme::kSecondaryText
                                                                                           : theme::kText;
  // A disabled control uses the disabled colour even when it is registered as secondary text.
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

// The palette is refreshed first so that every colour and font fetched afterwards is the new one.
// The layout runs again only when the enabled state flips, because only then do edit borders and
// the layout's look flag change sizes; the final redraw includes the frame and all children.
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

// Fonts are applied before the layout so that Relayout measures texts in the fonts of the new DPI.
void OnDpiChanged(HWND dialog, Look& look) {
  ApplyItemFonts(dialog, look);
  SizeLists(dialog, look);
  Relayout(dialog);
}

// The function-local static registers the message once; the same string yields the same id in
// every window of the session.
UINT PrivateDpiMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"Quillcrest.Look.Dpi");
  return message;
}

// The timer is killed and the dialog forgotten as themed before the property is removed, so
// nothing posts to or finds this Look once it is deleted.
void Destroy(HWND dialog, Look* look) {
  if (look->timer) ::KillTimer(dialog, kProgressTimer);
  ForgetThemed(dialog);
  ::RemovePropW(dialog, kLookProperty);
  delete look;  // zeroes the drawn item texts
}

// Without a Look the message passes straight through. Out of memory inside any handler falls back
// to the default processing at the end.
LRESULT CALLBACK LookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  Look* look = Get(dialog);
  if (look == nullptr) return ::DefSubclassProc(dialog, message, wParam, lParam);
  try {
    switch (message) {
      // Returning 1 tells the system the background is erased; WM_PRINTCLIENT paints the same
      // background into the given DC.
      case WM_ERASEBKGND:
        PaintBackground(dialog, *look, reinterpret_cast<HDC>(wParam));
        return 1;
      case WM_PRINTCLIENT:
        PaintBackground(dialog, *look, reinterpret_cast<HDC>(wParam));
        return 0;
      case WM_SYSCOLORCHANGE:
      case WM_SETTINGCHANGE:
      case WM_THEMECHANGED: {
        // Default processing runs first so the system has its new settings before the look
        // refreshes from them.
        const LRESULT result = ::DefSubclassProc(dialog, message, wParam, lParam);
        OnThemeChange(dialog, *look);
        return result;
      }
      case WM_DRAWITEM: {
        const auto& di = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // DrawStatic returns false for statics it does not draw, which then get the default
        // handling.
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
        // In high contrast buttons are left to the system drawing.
        if (look->enabled && header->code == NM_CUSTOMDRAW && IsClass(header->hwndFrom, L"Button")) {
          return CustomDrawButton(dialog, *look, *reinterpret_cast<NMCUSTOMDRAW*>(lParam));
        }
        break;
      }
      case WM_COMMAND:
        // Edit frames and their focus bar are painted on the dialog's background, so a focus
        // change repaints the dialog.
        if (HIWORD(wParam) == EN_SETFOCUS || HIWORD(wParam) == EN_KILLFOCUS) {
          ::InvalidateRect(dialog, nullptr, TRUE);
        }
        break;
      case WM_TIMER:
        if (wParam == kProgressTimer) {
          // The phase steps 0, 2, …, 98 and wraps: 50 ticks, about 1.65 s per sweep at 33 ms.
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
        // In high contrast list boxes keep the system colours.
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
        // Sent by other threads through BroadcastRefresh.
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

// Fails on a null dialog or one that already has a look. Each failure undoes the steps before it,
// so on false the dialog has no property and no subclass. A width of 0 or less uses
// kDefaultLayoutWidth.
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
  // Child dialogs are not remembered as themed.
  if (!(Style(dialog) & WS_CHILD)) RememberThemed(dialog);
  if (i18n::IsRtl()) {
    ::SetWindowLongPtrW(dialog, GWL_EXSTYLE, ::GetWindowLongPtrW(dialog, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  }
  // A language with its own interface font: every control on the dialog's font takes it, the
  // heading the heading font.
  if (!std::wstring(i18n::UiFontFace()).empty()) {
    // Only controls still using the dialog's own font get the dialog font role; controls with
    // another font keep it.
    HFONT dialogFont = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0)) == dialogFont) {
        look->itemFonts[child] = theme::kDialogFont;
      }
    }
    if (HWND heading = ::GetDlgItem(dialog, kHeaderHeading)) look->itemFonts[heading] = theme::kDialogHeadingFont;
  }
  // Styles and fonts are set before the lists are sized and before Relayout, so that measurement
  // sees the final borders and fonts.
  ApplyToChildren(dialog, *look);
  ApplyItemFonts(dialog, *look);
  AttachLists(dialog, *look);
  SizeLists(dialog, *look);
  UpdateProgressTimer(dialog, *look);
  Relayout(dialog);
  return true;
}

// False when no look is attached.
bool LookEnabled(HWND dialog) {
  const Look* look = Get(dialog);
  return look != nullptr && look->enabled;
}

}  // namespace dlg

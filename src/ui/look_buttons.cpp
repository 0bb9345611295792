// Buttons drawn through NM_CUSTOMDRAW: push buttons (default, normal, subtle and toggled),
// check boxes and radio buttons.
#include <algorithm>
#include <string>

#include "base/unique_handle.h"
#include "ui/look_internal.h"

namespace dlg::detail {

namespace {

constexpr wchar_t kCheckMark = 0xE73E;

bool FocusCuesHidden(HWND dialog) {
  return (::SendMessageW(dialog, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0;
}
bool AccelCuesHidden(HWND dialog) {
  return (::SendMessageW(dialog, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) != 0;
}

// The whole rect is first filled with the area behind the button, so the corners outside the
// rounded face blend in. Pressed comes from either the draw state or BM_GETSTATE, and default from
// either DM_GETDEFID or the style.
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
  // Subtle wins over disabled, disabled over default; the toggled fill applies only to a normal
  // push button that is neither hot nor pressed.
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
  // The focus ring goes around the full rect, outside the inset face.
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

// The box is 16 px at 96 DPI, centred on the first text line and clamped at the top: tmHeight 20
// and box 16 give an offset of 2, tmHeight 14 gives 0.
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
      // For a 16 px box the 8 px dot starts (16 - 8) / 2 = 4 px in on each side.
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
  // The button's font is selected again for the label after the box drawing above.
  Selected refont(dc, fontObject);
  // The label starts 8 px (at 96 DPI) right of the box and wraps as the control's own text does.
  RECT textRect{boxRect.right + theme::Scale(8, dpi), rc.top, rc.right, rc.bottom};
  std::wstring label = WindowText(button);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, theme::Color(disabled ? theme::kDisabledText : theme::kText));
  const UINT prefix = AccelCuesHidden(dialog) ? DT_HIDEPREFIX : 0;
  ::DrawTextW(dc, label.c_str(), -1, &textRect, DT_WORDBREAK | DT_EDITCONTROL | prefix | RtlFlags());
  if (::GetFocus() == button && !FocusCuesHidden(dialog)) {
    // DT_CALCRECT measures the wrapped label so that the focus rectangle covers both the box and
    // the text, 2 px larger on every side.
    RECT measured = textRect;
    ::DrawTextW(dc, label.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | prefix);
    RECT focus{boxRect.left, std::min(boxRect.top, measured.top), measured.right, std::max(boxRect.bottom, measured.bottom)};
    ::InflateRect(&focus, theme::Scale(2, dpi), theme::Scale(2, dpi));
    ::SetTextColor(dc, theme::Color(theme::kText));
    ::DrawFocusRect(dc, &focus);
  }
}

}  // namespace

// Only the prepaint stage is drawn; push, check and radio buttons skip the system drawing
// entirely, and any other button type is drawn by the system. A button counts as subtle only when
// it is registered as a SubtleButton item.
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

}  // namespace dlg::detail

// Laying a themed dialog out: the layout host over the real controls, sizing the dialog and
// placing it on its monitor, centring over the owner, and the measurement the look tests use.
#include <algorithm>
#include <string>

#include "ui/look_internal.h"

namespace dlg {

using namespace detail;

namespace {

// The Rect fields are taken in left, top, right, bottom order.
Rect FromRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// Falls back in three steps: the monitor's work area, then the primary work area, then the full
// primary screen at the origin.
Rect WorkAreaOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor != nullptr && ::GetMonitorInfoW(monitor, &info)) return FromRect(info.rcWork);
  RECT work{};
  if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return FromRect(work);
  return Rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

// The layout host over the real controls.
class WindowHost : public LayoutHost {
 public:
  // Holds a reference to the record, so a host must not outlive the Look it was built over.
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
    // A symbol is reserved only when the item has one, its kind's enum value lies from 5 to 8, and
    // a symbol font exists; ids without an item get a default shape.
    shape.symbol = item.symbol != 0 && kind >= 5 && kind <= 8 && theme::HasSymbolFace();
    shape.warningCard = item.kind == ItemKind::WarningCard;
    shape.wordsOnly = item.kind == ItemKind::Passphrase;
    return shape;
  }

  // An explicit text wins; otherwise a stored item text, when present, is measured instead of the
  // window text. The local copy is wiped before returning because it may hold the passphrase.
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

  // Negative widths or heights from the layout are clamped to zero before the control is moved.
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
    // For a check or radio button, 24 px at 96 DPI are taken from the wrap width and added back to
    // the result; width 200 wraps in 176, and a measured 150 reports 174. The floor of 1 keeps the
    // width positive.
    RECT r{0, 0, std::max(width - box, 1), 0};
    // An empty text is measured as one space, so it still reports a line height.
    const wchar_t* shown = text.empty() ? L" " : text.c_str();
    UINT flags = DT_CALCRECT;
    if (flow == TextFlow::OneLine) {
      // Buttons keep prefix handling so an ampersand marking a mnemonic does not count toward the
      // width; other controls measure '&' literally.
      flags |= DT_SINGLELINE | (isButton ? 0 : DT_NOPREFIX);
    } else {
      // Wrapped flow adds DT_EDITCONTROL to measure the way a multiline edit control breaks text;
      // WordsOnly wraps at word breaks without it.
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

}  // namespace

void Relayout(HWND dialog) {
  Look* look = Get(dialog);
  // Re-entry is refused, for example when the SetWindowPos below sends messages that would lay the
  // dialog out again, and a dialog without a layout callback is left untouched.
  if (look == nullptr || look->inRelayout || !look->layout) return;
  look->inRelayout = true;
  // The guard clears inRelayout on every exit, including the early return for a child dialog and
  // any exception.
  struct Reset {
    Look* look;
    ~Reset() { look->inRelayout = false; }
  } reset{look};

  const int dpi = theme::WindowDpi(dialog);
  LayoutMetrics metrics;
  RECT units{0, 0, 4, 8};
  // MapDialogRect on {0,0,4,8} gives the horizontal and vertical base units in pixels, each
  // floored at 1; if it fails, the LayoutMetrics defaults stay.
  if (::MapDialogRect(dialog, &units)) {
    metrics.baseX = std::max<int>(1, units.right);
    metrics.baseY = std::max<int>(1, units.bottom);
  }
  metrics.dpi = dpi;
  metrics.lookEnabled = look->enabled;

  const bool visible = ::IsWindowVisible(dialog) != FALSE;
  // A dialog not yet shown has no settled position, so the work area under the cursor is used
  // instead of its own monitor's.
  const Rect work = visible ? WorkAreaOf(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST)) : CursorWorkArea();
  const DWORD style = static_cast<DWORD>(Style(dialog));
  const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE));
  // Adjusting an empty rectangle yields the non-client frame's total size at this DPI, which is
  // added to the client sizes below.
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
  const int frameWidth = frame.right - frame.left;
  const int frameHeight = frame.bottom - frame.top;

  SizingLimits limits;
  // The layout width is in dialog units, and 4 horizontal units are baseX pixels; 260 units with
  // baseX 8 gives 520 px.
  limits.layoutWidth = ::MulDiv(look->layoutWidth, metrics.baseX, 4);
  // The client may use 90% of the work width less the frame, but never less than half the layout
  // width; a 1000-px work area with a 16-px frame gives 884.
  limits.maxClientWidth = std::max<int>(limits.layoutWidth / 2, static_cast<int>(work.Width() * 9 / 10) - frameWidth);
  // The height limit is 95% of the work height less the frame, with no floor.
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
  // Kept for AreaRole and background painting, which read them after the layout.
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
  // The current horizontal centre is kept; the top is kept only for a visible keepTop dialog,
  // otherwise the dialog is centred vertically in the work area, and KeepInside then pulls it into
  // the work area.
  placed.left = (now.left + now.right) / 2 - width / 2;
  placed.top = look->keepTop && visible ? now.top : work.top + (work.Height() - height) / 2;
  placed.right = placed.left + width;
  placed.bottom = placed.top + height;
  placed = KeepInside(placed, work);
  ::SetWindowPos(dialog, nullptr, placed.left, placed.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

Rect CursorWorkArea() {
  POINT cursor{};
  // When the cursor position cannot be read, the primary monitor is used.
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
  // A missing or minimised owner gives no useful rectangle, so the cursor's work area becomes the
  // anchor; the window keeps its size.
  if (ownerWindow && !::IsIconic(owner)) {
    RECT ownerRect{};
    ::GetWindowRect(owner, &ownerRect);
    anchor = FromRect(ownerRect);
  } else {
    anchor = CursorWorkArea();
  }
  // Clamping still uses the owner's monitor when the owner exists, even if it is minimised.
  const Rect work = ownerWindow ? WorkAreaOf(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)) : CursorWorkArea();
  const Rect placed = KeepInside(CentreOver(width, height, anchor), work);
  ::SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool MeasureItemForTesting(HWND dialog, HWND control, RECT& placed, SIZE& needed) {
  Look* look = Get(dialog);
  if (look == nullptr || control == nullptr) return false;
  const int id = ::GetDlgCtrlID(control);
  WindowHost host(dialog, *look);
  placed = ChildRect(dialog, control);
  int width = placed.right - placed.left;
  const ItemShape shape = host.Shape(id);
  // The symbol and warning-card margins are removed from the placed width before measuring and
  // added back to the result.
  if (shape.symbol) width -= Px(control, 20);
  if (shape.warningCard) width -= Px(control, 16);
  TextFlow flow = shape.wordsOnly ? TextFlow::WordsOnly : TextFlow::Wrapped;
  if (IsClass(control, L"Button") && TypeOf(control) == ButtonType::Push) flow = TextFlow::OneLine;
  // Edits, combo boxes and icon or progress items have no measured text, so the function reports
  // false for them.
  if (IsClass(control, L"Edit") || IsClass(control, L"ComboBox")) return false;
  auto found = look->items.find(id);
  if (found != look->items.end()) {
    const ItemKind kind = found->second.kind;
    if (kind == ItemKind::KindIcon || kind == ItemKind::AppIcon || kind == ItemKind::Progress) return false;
  }
  const Extent extent = host.Measure(id, nullptr, std::max(width, 1), flow);
  needed.cx = extent.width + (shape.symbol ? Px(control, 20) : 0) + (shape.warningCard ? Px(control, 16) : 0);
  // A warning card also adds 12 px at 96 DPI to the height.
  needed.cy = extent.height + (shape.warningCard ? Px(control, 12) : 0);
  // A push button's label stands inside its face, which is inset 3 px on each side.
  if (flow == TextFlow::OneLine) needed.cx += Px(control, 6);
  return true;
}

}  // namespace dlg

/*
 * Gives the main window's menus a dark look by making every item owner-drawn while the theme mode
 * is Dark, and removes the owner-drawn flag again in other modes. ApplyMenuLook walks a menu tree,
 * keeps one ItemRecord per item in a shared map keyed by menu, and stores each record's address as
 * the item's data. The measure, draw and menu-character handlers accept an item only when that
 * address is found in the map, so releasing a menu's records leaves its items to the default
 * handling. CurrentMenuMetrics takes a snapshot of mode, DPI and menu font, which
 * MenuMetricsChanged compares with the snapshot from the last menu-bar application.
 * PaintMenuBarLine paints the strip below the bar, and the bar's uncovered parts, in the window
 * colour.
 */
#include "mainwnd/menu_draw.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "mainwnd/state.h"
#include "ui/theme.h"

namespace mainwnd {

namespace {

constexpr wchar_t kCheckGlyph = 0xE73E;
constexpr wchar_t kSubmenuGlyph = 0xE76C;
constexpr wchar_t kSubmenuGlyphRtl = 0xE76B;

// What drawing an owner-drawn item needs: the system hands back only this record.
struct ItemRecord {
  HMENU menu = nullptr;
  // The whole item string, label and shortcut not yet split; left empty for separators.
  std::wstring text;
  bool separator = false;
  // Menu-bar items use the window background, centred text and a narrower highlight inset than
  // popup items.
  bool bar = false;
  bool submenu = false;
  bool radio = false;
};

// records owns every ItemRecord whose address is stored in a menu item; applied is reset to a
// default-constructed value by ReleaseAllMenuLooks.
struct LookState {
  std::map<HMENU, std::vector<std::unique_ptr<ItemRecord>>> records;
  MenuMetrics applied;
};

// A function-local static, built on first use and shared by every function here.
LookState& L() {
  static LookState state;
  return state;
}

// Item data comes back through window messages, which other programs can send too: only a
// record of ours is used.
const ItemRecord* RecordOf(ULONG_PTR data) {
  // Zero is the data given to items whose owner-drawn flag was removed. The search is linear over
  // all records of all menus.
  if (data == 0) return nullptr;
  for (const auto& [menu, items] : L().records) {
    for (const auto& item : items) {
      if (reinterpret_cast<ULONG_PTR>(item.get()) == data) return item.get();
    }
  }
  return nullptr;
}

// Makes two calls. The first returns the length without terminator in cch. The second gets a
// buffer one longer, with cch raised to match, and the resize then drops the terminator. For a
// string of 5 characters, the buffer holds 6 and the result holds 5. Items without text, or whose
// info cannot be read, give an empty string.
std::wstring ItemString(HMENU menu, UINT position) {
  MENUITEMINFOW info{sizeof info};
  info.fMask = MIIM_STRING;
  if (!::GetMenuItemInfoW(menu, position, TRUE, &info) || info.cch == 0) return {};
  std::wstring text(info.cch + 1, L'\0');
  info.dwTypeData = text.data();
  info.cch += 1;
  if (!::GetMenuItemInfoW(menu, position, TRUE, &info)) return {};
  text.resize(info.cch);
  return text;
}

// In high contrast a null brush leaves the system background. The bar gets the window brush in
// both other modes, and popups get the menu brush only in Dark.
void SetBackground(HMENU menu, bool menuBar, theme::Mode mode) {
  MENUINFO info{sizeof info};
  info.fMask = MIM_BACKGROUND;
  if (mode == theme::Mode::HighContrast) {
    info.hbrBack = nullptr;
  } else if (menuBar) {
    info.hbrBack = theme::Brush(theme::kWindow);
  } else {
    info.hbrBack = mode == theme::Mode::Dark ? theme::Brush(theme::kMenu) : nullptr;
  }
  ::SetMenuInfo(menu, &info);
}

// Works depth-first, so the records of every submenu are dropped along with those of the menu
// itself.
void Forget(HMENU menu) {
  for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
    if (HMENU sub = ::GetSubMenu(menu, i)) Forget(sub);
  }
  L().records.erase(menu);
}

// Every item is measured and drawn at the main window's DPI, whichever window sent the message.
int Dpi() { return WindowDpi(State().main); }

// Selects a GDI object into a device context for one scope.
class Selected {
 public:
  // A null object is not selected, and then nothing is restored in the destructor.
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(object != nullptr ? ::SelectObject(dc, object) : nullptr) {}
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;
  ~Selected() {
    if (old_ != nullptr) ::SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// DT_CALCRECT only measures. Callers pass DT_NOPREFIX for shortcuts so that an ampersand counts as
// a character rather than a mnemonic marker.
int TextWidth(HDC dc, const std::wstring& text, UINT flags) {
  RECT r{0, 0, 0, 0};
  if (text.empty()) return 0;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | flags);
  return r.right - r.left;
}

void FillRole(HDC dc, const RECT& r, int role) { ::FillRect(dc, &r, theme::Brush(role)); }

// Brush and pen share one colour, so the rounded rectangle has no visible outline; corner is the
// diameter of the rounding.
void DrawHighlight(HDC dc, const RECT& r, int corner) {
  const COLORREF color = theme::Color(theme::kMenuHot);
  base::UniqueGdi brush(::CreateSolidBrush(color));
  base::UniqueGdi pen(::CreatePen(PS_SOLID, 1, color));
  Selected b(dc, brush.get());
  Selected p(dc, pen.get());
  ::RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
}

void DrawGlyph(HDC dc, wchar_t glyph, const RECT& r, COLORREF color, int dpi) {
  Selected font(dc, theme::Font(theme::kSymbolSmallFont, dpi));
  ::SetTextColor(dc, color);
  RECT box = r;
  ::DrawTextW(dc, &glyph, 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void StrokeCheck(HDC dc, const RECT& r, COLORREF color, int dpi) {
  // The pen is kept at least one pixel wide at any DPI.
  base::UniqueGdi pen(::CreatePen(PS_SOLID, std::max(1, theme::Scale(1, dpi)), color));
  Selected p(dc, pen.get());
  // When Scale gives s = 4, the stroke runs from (cx-4, cy) down to (cx-1, cy+2) and up to (cx+5,
  // cy-3).
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, s = theme::Scale(4, dpi);
  ::MoveToEx(dc, cx - s, cy, nullptr);
  ::LineTo(dc, cx - s / 3, cy + s * 2 / 3);
  ::LineTo(dc, cx + s + 1, cy - s * 2 / 3 - 1);
}

void StrokeChevron(HDC dc, const RECT& r, COLORREF color, int dpi, bool rtl) {
  base::UniqueGdi pen(::CreatePen(PS_SOLID, std::max(1, theme::Scale(1, dpi)), color));
  Selected p(dc, pen.get());
  // When Scale gives s = 3, the points are (cx-1, cy-3), (cx+1, cy) and (cx-1, cy+4), pointing
  // right; right-to-left swaps tip and back so the chevron points left.
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, s = theme::Scale(3, dpi);
  const int tip = rtl ? cx - s / 2 : cx + s / 2, back = rtl ? cx + s / 2 : cx - s / 2;
  const POINT chevron[] = {{back, cy - s}, {tip, cy}, {back, cy + s + 1}};
  ::Polyline(dc, chevron, 3);
}

void DrawSeparator(HDC dc, const RECT& rc, int dpi) {
  // Integer division: 96 and 144 DPI give a 1-pixel line, 192 gives 2. The line is centred
  // vertically and inset by a scaled 8 on both sides.
  const int thickness = std::max(1, dpi / 96);
  const int top = (rc.top + rc.bottom - thickness) / 2;
  const RECT line{rc.left + theme::Scale(8, dpi), top, rc.right - theme::Scale(8, dpi), top + thickness};
  FillRole(dc, line, theme::kSeparator);
}

void DrawCheck(HDC dc, const ItemRecord& item, const RECT& column, COLORREF color, int dpi) {
  if (item.radio) {
    // A radio mark is a filled circle of scaled diameter 6, centred in the check column.
    const int d = theme::Scale(6, dpi);
    const int x = (column.left + column.right - d) / 2, y = (column.top + column.bottom - d) / 2;
    base::UniqueGdi brush(::CreateSolidBrush(color));
    base::UniqueGdi pen(::CreatePen(PS_SOLID, 1, color));
    Selected b(dc, brush.get());
    Selected p(dc, pen.get());
    ::Ellipse(dc, x, y, x + d, y + d);
  } else if (theme::HasSymbolFace()) {
    DrawGlyph(dc, kCheckGlyph, column, color, dpi);
  } else {
    StrokeCheck(dc, column, color, dpi);
  }
}

// The label and shortcut share one rectangle between the check and arrow columns: the label is
// left-aligned, the shortcut right-aligned in a secondary colour. The check mark is drawn only for
// ODS_CHECKED, and the arrow only for submenus.
void DrawPopupItem(HDC dc, const ItemRecord& item, const RECT& rc, UINT state, COLORREF textColor, int dpi) {
  const bool disabled = (state & (ODS_GRAYED | ODS_DISABLED)) != 0;
  const bool rtl = i18n::IsRtl();
  // While the system hides keyboard cues, mnemonic underlines stay hidden as well.
  const UINT prefix = (state & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;
  const UINT direction = rtl ? DT_RTLREADING : 0;
  const MenuText text = SplitMenuText(item.text);
  const int check = theme::Scale(kMenuCheckColumn, dpi), arrow = theme::Scale(kMenuArrowColumn, dpi);
  RECT textRect{rc.left + check, rc.top, rc.right - arrow, rc.bottom};
  ::SetTextColor(dc, textColor);
  ::DrawTextW(dc, text.label.c_str(), static_cast<int>(text.label.size()), &textRect,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | prefix | direction);
  if (text.hasShortcut) {
    ::SetTextColor(dc, theme::Color(disabled ? theme::kDisabledText : theme::kMenuSecondary));
    ::DrawTextW(dc, text.shortcut.c_str(), static_cast<int>(text.shortcut.size()), &textRect,
                DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | direction);
  }
  if (state & ODS_CHECKED) DrawCheck(dc, item, RECT{rc.left, rc.top, rc.left + check, rc.bottom}, textColor, dpi);
  if (item.submenu) {
    const RECT column{rc.right - arrow, rc.top, rc.right, rc.bottom};
    const COLORREF color = theme::Color(disabled ? theme::kDisabledText : theme::kSecondaryText);
    if (theme::HasSymbolFace()) {
      DrawGlyph(dc, rtl ? kSubmenuGlyphRtl : kSubmenuGlyph, column, color, dpi);
    } else {
      StrokeChevron(dc, column, color, dpi, rtl);
    }
  }
}

}  // namespace

void ApplyMenuLook(HMENU menu, bool menuBar) {
  if (menu == nullptr) return;
  const theme::Mode mode = theme::CurrentMode();
  // Only Dark mode owner-draws. The other modes strip the flag from items that still carry it.
  const bool ownerDrawn = mode == theme::Mode::Dark;
  SetBackground(menu, menuBar, mode);
  std::vector<std::unique_ptr<ItemRecord>> fresh;
  for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
    const UINT position = static_cast<UINT>(i);
    MENUITEMINFOW info{sizeof info};
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
    // An item whose info cannot be read keeps its current type and data and gets no record.
    if (!::GetMenuItemInfoW(menu, position, TRUE, &info)) continue;
    // Submenus are handled first and always as popups, so each menu in the tree gets its own map
    // entry.
    if (info.hSubMenu != nullptr) ApplyMenuLook(info.hSubMenu, false);
    MENUITEMINFOW change{sizeof change};
    change.fMask = MIIM_FTYPE | MIIM_DATA;
    if (ownerDrawn) {
      auto record = std::make_unique<ItemRecord>();
      record->menu = menu;
      record->separator = (info.fType & MFT_SEPARATOR) != 0;
      record->bar = menuBar;
      record->submenu = info.hSubMenu != nullptr;
      record->radio = (info.fType & MFT_RADIOCHECK) != 0;
      if (!record->separator) record->text = ItemString(menu, position);
      change.fType = info.fType | MFT_OWNERDRAW;
      change.dwItemData = reinterpret_cast<ULONG_PTR>(record.get());
      fresh.push_back(std::move(record));
    } else {
      // An item that was never owner-drawn is left untouched.
      if (!(info.fType & MFT_OWNERDRAW)) continue;
      change.fType = info.fType & ~static_cast<UINT>(MFT_OWNERDRAW);
      change.dwItemData = 0;
    }
    ::SetMenuItemInfoW(menu, position, TRUE, &change);
  }
  // The old records go only now: until this point the items still pointed at them.
  if (fresh.empty()) {
    // In any mode but Dark, or for a menu without items, the menu keeps no records.
    L().records.erase(menu);
  } else {
    L().records[menu] = std::move(fresh);
  }
  // Only a menu-bar application stores metrics, so restyling a lone popup does not affect
  // MenuMetricsChanged.
  if (menuBar) L().applied = CurrentMenuMetrics(State().main);
}

void ReleaseMenuLook(HMENU menu) {
  if (menu != nullptr) Forget(menu);
}

void ReleaseAllMenuLooks() {
  L().records.clear();
  L().applied = MenuMetrics{};
}

// When no menu font handle is returned, the LOGFONT stays zeroed: height 0, weight 0 and an empty
// face.
MenuMetrics CurrentMenuMetrics(HWND window) {
  MenuMetrics metrics;
  metrics.mode = static_cast<int>(theme::CurrentMode());
  metrics.dpi = WindowDpi(window);
  LOGFONTW font{};
  if (HFONT handle = theme::Font(theme::kMenuFont, metrics.dpi)) ::GetObjectW(handle, sizeof font, &font);
  metrics.fontHeight = font.lfHeight;
  metrics.fontWeight = font.lfWeight;
  metrics.fontFace = font.lfFaceName;
  return metrics;
}

bool MenuMetricsChanged(HWND window) { return CurrentMenuMetrics(window) != L().applied; }

// Returns false for other control types and for item data that is not one of our records, so the
// caller can fall back to default handling.
bool OnMeasureMenuItem(HWND window, MEASUREITEMSTRUCT* measure) {
  if (measure == nullptr || measure->CtlType != ODT_MENU) return false;
  const ItemRecord* item = RecordOf(measure->itemData);
  if (item == nullptr) return false;
  const int dpi = Dpi();
  const MenuItemKind kind =
      item->separator ? MenuItemKind::Separator : item->bar ? MenuItemKind::BarItem : MenuItemKind::PopupItem;
  int textWidth = 0, shortcutWidth = 0;
  const MenuText text = SplitMenuText(item->text);
  if (kind != MenuItemKind::Separator) {
    // If no DC is obtained, both widths stay 0 and the item is sized from the other inputs alone.
    HDC dc = ::GetDC(window);
    if (dc != nullptr) {
      {
        Selected font(dc, theme::Font(theme::kMenuFont, dpi));
        textWidth = TextWidth(dc, text.label, 0);
        shortcutWidth = TextWidth(dc, text.shortcut, DT_NOPREFIX);
      }
      ::ReleaseDC(window, dc);
    }
  }
  const MenuItemSize size = MeasureMenuItem(kind, textWidth, text.hasShortcut, shortcutWidth, dpi,
                                            ::GetSystemMetricsForDpi(SM_CYMENU, static_cast<UINT>(dpi)));
  measure->itemWidth = static_cast<UINT>(size.width);
  measure->itemHeight = static_cast<UINT>(size.height);
  return true;
}

bool OnDrawMenuItem(const DRAWITEMSTRUCT* draw) {
  if (draw == nullptr || draw->CtlType != ODT_MENU) return false;
  const ItemRecord* item = RecordOf(draw->itemData);
  if (item == nullptr) return false;
  HDC dc = draw->hDC;
  const RECT& rc = draw->rcItem;
  const int dpi = Dpi();
  const UINT state = draw->itemState;
  const bool disabled = (state & (ODS_GRAYED | ODS_DISABLED)) != 0;
  // Disabled popup items are never highlighted, but a disabled bar item still is when selected or
  // hot.
  const bool highlighted = (state & (ODS_SELECTED | ODS_HOTLIGHT)) != 0 && (!disabled || item->bar);
  // SaveDC and RestoreDC undo the text colour and background mode changed below; the Selected font
  // is restored before RestoreDC runs.
  const int saved = ::SaveDC(dc);
  FillRole(dc, rc, item->bar ? theme::kWindow : theme::kMenu);
  if (item->separator) {
    DrawSeparator(dc, rc, dpi);
  } else {
    if (highlighted) {
      // Bar items use an inset of 1 and popups an inset of 4, both scaled, with a scaled 2 at top
      // and bottom and a rounding of 8.
      const int inset = theme::Scale(item->bar ? 1 : 4, dpi), vertical = theme::Scale(2, dpi);
      DrawHighlight(dc, RECT{rc.left + inset, rc.top + vertical, rc.right - inset, rc.bottom - vertical},
                    theme::Scale(8, dpi));
    }
    // Disabled takes precedence; an inactive-window bar item uses the secondary colour; everything
    // else uses normal text.
    const int textRole = disabled                                 ? theme::kDisabledText
                         : item->bar && (state & ODS_INACTIVE) != 0 ? theme::kSecondaryText
                                                                    : theme::kText;
    ::SetBkMode(dc, TRANSPARENT);
    Selected font(dc, theme::Font(theme::kMenuFont, dpi));
    if (item->bar) {
      ::SetTextColor(dc, theme::Color(textRole));
      RECT textRect = rc;
      const UINT prefix = (state & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;
      ::DrawTextW(dc, item->text.c_str(), static_cast<int>(item->text.size()), &textRect,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | prefix | (i18n::IsRtl() ? DT_RTLREADING : 0));
    } else {
      DrawPopupItem(dc, *item, rc, state, theme::Color(textRole), dpi);
    }
  }
  ::RestoreDC(dc, saved);
  // The system draws nothing more over the item (no arrow of its own for a submenu).
  ::ExcludeClipRect(dc, rc.left, rc.top, rc.right, rc.bottom);
  return true;
}

// Handles only menus that have records. Separators and disabled items add empty strings, so
// positions in texts keep matching item positions.
bool OnMenuChar(wchar_t typed, HMENU menu, LRESULT& result) {
  if (menu == nullptr || L().records.find(menu) == L().records.end()) return false;
  std::vector<std::wstring> texts;
  for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
    MENUITEMINFOW info{sizeof info};
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    const bool usable = ::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) &&
                        !(info.fType & MFT_SEPARATOR) && !(info.fState & MFS_DISABLED);
    texts.push_back(usable ? ItemString(menu, static_cast<UINT>(i)) : std::wstring());
  }
  const int index = ItemForMnemonic(texts, typed, [](wchar_t c) {
    // CharUpperW given a value whose high word is zero treats it as a single character and returns
    // the upper-case character in the low word.
    return static_cast<wchar_t>(reinterpret_cast<ULONG_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c)))));
  });
  if (index < 0) return false;
  // MNC_EXECUTE in the high word tells the system to choose the item at the index in the low word.
  result = MAKELRESULT(index, MNC_EXECUTE);
  return true;
}

void PaintMenuBarLine(HWND window) {
  HMENU menu = ::GetMenu(window);
  // Light and high-contrast modes leave the bar to the system.
  if (theme::CurrentMode() != theme::Mode::Dark || menu == nullptr) return;
  MENUBARINFO bar{sizeof bar};
  if (!::GetMenuBarInfo(window, OBJID_MENU, 0, &bar)) return;
  RECT frame{};
  ::GetWindowRect(window, &frame);
  const bool mirrored = (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  // Screen coordinates to those of the window's device context (mirrored in right-to-left).
  auto toWindow = [&](const RECT& r) {
    // In a mirrored window, x is measured from the frame's right edge. For example, with the frame
    // at right 800 and the bar at right 790, left becomes 10.
    const LONG left = mirrored ? frame.right - r.right : r.left - frame.left;
    return RECT{left, r.top - frame.top, left + (r.right - r.left), r.bottom - frame.top};
  };
  RECT line = toWindow(bar.rcBar);
  // A one-pixel line just below the bar.
  line.top = line.bottom;
  line.bottom = line.top + 1;
  // Where no item stands the bar shows its background brush; a system that paints the bar in
  // its own colour instead gets it painted over as well.
  base::UniqueGdi empty(::CreateRectRgnIndirect(&bar.rcBar));
  // The loop stops once the region cannot be created, and nothing is then painted except the line.
  for (int i = 0, n = ::GetMenuItemCount(menu); i < n && empty; ++i) {
    RECT item{};
    if (!::GetMenuItemRect(window, menu, static_cast<UINT>(i), &item)) continue;
    base::UniqueGdi itemRegion(::CreateRectRgnIndirect(&item));
    if (itemRegion) {
      ::CombineRgn(static_cast<HRGN>(empty.get()), static_cast<HRGN>(empty.get()), static_cast<HRGN>(itemRegion.get()),
                   RGN_DIFF);
    }
  }
  HDC dc = ::GetWindowDC(window);
  if (dc == nullptr) return;
  FillRole(dc, line, theme::kWindow);
  if (empty) {
    // The first call returns the size needed. The second result is read only if the header fits
    // and the full size was copied.
    const DWORD size = ::GetRegionData(static_cast<HRGN>(empty.get()), 0, nullptr);
    std::vector<unsigned char> data(size);
    if (size >= sizeof(RGNDATAHEADER) &&
        ::GetRegionData(static_cast<HRGN>(empty.get()), size, reinterpret_cast<RGNDATA*>(data.data())) == size) {
      const auto* region = reinterpret_cast<const RGNDATA*>(data.data());
      const auto* rects = reinterpret_cast<const RECT*>(region->Buffer);
      // Region rectangles are in screen coordinates and go through the same conversion as the bar.
      for (DWORD i = 0; i < region->rdh.nCount; ++i) FillRole(dc, toWindow(rects[i]), theme::kWindow);
    }
  }
  ::ReleaseDC(window, dc);
}

}  // namespace mainwnd

/*
 * Computes the sizes of owner-drawn items, splits item text at its first tab and finds the item a
 * typed character chooses, all without window calls.
 */
#include "mainwnd/menu_layout.h"

#include <algorithm>

#include "input/menu_tracker.h"
#include "ui/theme_core.h"

namespace mainwnd {

MenuItemSize MeasureMenuItem(MenuItemKind kind, int textWidth, bool hasShortcut, int shortcutWidth, int dpi,
                             int menuBarHeight) {
  using theme::Scale;
  switch (kind) {
    case MenuItemKind::Separator:
      return {Scale(8, dpi), Scale(9, dpi)};
    case MenuItemKind::BarItem:
      // One pixel less than the bar, so that the line under it stays the bar's own.
      return {std::max(0, textWidth), std::max(1, menuBarHeight - 1)};
    case MenuItemKind::PopupItem:
      break;
  }
  // At 96 DPI, where the paddings are as declared, a 100-wide label with a 40-wide shortcut gives
  // 28 + 100 + 28 + 24 + 40 = 220 wide and 30 high. Negative text widths count as 0.
  int width = Scale(kMenuCheckColumn, dpi) + std::max(0, textWidth) + Scale(kMenuArrowColumn, dpi);
  if (hasShortcut) width += Scale(kMenuShortcutGap, dpi) + std::max(0, shortcutWidth);
  return {width, Scale(30, dpi)};
}

MenuText SplitMenuText(std::wstring_view text) {
  MenuText out;
  // Only the first tab splits. "Open\tCtrl+O" gives the label "Open" and the shortcut "Ctrl+O".
  // Without a tab, find returns npos and substr keeps the whole text as the label.
  const std::size_t tab = text.find(L'\t');
  out.label = std::wstring(text.substr(0, tab));
  if (tab != std::wstring_view::npos) {
    out.shortcut = std::wstring(text.substr(tab + 1));
    out.hasShortcut = true;
  }
  return out;
}

int ItemForMnemonic(const std::vector<std::wstring>& texts, wchar_t typed,
                    const std::function<wchar_t(wchar_t)>& upper) {
  // The first matching item wins. A typed 0, or an item whose label gives mnemonic 0, never
  // matches.
  if (typed == 0) return -1;
  const wchar_t wanted = upper(typed);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const wchar_t mnemonic = input::MnemonicOf(SplitMenuText(texts[i]).label);
    if (mnemonic != 0 && upper(mnemonic) == wanted) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace mainwnd

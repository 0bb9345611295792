// The numbers of the menus the program draws itself in the dark theme: the size of an item
// from the width of its texts, the split of an item text into label and shortcut, and which
// item a typed character chooses. Pure: no windows.h, so it is tested natively.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mainwnd {

enum class MenuItemKind { Separator, BarItem, PopupItem };

struct MenuItemSize {
  int width = 0;
  int height = 0;
};

// What an item measures at `dpi`. `textWidth` and `shortcutWidth` are the widths of the
// label and of the shortcut text in the menu font (0 and false when there is none);
// `menuBarHeight` is SM_CYMENU at that DPI.
MenuItemSize MeasureMenuItem(MenuItemKind kind, int textWidth, bool hasShortcut, int shortcutWidth, int dpi,
                             int menuBarHeight);

// Paddings of a popup item at 96 DPI: the check column before the label, the submenu column
// after it, the gap before the shortcut text.
inline constexpr int kMenuCheckColumn = 28;
inline constexpr int kMenuArrowColumn = 28;
inline constexpr int kMenuShortcutGap = 24;

// An item text is its label, then optionally a tab and the shortcut text.
struct MenuText {
  std::wstring label;
  std::wstring shortcut;
  bool hasShortcut = false;
};
MenuText SplitMenuText(std::wstring_view text);

// The position of the item whose mnemonic (the character after a single '&' of the label)
// equals `typed`, both upper-cased with `upper`; -1 when none has it. Items without text
// (separators) are given as empty strings.
int ItemForMnemonic(const std::vector<std::wstring>& texts, wchar_t typed,
                    const std::function<wchar_t(wchar_t)>& upper);

// What the owner-drawn menus were last set up for: a difference means the menu bar must be
// built again.
struct MenuMetrics {
  int mode = -1;
  int dpi = 0;
  int fontHeight = 0;
  int fontWeight = 0;
  std::wstring fontFace;
  bool operator==(const MenuMetrics& o) const {
    return mode == o.mode && dpi == o.dpi && fontHeight == o.fontHeight && fontWeight == o.fontWeight &&
           fontFace == o.fontFace;
  }
  bool operator!=(const MenuMetrics& o) const { return !(*this == o); }
};

}  // namespace mainwnd

/*
 * Loads the main menu resource, removes any popup holding the Donate command, and replaces item
 * texts that look like catalog keys with their translations, recursing into submenus. SetupPopup
 * runs on a popup before it shows. It reads the shared window state and the focused edit control
 * to enable, gray and check items, and it relabels the password item.
 */
#include "mainwnd/menus.h"

#include <string>
#include <vector>

#include "crypto/generator.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "mainwnd/autolock.h"
#include "mainwnd/editor.h"
#include "mainwnd/help_windows.h"
#include "mainwnd/state.h"
#include "mainwnd/view_menus.h"

namespace mainwnd {

namespace {

// Catalog keys are lower-case ASCII words joined by dots.
bool LooksLikeKey(const std::wstring& text) {
  // A key needs at least one dot and may contain only lower-case ASCII letters, digits, dots and
  // underscores. "nabidka.zabezpeceni.nastavit_heslo" passes, while "Save as" fails.
  if (text.empty() || text.find(L'.') == std::wstring::npos) return false;
  for (wchar_t c : text) {
    const bool ok = (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'.' || c == L'_';
    if (!ok) return false;
  }
  return true;
}

std::wstring ItemText(HMENU menu, UINT position) {
  MENUITEMINFOW info{sizeof info};
  info.fMask = MIIM_STRING;
  // The first call has no buffer and only reports the length in cch, without the terminator. The
  // second call fills a buffer one longer, after which cch holds the characters copied, and the
  // string is cut to that length.
  if (!::GetMenuItemInfoW(menu, position, TRUE, &info)) return {};
  std::wstring text(info.cch + 1, L'\0');
  info.dwTypeData = text.data();
  info.cch += 1;
  if (!::GetMenuItemInfoW(menu, position, TRUE, &info)) return {};
  text.resize(info.cch);
  return text;
}

void SetItemText(HMENU menu, UINT position, const std::wstring& text) {
  MENUITEMINFOW info{sizeof info};
  info.fMask = MIIM_STRING;
  info.dwTypeData = const_cast<wchar_t*>(text.c_str());
  ::SetMenuItemInfoW(menu, position, TRUE, &info);
}

bool SelectionEmpty(HWND edit) {
  DWORD start = 0;
  DWORD end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return start == end;
}

void Enable(HMENU popup, UINT id, bool enabled) {
  ::EnableMenuItem(popup, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

void TranslateMenu(HMENU menu) {
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT position = static_cast<UINT>(i);
    MENUITEMINFOW info{sizeof info};
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_ID;
    if (!::GetMenuItemInfoW(menu, position, TRUE, &info)) continue;
    if (info.fType & MFT_SEPARATOR) continue;
    const std::wstring text = ItemText(menu, position);
    const std::size_t tab = text.find(L'\t');
    const std::wstring key = text.substr(0, tab);
    // Only the part before the tab is tested and translated, and the tab and shortcut text are
    // appended back unchanged. Without a password, the change-password item is given the
    // set-password key instead.
    if (LooksLikeKey(key)) {
      std::string ascii(key.begin(), key.end());
      if (info.wID == IDM_CHANGE_PASSWORD && !State().hasPassword) ascii = "nabidka.zabezpeceni.nastavit_heslo";
      if (info.hSubMenu != nullptr) RecordPopup(info.hSubMenu, ascii);
      std::wstring translated = i18n::Tr(ascii, {{"domena", DonationDomain()}});
      if (tab != std::wstring::npos) translated += text.substr(tab);
      SetItemText(menu, position, translated);
    }
    // Submenus are translated whether or not their own item text was a key.
    if (info.hSubMenu != nullptr) TranslateMenu(info.hSubMenu);
  }
}

HMENU LoadMainMenu() {
  HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAIN_MENU));
  if (menu == nullptr) return nullptr;
  // The popup records are cleared before TranslateMenu records the popups of the new menu.
  ForgetPopups();
  // The Donate popup joins the bar only for a document with a password, when it fits.
  for (int i = ::GetMenuItemCount(menu) - 1; i >= 0; --i) {
    HMENU popup = ::GetSubMenu(menu, i);
    if (popup != nullptr && ::GetMenuState(popup, IDM_DONATE, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
      ::DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
    }
  }
  TranslateMenu(menu);
  return menu;
}

void SetupPopup(HMENU popup) {
  WindowState& s = State();
  HWND focusedEdit = s.editor;
  const bool findBoxFocused = s.findBox != nullptr && ::GetFocus() == s.findBox;
  if (findBoxFocused) focusedEdit = s.findBox;

  // With the find box focused, Undo follows the find box's own EM_CANUNDO. Otherwise the program's
  // undo history decides.
  if (findBoxFocused) {
    Enable(popup, IDM_UNDO, ::SendMessageW(s.findBox, EM_CANUNDO, 0, 0) != 0);
  } else {
    Enable(popup, IDM_UNDO, !s.undo.Empty());
  }
  // Cut and Copy need a non-empty selection in the focused edit: the find box when it has focus,
  // else the editor.
  const bool hasSelection = focusedEdit != nullptr && !SelectionEmpty(focusedEdit);
  Enable(popup, IDM_CUT, hasSelection);
  Enable(popup, IDM_COPY, hasSelection);
  Enable(popup, IDM_PASTE, ::IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE);
  Enable(popup, IDM_INSERT_PASSPHRASE, cryptolayer::WordList() != nullptr);
  Enable(popup, IDM_LOCK_NOW, s.hasPassword);
  SetupLockIntervals(popup);
  ::CheckMenuItem(popup, IDM_HIDE_CAPTURE, MF_BYCOMMAND | (s.settings.hideFromCapture ? MF_CHECKED : MF_UNCHECKED));
  // The item is relabelled only when this popup holds it.
  if (::GetMenuState(popup, IDM_CHANGE_PASSWORD, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
    const std::wstring text =
        i18n::Tr(s.hasPassword ? "nabidka.zabezpeceni.zmenit_heslo" : "nabidka.zabezpeceni.nastavit_heslo");
    ::ModifyMenuW(popup, IDM_CHANGE_PASSWORD, MF_BYCOMMAND | MF_STRING, IDM_CHANGE_PASSWORD, text.c_str());
  }
}

}  // namespace mainwnd

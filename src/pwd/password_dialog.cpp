/*
 * Sets up the parts both password dialogs share, keeps the Caps Lock warning in step with focus
 * and key state, and frees the icons it gave the window. InitPasswordDialog runs at dialog set-up
 * and StylePasswordDialog after the look is attached. Both ask securedesk::IsOnSecureDesktop, so
 * the desktop line's text agrees with its symbol and colour. ReleaseDialogIcons undoes the
 * WM_SETICON calls that InitPasswordDialog made.
 */
#include "pwd/password_dialog.h"

#include "i18n/i18n.h"
#include "ids.h"
#include "pwd/keyboard_layout.h"
#include "pwd/secure_desktop.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "ui/theme.h"

namespace pwd {

void InitPasswordDialog(HWND dialog, bool hasOwner) {
  const bool secure = securedesk::IsOnSecureDesktop();
  ::SetDlgItemTextW(dialog, IDC_PWD_FALLBACK, i18n::Tr("plocha.nahradni_cesta").c_str());
  // The fallback card appears only off the secure desktop.
  dlg::ShowItem(dialog, IDC_PWD_FALLBACK, !secure);
  ::SetDlgItemTextW(dialog, IDC_PWD_DESKTOP, i18n::Tr(secure ? "plocha.zabezpecena" : "plocha.bezna").c_str());
  ::SetDlgItemTextW(dialog, IDCANCEL, i18n::Tr("tlacitko.storno").c_str());
  UpdateLayoutIndicator(dialog, IDC_PWD_LAYOUT);
  // A dialog with an owner sets no icon of its own; only an ownerless one gets the application
  // icon.
  if (!hasOwner) {
    const int dpi = static_cast<int>(::GetDpiForWindow(dialog));
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    // Icon sizes scale 16 and 32 pixels by dpi/96: at 144 DPI MulDiv gives 24 and 48.
    if (HICON small = dlg::LoadIconAtSize(module, MAKEINTRESOURCEW(IDI_APP), ::MulDiv(16, dpi, 96)))
      ::SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    if (HICON big = dlg::LoadIconAtSize(module, MAKEINTRESOURCEW(IDI_APP), ::MulDiv(32, dpi, 96)))
      ::SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  }
}

namespace {

constexpr wchar_t kSymbolShield = 0xEA18;

}  // namespace

void StylePasswordDialog(HWND dialog) {
  const bool secure = securedesk::IsOnSecureDesktop();
  dlg::SetItemStyle(dialog, IDC_PWD_ICON, dlg::ItemKind::AppIcon);
  dlg::SetItemFont(dialog, IDC_PWD_HEADING, theme::kDialogHeadingFont);
  dlg::SetItemStyle(dialog, IDC_PWD_FALLBACK, dlg::ItemKind::WarningCard, dlg::kSymbolWarning, theme::kWarning);
  dlg::SetItemStyle(dialog, IDC_PWD_DESKTOP, dlg::ItemKind::Indicator, secure ? kSymbolShield : dlg::kSymbolWarning,
                    secure ? theme::kSecondaryText : theme::kWarning);
  dlg::SetItemStyle(dialog, IDC_PWD_CAPS, dlg::ItemKind::CapsLock, dlg::kSymbolWarning, theme::kWarning);
  dlg::SetItemStyle(dialog, IDC_PWD_LAYOUT, dlg::ItemKind::SecondaryText, 0, theme::kSecondaryText);
}

bool UpdateCapsIndicator(HWND dialog, HWND edit) {
  const bool show = ::GetFocus() == edit && (::GetKeyState(VK_CAPITAL) & 1) != 0;
  // When the visibility already matches, nothing is shown, laid out or repainted, and the result
  // is false.
  if (show == dlg::IsItemVisible(dialog, IDC_PWD_CAPS)) return false;
  dlg::ShowItem(dialog, IDC_PWD_CAPS, show);
  // Showing or hiding the line changes the dialog's layout, so Relayout runs before the repaint.
  dlg::Relayout(dialog);
  ::InvalidateRect(dialog, nullptr, TRUE);
  return true;
}

}  // namespace pwd

namespace pwd {

void ReleaseDialogIcons(HWND dialog) {
  // WM_SETICON with a null icon clears the slot and returns the previous handle, which is
  // destroyed here; a slot never set yields null and is skipped.
  for (WPARAM which : {ICON_SMALL, ICON_BIG}) {
    auto icon = reinterpret_cast<HICON>(::SendMessageW(dialog, WM_SETICON, which, 0));
    if (icon != nullptr) ::DestroyIcon(icon);
  }
}

}  // namespace pwd

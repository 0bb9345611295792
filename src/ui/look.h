// The owner-drawn look of a dialog: a subclass that paints the dialog in the palette, draws
// its buttons, check boxes, drop-down lists and owner-drawn statics, and lays it out from code
// with dlg::Layout whenever texts, visibility, DPI or the theme change. In high contrast only
// the layout stays and the system draws.
//
// A dialog uses it from WM_INITDIALOG, after its texts are set:
//   dlg::AttachLook(hwnd, 268, [this](dlg::Layout& l) {
//     l.Header(10);
//     l.Text(kBody, 6);
//     l.Buttons(10, {IDOK, IDCANCEL});
//   });
// and calls dlg::Relayout after every later change of a text or of visibility (ShowItem).
#pragma once

#include <windows.h>

#include <string>

#include "ui/layout.h"
#include "ui/placement.h"
#include "ui/theme.h"

namespace dlg {

// How an owner-drawn static (SS_OWNERDRAW) or button is drawn. The numbers are fixed.
enum class ItemKind : int {
  None = 0,
  SecondaryText = 1,  // text in the item's role (a plain static gets role 8)
  AppIcon = 2,        // the application icon, 32 px, centred vertically at the left
  KindIcon = 3,       // a filled circle in the role with ×, !, i or ? (system icon in high contrast)
  WarningCard = 4,    // a rounded card in role 21 with the text inside
  Indicator = 5,      // text in the role with an optional symbol at its left
  CapsLock = 6,       // the same
  StatusLine = 7,     // the same
  Passphrase = 8,     // like 7, broken at words only
  Progress = 9,       // an indeterminate bar (only while animations are on)
  SubtleButton = 10,  // a push button without a frame except when hot or pressed
};

// Symbols of the kind icons.
inline constexpr wchar_t kSymbolError = 0xEA39;
inline constexpr wchar_t kSymbolWarning = 0xE7BA;
inline constexpr wchar_t kSymbolInfo = 0xE946;
inline constexpr wchar_t kSymbolQuestion = 0xE9CE;

// Client width in dialog units when a dialog does not ask for one.
inline constexpr int kDefaultLayoutWidth = 268;

// Attaches the look and lays the dialog out. False when it cannot be attached; the dialog
// then keeps the system drawing and its template positions. keepTop: when the visible dialog
// changes height its top edge stays (instead of being centred again).
bool AttachLook(HWND dialog, int layoutWidthDlu, LayoutCallback layout, bool keepTop = false);
// Registers how an owner-drawn item is drawn: kind, symbol (0 none) and colour role.
void SetItemStyle(HWND dialog, int id, ItemKind kind, wchar_t symbol = 0, int role = theme::kText);
// Sets the text an owner-drawn item draws without putting it into the control's window text
// (kept in memory that is zeroed when replaced or cleared). Lays the dialog out again.
void SetItemText(HWND dialog, int id, const wchar_t* text, wchar_t symbol = 0, int role = theme::kText);
void ClearItemText(HWND dialog, int id);
// Gives a control a font role (re-created after a DPI change).
void SetItemFont(HWND dialog, int id, int fontRole);
// Runs the layout and sizes and places the dialog.
void Relayout(HWND dialog);
// The look is attached and drawing (not high contrast).
bool LookEnabled(HWND dialog);

// Shows and enables, or hides and disables, a control. Does not lay out; call Relayout.
void ShowItem(HWND dialog, int id, bool show);
bool IsItemVisible(HWND dialog, int id);
// Centred over the owner's window (not minimised), else over the work area under the mouse
// pointer; then moved as little as needed into the work area of the owner's (or pointer's)
// monitor, the left and top edges winning.
void CenterOnOwner(HWND window, HWND owner);
// The work area of the monitor under the mouse pointer.
Rect CursorWorkArea();

// A live region for screen readers (assertive or polite). Nothing on the secure desktop.
void SetLiveRegion(HWND control, bool assertive);

// Posted by the main window to themed dialogs of other threads when the system look changed.
UINT RefreshMessage();
// Posts RefreshMessage to every themed dialog that belongs to another thread.
void BroadcastRefresh();

// Test programs: the laid-out rectangle of a control and the extent its text needs there, so
// a test can find clipped text. False when the control has no text to check.
bool MeasureItemForTesting(HWND dialog, HWND control, RECT& placed, SIZE& needed);

}  // namespace dlg

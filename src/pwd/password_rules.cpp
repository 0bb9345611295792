/*
 * Decides whether the protected edit passes a message on, answers it with zero, or answers a text
 * read with an empty string, using the facts in PasswordMessage. Admission comes first: a message
 * that changes or types text is refused unless it came from the dialog's own call or the physical
 * keyboard. Injected input is also admitted when the box is not personOnly. Reads defer to
 * input::EditorAction, and the remaining cases block copying, and the context menu while the text
 * is in clear.
 */
#include "pwd/password_rules.h"

namespace pwd {
namespace {

namespace wm = input::wm;
// The control characters WM_CHAR carries for Ctrl+C and Ctrl+X.
constexpr std::uintptr_t kCtrlC = 0x03, kCtrlX = 0x18;

// Whether a change of the text, or a key typed into the box, may come from what caused it.
bool Admitted(const PasswordMessage& m) {
  // The dialog's own calls are admitted whatever the taken value says.
  if (m.ownCall) return true;
  return m.taken == input::Taken::Physical || (m.taken == input::Taken::Injected && !m.personOnly);
}

bool ChangesText(unsigned message) {
  switch (message) {
    case pm::kSetText:
    case wm::kReplaceSel:
    case wm::kPaste:
    case pm::kClear:
    case wm::kUndo:
    case wm::kEmUndo:
      return true;
  }
  return false;
}

bool TypesText(unsigned message) {
  switch (message) {
    case wm::kKeyDown:
    case wm::kKeyUp:
    case wm::kChar:
    case wm::kDeadChar:
    case wm::kSysChar:
    case pm::kImeChar:
      return true;
  }
  return false;
}

}  // namespace

PasswordAction PasswordEditAction(const PasswordMessage& m) {
  if ((ChangesText(m.edit.message) || TypesText(m.edit.message)) && !Admitted(m)) return PasswordAction::ReturnZero;
  switch (m.edit.message) {
    case wm::kGetText:
    case wm::kGetTextLength:
    case wm::kGetHandle:
    case wm::kGetLine:
    case wm::kSetSel:
    case wm::kGetObject:
      // The editor's reading rules: nobody outside our own calls gets the text.
      switch (input::EditorAction(m.edit)) {
        case input::EditAction::EmptyText:
          return PasswordAction::EmptyText;
        case input::EditAction::PassOn:
          return PasswordAction::PassOn;
        // Any other answer of the editor becomes ReturnZero.
        default:
          return PasswordAction::ReturnZero;
      }
    case pm::kSetPasswordChar:
      return m.ownCall ? PasswordAction::PassOn : PasswordAction::ReturnZero;
    case wm::kCopy:
    case wm::kCut:
    case pm::kShowBalloonTip:
      return PasswordAction::ReturnZero;
    case wm::kChar:
      if (m.edit.wParam == kCtrlC || m.edit.wParam == kCtrlX) return PasswordAction::ReturnZero;
      break;
    case wm::kKeyDown:
      // Ctrl+Insert copies, and Shift+Delete with a selection cuts; Shift+Delete without a
      // selection passes on.
      if (m.ctrl && !m.shift && m.edit.wParam == pm::kVkInsert) return PasswordAction::ReturnZero;
      if (m.shift && !m.ctrl && m.edit.wParam == pm::kVkDelete && m.hasSelection) return PasswordAction::ReturnZero;
      break;
    case pm::kContextMenu:
      // The menu is allowed only while a password character hides the text.
      if (m.shownInClear) return PasswordAction::ReturnZero;
      break;
  }
  return PasswordAction::PassOn;
}

}  // namespace pwd

// What the protected password edit does with a message, as a function of the facts the
// subclass gathers. The reading rules are the editor's own; the rest is what a password box
// adds: no copying out, no foreign change of the password character, no context menu while
// the password is shown in clear, and no balloon of its own; and the text in it comes from the
// person alone: another program can neither set, paste, clear nor undo it, nor type into it with
// posted or sent keys. No windows.h.
#pragma once

#include "input/input_rules.h"

namespace pwd {

namespace pm {
constexpr unsigned kSetPasswordChar = 0x00CC;  // EM_SETPASSWORDCHAR
constexpr unsigned kContextMenu = 0x007B;      // WM_CONTEXTMENU
constexpr unsigned kShowBalloonTip = 0x1503;   // EM_SHOWBALLOONTIP
constexpr unsigned kSetText = 0x000C;          // WM_SETTEXT
constexpr unsigned kClear = 0x0303;            // WM_CLEAR
constexpr unsigned kImeChar = 0x0286;          // WM_IME_CHAR
constexpr unsigned kVkInsert = 0x2D;
constexpr unsigned kVkDelete = 0x2E;
}  // namespace pm

enum class PasswordAction {
  PassOn,      // the edit control handles it
  EmptyText,   // WM_GETTEXT: an empty string, result 0
  ReturnZero,  // answered 0 without the edit control
};

struct PasswordMessage {
  input::EditMessage edit;  // message, wParam, lParam, foreignSend
  bool ownCall = false;       // inside one of the dialog's own calls on this thread
  bool ctrl = false;
  bool shift = false;
  bool hasSelection = false;
  bool shownInClear = false;  // no password character
  input::Taken taken = input::Taken::Other;  // who caused the message (Other when sent from outside)
  // Keys another program injects are refused too (the boxes of a new password): only the
  // person chooses a password. The unlock box takes them, for a password manager's auto-type.
  bool personOnly = false;
};

PasswordAction PasswordEditAction(const PasswordMessage& m);

}  // namespace pwd

// The protected password edit: what it answers to messages from outside and from the person.
#include "pwd/password_rules.h"

#include <gtest/gtest.h>

namespace {

using pwd::PasswordAction;
namespace wm = input::wm;
namespace pm = pwd::pm;

// One message as the rule sees it: the message and its wParam, the flags copied into
// PasswordMessage, and the action expected.
struct Case {
  const char* why;
  unsigned message;
  std::uintptr_t wParam;
  bool foreign, own, ctrl, shift, selection, clear;
  PasswordAction want;
};

// Outside reads of the text get empty text or zero while the dialog's own call passes on; copy and
// cut are refused even for the dialog itself, and paste keys pass on.
TEST(PasswordRules, RefusesReadingCopyingAndForeignChanges) {
  const Case cases[] = {
      {"foreign WM_GETTEXT", wm::kGetText, 64, true, false, false, false, false, false, PasswordAction::EmptyText},
      {"own WM_GETTEXT", wm::kGetText, 64, false, true, false, false, false, false, PasswordAction::PassOn},
      {"foreign length", wm::kGetTextLength, 0, true, false, false, false, false, false, PasswordAction::ReturnZero},
      {"foreign EM_GETLINE", wm::kGetLine, 0, true, false, false, false, false, false, PasswordAction::ReturnZero},
      {"foreign EM_GETHANDLE", wm::kGetHandle, 0, true, false, false, false, false, false,
       PasswordAction::ReturnZero},
      {"foreign password char", pm::kSetPasswordChar, 0, true, false, false, false, false, false,
       PasswordAction::ReturnZero},
      {"same-thread password char outside own call", pm::kSetPasswordChar, 0, false, false, false, false, false,
       false, PasswordAction::ReturnZero},
      {"own password char", pm::kSetPasswordChar, 0, false, true, false, false, false, false, PasswordAction::PassOn},
      {"WM_COPY even from the dialog", wm::kCopy, 0, false, true, false, false, false, false,
       PasswordAction::ReturnZero},
      {"WM_CUT", wm::kCut, 0, false, false, false, false, false, false, PasswordAction::ReturnZero},
      {"Ctrl+C character", wm::kChar, 0x03, false, false, true, false, false, false, PasswordAction::ReturnZero},
      {"Ctrl+X character", wm::kChar, 0x18, false, false, true, false, false, false, PasswordAction::ReturnZero},
      {"Ctrl+V character pastes", wm::kChar, 0x16, false, false, true, false, false, false, PasswordAction::PassOn},
      {"Ctrl+Insert", wm::kKeyDown, pm::kVkInsert, false, false, true, false, false, false,
       PasswordAction::ReturnZero},
      {"Shift+Insert pastes", wm::kKeyDown, pm::kVkInsert, false, false, false, true, false, false,
       PasswordAction::PassOn},
      {"Shift+Delete with selection", wm::kKeyDown, pm::kVkDelete, false, false, false, true, true, false,
       PasswordAction::ReturnZero},
      {"Shift+Delete without selection deletes", wm::kKeyDown, pm::kVkDelete, false, false, false, true, false,
       false, PasswordAction::PassOn},
      {"context menu while masked", pm::kContextMenu, 0, false, false, false, false, false, false,
       PasswordAction::PassOn},
      {"context menu in clear", pm::kContextMenu, 0, false, false, false, false, false, true,
       PasswordAction::ReturnZero},
      {"own balloon", pm::kShowBalloonTip, 0, false, false, false, false, false, false, PasswordAction::ReturnZero},
      {"typing a letter", wm::kChar, 'a', false, false, false, false, false, false, PasswordAction::PassOn},
  };
  // Every row is marked as physical input with personOnly set, so only the flags in the table
  // change the outcome.
  for (const auto& c : cases) {
    pwd::PasswordMessage m;
    m.edit.message = c.message;
    m.edit.wParam = c.wParam;
    m.edit.foreignSend = c.foreign;
    m.ownCall = c.own;
    m.ctrl = c.ctrl;
    m.shift = c.shift;
    m.hasSelection = c.selection;
    m.shownInClear = c.clear;
    m.taken = input::Taken::Physical;
    m.personOnly = true;
    // The rows show that a password character change passes only on the dialog's own call,
    // Shift+Delete counts as cut only when text is selected, and the context menu is refused only
    // while the text is shown in clear.
    EXPECT_EQ(pwd::PasswordEditAction(m), c.want) << c.why;
  }
}

// The text in a password box comes from the person: another program can neither set it nor
// type into it with messages; injected keys only where a password manager may type.
TEST(PasswordRules, TextChangesOnlyByThePersonOrTheDialogItself) {
  using input::Taken;
  // Here the input source matters: `taken` tells physical, injected or other input apart, and
  // personOnly marks a box that accepts nothing but the person's own typing.
  struct TextCase {
    const char* why;
    unsigned message;
    std::uintptr_t wParam;
    Taken taken;
    bool own, personOnly;
    PasswordAction want;
  };
  constexpr auto kZero = PasswordAction::ReturnZero, kOn = PasswordAction::PassOn;
  // Messages arriving as Other pass only on the dialog's own call; injected input passes only
  // where personOnly is false and is refused in a new password box.
  const TextCase cases[] = {
      {"foreign WM_SETTEXT", pm::kSetText, 0, Taken::Other, false, false, kZero},
      {"the dialog's own WM_SETTEXT", pm::kSetText, 0, Taken::Other, true, true, kOn},
      {"foreign EM_REPLACESEL", wm::kReplaceSel, 0, Taken::Other, false, false, kZero},
      {"own EM_REPLACESEL (wiping)", wm::kReplaceSel, 0, Taken::Other, true, true, kOn},
      {"foreign WM_PASTE", wm::kPaste, 0, Taken::Other, false, false, kZero},
      {"WM_PASTE of the person's Ctrl+V", wm::kPaste, 0, Taken::Physical, false, true, kOn},
      {"foreign WM_CLEAR", pm::kClear, 0, Taken::Other, false, false, kZero},
      {"foreign WM_UNDO", wm::kUndo, 0, Taken::Other, false, false, kZero},
      {"foreign EM_UNDO", wm::kEmUndo, 0, Taken::Other, false, false, kZero},
      {"WM_UNDO of the person's Ctrl+Z", wm::kUndo, 0, Taken::Physical, false, true, kOn},
      {"posted or sent WM_CHAR", wm::kChar, 'x', Taken::Other, false, false, kZero},
      {"posted or sent WM_KEYDOWN", wm::kKeyDown, 'X', Taken::Other, false, false, kZero},
      {"posted WM_IME_CHAR", pm::kImeChar, 'x', Taken::Other, false, false, kZero},
      {"the person's key", wm::kKeyDown, 'X', Taken::Physical, false, true, kOn},
      {"the person's character", wm::kChar, 'x', Taken::Physical, false, true, kOn},
      {"injected key into the unlock box (auto-type)", wm::kKeyDown, 'X', Taken::Injected, false, false, kOn},
      {"injected character into the unlock box", wm::kChar, 'x', Taken::Injected, false, false, kOn},
      {"injected key into a new password box", wm::kKeyDown, 'X', Taken::Injected, false, true, kZero},
      {"injected character into a new password box", wm::kChar, 'x', Taken::Injected, false, true, kZero},
      {"injected paste into a new password box", wm::kPaste, 0, Taken::Injected, false, true, kZero},
  };
  // Only these fields are set; the rest keep their default values.
  for (const auto& c : cases) {
    pwd::PasswordMessage m;
    m.edit.message = c.message;
    m.edit.wParam = c.wParam;
    m.taken = c.taken;
    m.ownCall = c.own;
    m.personOnly = c.personOnly;
    EXPECT_EQ(pwd::PasswordEditAction(m), c.want) << c.why;
  }
}

}  // namespace

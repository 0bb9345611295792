// The protected password edit: what it answers to messages from outside and from the person.
#include "pwd/password_rules.h"

#include <gtest/gtest.h>

namespace {

using pwd::PasswordAction;
namespace wm = input::wm;
namespace pm = pwd::pm;

struct Case {
  const char* why;
  unsigned message;
  std::uintptr_t wParam;
  bool foreign, own, ctrl, shift, selection, clear;
  PasswordAction want;
};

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
    EXPECT_EQ(pwd::PasswordEditAction(m), c.want) << c.why;
  }
}

}  // namespace

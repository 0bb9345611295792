// Who caused the message a dialog is handling now. While a dialog runs, a get-message hook on
// its thread judges every message any loop of the thread takes (TakenJudge); a dialog then asks
// whether the click, key or command in hand came from the person. A message another thread or
// process sent, and anything posted, is nobody's input.
#pragma once

#include <windows.h>

#include "input/input_rules.h"

namespace input {

// Judges the thread's messages for as long as it lives; scopes nest.
class JudgeScope {
 public:
  JudgeScope();
  ~JudgeScope();
  JudgeScope(const JudgeScope&) = delete;
  JudgeScope& operator=(const JudgeScope&) = delete;
};

// The cause of the message being handled: Other when it was sent from another thread or
// process. Without a judging hook (no scope, or the desktop refused it) only the origin of a
// key or click in hand is known, and a character counts as nobody's.
Taken CurrentTaken();
// The person's own click or key (also over a remote desktop).
bool ByPerson();
// Typed or clicked: the person, or a program that injected input.
bool FromInput();

}  // namespace input

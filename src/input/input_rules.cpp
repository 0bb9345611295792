/*
 * Turns facts the Win32 side gathers about a message into decisions: whether it is the person's
 * own input, what the editor or find box does with it, and whether a menu command was picked by
 * hand. KindOf classifies messages. IsPhysicalLoopMessage and ExpectAfter then decide physicality,
 * judging a character against the ExpectedChar that the preceding physical key-down left behind.
 * TakenJudge runs that pair twice per message: once as taken, and once with injected input counted
 * as hardware. EditorAction and FindBoxAction both consult ReadingRule first, and OwnCallScope
 * keeps a per-thread depth that OwnCallDepth reads.
 */
#include "input/input_rules.h"

namespace input {
namespace {

constexpr std::intptr_t kUiaRootObjectId = -25;

// Control characters the edit control would turn into select-all, copy, paste and cut.
constexpr std::uintptr_t kCtrlA = 0x01, kCtrlC = 0x03, kCtrlG = 0x07, kCtrlV = 0x16, kCtrlX = 0x18;

constexpr unsigned kVkInsert = 0x2D, kVkDelete = 0x2E;

// Per-thread nesting depth of OwnCallScope objects; being thread_local, a scope on one thread
// never changes OwnCallDepth on another.
thread_local int t_ownCalls = 0;

bool IsMouseButton(unsigned message) {
  // Both ranges are inclusive, so downs, ups and double clicks count alike; WM_MOUSEMOVE lies just
  // below the client range and is not a button.
  return (message >= wm::kLButtonDown && message <= wm::kMButtonDblClk) ||
         (message >= wm::kNcLButtonDown && message <= wm::kNcMButtonDblClk);
}

// The rules both edit controls share: nobody else reads the text or moves the selection.
std::optional<EditAction> ReadingRule(const EditMessage& m) {
  // An empty result means no reading rule applies and the caller's own switch decides.
  switch (m.message) {
    case wm::kGetText:
      // The program's own WM_GETTEXT (foreignSend false) falls through and ends up passed on to
      // the edit control.
      if (m.foreignSend) return EditAction::EmptyText;
      break;
    case wm::kGetTextLength:
    case wm::kGetHandle:
    case wm::kGetLine:
    case wm::kSetSel:
    // Painting into another program's device context (WM_PRINT, PrintWindow) hands it the
    // text as pixels.
    case wm::kPrint:
    case wm::kPrintClient:
      if (m.foreignSend) return EditAction::ReturnZero;
      break;
    case wm::kGetObject:
      // UI Automation would hand the text out through its text pattern.
      if (m.lParam == kUiaRootObjectId) return EditAction::ReturnZero;
      break;
  }
  return std::nullopt;
}

}  // namespace

InputKind KindOf(unsigned message) {
  switch (message) {
    case wm::kKeyDown:
    case wm::kKeyUp:
    case wm::kSysKeyDown:
    case wm::kSysKeyUp:
      return InputKind::Key;
    case wm::kChar:
    case wm::kDeadChar:
    case wm::kSysChar:
    case wm::kSysDeadChar:
      return InputKind::Char;
    case wm::kMouseMove:
      return InputKind::MouseMove;
  }
  return IsMouseButton(message) ? InputKind::MouseButton : InputKind::Other;
}

bool IsPhysicalLoopMessage(const LoopMessage& m) {
  switch (KindOf(m.message)) {
    case InputKind::Key:
    case InputKind::MouseButton:
    case InputKind::MouseMove:
      return !m.remoteSession && !m.sent &&
             (m.origin == InputOrigin::Hardware || m.origin == InputOrigin::System);
    case InputKind::Char:
      // Example: a physical key-down of virtual key 0x41 numbered 7 leaves {8, 0x41}. A WM_CHAR
      // numbered 8 with wParam 1 passes, since 1 + 0x40 is 0x41, and the same character numbered 9
      // fails. A counter of 0 means no character is expected, so a character with no physical
      // key-down before it is never physical.
      return m.expected.counter != 0 && m.counter == m.expected.counter &&
             (m.wParam >= 0x20 || m.wParam + 0x40 == m.expected.virtualKey || m.wParam == m.expected.virtualKey);
    case InputKind::Other:
      break;
  }
  return false;
}

ExpectedChar ExpectAfter(const LoopMessage& m, bool physical, ExpectedChar current) {
  if (physical && (m.message == wm::kKeyDown || m.message == wm::kSysKeyDown))
    return {m.counter + 1, static_cast<unsigned>(m.wParam)};
  return current;
}

bool IsForbiddenPost(unsigned message) {
  return message == wm::kSetSel || message == wm::kCut || message == wm::kCopy;
}

bool CancelsPendingPick(unsigned message) {
  // Unlike IsMouseButton, only client-area buttons count here; key-ups never cancel.
  return message == wm::kKeyDown || message == wm::kSysKeyDown ||
         (message >= wm::kLButtonDown && message <= wm::kMButtonDblClk);
}

EditAction EditorAction(const EditMessage& m) {
  // Reading rules take priority, so a foreign WM_GETTEXT is emptied before any case below is
  // considered.
  if (auto rule = ReadingRule(m)) return *rule;
  switch (m.message) {
    case wm::kCut:
    case wm::kCopy:
      // Cutting and copying are the program's commands, which check who asked.
      return EditAction::Swallow;
    case wm::kPaste:
      return EditAction::OwnPaste;
    case wm::kUndo:
    case wm::kEmUndo:
      return EditAction::OwnUndo;
    case wm::kChar:
      // Only the select-all, copy and cut characters are dropped; other control characters pass
      // on.
      if (m.wParam == kCtrlA || m.wParam == kCtrlC || m.wParam == kCtrlX) return EditAction::Swallow;
      break;
    case wm::kKeyDown:
    case wm::kSysKeyDown:
      if (!m.physical) return EditAction::GuardSelection;
      break;
    case wm::kLButtonDown:
    case wm::kLButtonDblClk:
    case wm::kRButtonDown:
    case wm::kRButtonUp:
    case wm::kRButtonDblClk:
      if (!m.physical) return EditAction::SwallowWithNotice;
      break;
    case wm::kMouseMove:
      // Synthetic moves without the left button held pass on; with it they would extend a drag
      // selection.
      if (!m.physical && m.leftButtonDown) return EditAction::Swallow;
      break;
  }
  return EditAction::PassOn;
}

EditAction FindBoxAction(const EditMessage& m) {
  if (auto rule = ReadingRule(m)) return *rule;
  switch (m.message) {
    case wm::kCut:
      // A foreign request is answered 0 without touching the clipboard; only the own thread's
      // request goes through OwnCut.
      return m.foreignSend ? EditAction::ReturnZero : EditAction::OwnCut;
    case wm::kCopy:
      return m.foreignSend ? EditAction::ReturnZero : EditAction::OwnCopy;
    case wm::kPaste:
      return EditAction::OwnPaste;
    case 0x007B:  // WM_CONTEXTMENU: the control's own menu offers Copy
      return m.physical ? EditAction::PassOn : EditAction::Swallow;
    case wm::kChar:
      // Copy, cut and paste keys were handled at their key-down; the edit control would
      // repeat them from the character, which no check stands in front of.
      if (m.wParam == kCtrlC || m.wParam == kCtrlX || m.wParam == kCtrlV || m.wParam == kCtrlG)
        return EditAction::Swallow;
      break;
  }
  return EditAction::PassOn;
}

FindBoxKey FindBoxKeyAction(unsigned virtualKey, bool ctrl, bool shift, bool alt, bool physical) {
  // Alt is checked before the clipboard keys, so Ctrl+Alt+C passes on instead of copying.
  if (alt) return FindBoxKey::PassOn;
  // Ctrl and Shift held together match none of the three, so Ctrl+Shift+C passes on.
  const bool copy = (ctrl && !shift && (virtualKey == kVkInsert || virtualKey == 'C'));
  const bool cut = (shift && !ctrl && virtualKey == kVkDelete) || (ctrl && !shift && virtualKey == 'X');
  const bool paste = (shift && !ctrl && virtualKey == kVkInsert) || (ctrl && !shift && virtualKey == 'V');
  if (copy) return physical ? FindBoxKey::Copy : FindBoxKey::Swallow;
  if (cut) return physical ? FindBoxKey::Cut : FindBoxKey::Swallow;
  // Paste ignores physical: a synthetic paste key still goes through the program's own paste.
  if (paste) return FindBoxKey::Paste;
  return FindBoxKey::PassOn;
}

std::optional<Selection> CollapseUnphysicalSelection(Selection before, Selection after) {
  // Example: before {2,2}, after {2,7}: the end moved, so the caret is 7 and the result {7,7}.
  // Before {5,5}, after {3,5}: the end stayed, so the result is {3,3}.
  if (after.start == after.end || after == before) return std::nullopt;
  const std::size_t caret = after.end == before.end ? after.start : after.end;
  return Selection{caret, caret};
}

void DispatchFlags::OnMessageTaken() {
  // Only while the main loop is dispatching is its judgement withdrawn; outside a dispatch the
  // flag is left as it is.
  if (insideDispatch) currentPhysical = false;
  // A command another program posts, dispatched by a nested loop inside an accelerator's
  // command, is not the key press that started that command.
  if (inAccelerator) keyDownPhysical = false;
}

bool IsPhysicalCommand(const CommandFacts& c, const PendingPick& pending) {
  // The accelerator path ignores any pending pick and accepts only notify code 1 with the
  // key-down's own physical flag.
  if (c.inAccelerator) return c.keyDownPhysical && c.notifyCode == 1 && !c.sent;
  if (c.notifyCode != 0) return false;
  // Each age check requires the newer value first, so the unsigned subtraction never underflows.
  // Example: a pick at loop counter 10 and tick 1000 still matches a command at 18 and 1500, but
  // not one at 19 or 1501.
  if (pending.valid && !c.sent && c.id == pending.id && c.loopCounter > pending.loopCounter &&
      c.loopCounter - pending.loopCounter <= kPickLifetimeMessages && c.now >= pending.tick &&
      c.now - pending.tick <= kPickLifetimeMs)
    return true;
  return c.currentPhysical && !c.sent;
}

Taken TakenJudge::OnTaken(LoopMessage m) {
  // Counting starts at 1, so the 0 that means no character expected never names a real message.
  m.counter = ++counter_;
  m.sent = false;
  m.remoteSession = false;
  LoopMessage asInput = m;
  // The second judgement counts injected input as hardware, so its answer says whether the message
  // was input at all, whoever produced it.
  if (asInput.origin == InputOrigin::Injected) asInput.origin = InputOrigin::Hardware;
  m.expected = physical_;
  asInput.expected = input_;
  const bool physical = IsPhysicalLoopMessage(m);
  const bool input = IsPhysicalLoopMessage(asInput);
  // A character uses up both expectations before ExpectAfter runs, so a second character after one
  // key press never matches.
  if (KindOf(m.message) == InputKind::Char) physical_ = input_ = ExpectedChar{};
  physical_ = ExpectAfter(m, physical, physical_);
  input_ = ExpectAfter(asInput, input, input_);
  // Physical wins; Injected means the message counts as input only when its injected origin is
  // disregarded.
  last_ = physical ? Taken::Physical : input ? Taken::Injected : Taken::Other;
  return last_;
}

bool IsRemoteByGlassSession(bool valueIsDword, std::uint32_t glassSession, bool haveOwnSession,
                            std::uint32_t ownSession) {
  // A value that is not a DWORD, or an unknown own session, gives false, so a failed read never
  // marks the session remote.
  return valueIsDword && haveOwnSession && glassSession != ownSession;
}

// The increment and decrement are paired in the constructor and destructor, so the depth returns
// to its former value whenever the scope ends.
OwnCallScope::OwnCallScope() { ++t_ownCalls; }
OwnCallScope::~OwnCallScope() { --t_ownCalls; }
int OwnCallDepth() { return t_ownCalls; }

}  // namespace input

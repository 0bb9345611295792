/*
 * Tests the decision functions of input_rules: which loop messages count as the person's own
 * input, what the editor and the find box do with each message, which find-box keys act on the
 * clipboard, how a selection made without the person collapses, when a command counts as picked by
 * hand, and a nested per-thread call counter. Most tests build plain message or fact structs and
 * compare the verdicts against a table of cases. The DispatchFlags and TakenJudge tests instead
 * push a sequence of messages through one stateful object and check its verdict after each step.
 */
#include "input/input_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace input;

// The counter is fixed at 7, so an expectation raised by ExpectAfter from one of these messages
// points at counter 8.
LoopMessage Key(unsigned message, InputOrigin origin, bool sent = false, bool remote = false) {
  LoopMessage m;
  m.message = message;
  m.origin = origin;
  m.sent = sent;
  m.remoteSession = remote;
  m.counter = 7;
  return m;
}

TEST(LoopPhysicality, InputCountsOnlyFromTheHardwareOfTheConsole) {
  struct Case {
    const char* what;
    LoopMessage m;
    bool physical;
  };
  // A message counts as physical only if its origin is Hardware or System, it was not sent, and it
  // did not come through a remote session. It must also be a key or mouse message, including
  // title-bar clicks and mouse moves, with the mouse range checked at its last member. Timer and
  // command messages never count, even with a hardware origin.
  const Case cases[] = {
      {"typed key", Key(wm::kKeyDown, InputOrigin::Hardware), true},
      {"key raised by the system", Key(wm::kSysKeyDown, InputOrigin::System), true},
      {"injected key", Key(wm::kKeyDown, InputOrigin::Injected), false},
      {"unknown source", Key(wm::kKeyUp, InputOrigin::Unknown), false},
      {"sent key", Key(wm::kKeyDown, InputOrigin::Hardware, true), false},
      {"remote session", Key(wm::kKeyDown, InputOrigin::Hardware, false, true), false},
      {"click", Key(wm::kLButtonDown, InputOrigin::Hardware), true},
      {"injected click", Key(wm::kLButtonDown, InputOrigin::Injected), false},
      {"title bar click", Key(wm::kNcLButtonDown, InputOrigin::Hardware), true},
      {"last mouse button message", Key(wm::kMButtonDblClk, InputOrigin::Hardware), true},
      // A drag selects through mouse moves; they must be judged like the buttons.
      {"mouse move", Key(wm::kMouseMove, InputOrigin::Hardware), true},
      {"injected mouse move", Key(wm::kMouseMove, InputOrigin::Injected), false},
      {"timer", Key(0x0113, InputOrigin::Hardware), false},
      {"command", Key(0x0111, InputOrigin::Hardware), false},
  };
  // The case name is streamed into the failure output, so a failing row identifies itself.
  for (const Case& c : cases) EXPECT_EQ(IsPhysicalLoopMessage(c.m), c.physical) << c.what;
}

TEST(LoopPhysicality, CharacterCountsOnlyRightAfterItsPhysicalKey) {
  LoopMessage keyA = Key(wm::kKeyDown, InputOrigin::Hardware);
  keyA.wParam = 'A';
  // The expectation is raised from a physical key-down at counter 7, so only the message with
  // counter 8 may be its character.
  const ExpectedChar expected = ExpectAfter(keyA, IsPhysicalLoopMessage(keyA), {});
  ASSERT_EQ(expected.counter, keyA.counter + 1);

  struct Case {
    const char* what;
    std::uint64_t counter;
    std::uintptr_t code;
    bool physical;
  };
  // With 'A' pressed at counter 7, a WM_CHAR at counter 8 counts only if its code is one that key
  // makes: 'a' or the Ctrl+A control code 0x01. 0x03 belongs to another key. Counters 9 and 7 fail
  // because only the very next message qualifies.
  const Case cases[] = {
      {"next message, printable", 8, 'a', true},
      {"next message, Ctrl+A", 8, 0x01, true},
      {"next message, control char of another key", 8, 0x03, false},
      {"one message later", 9, 'a', false},
      {"earlier", 7, 'a', false},
  };
  for (const Case& c : cases) {
    LoopMessage ch;
    ch.message = wm::kChar;
    ch.counter = c.counter;
    ch.wParam = c.code;
    ch.expected = expected;
    EXPECT_EQ(IsPhysicalLoopMessage(ch), c.physical) << c.what;
  }

  // An injected key raises no expectation, so its character is not physical either.
  LoopMessage injected = Key(wm::kKeyDown, InputOrigin::Injected);
  injected.wParam = 'A';
  // An injected key-down leaves the expectation at counter 0. A later WM_CHAR, which carries no
  // expectation, is therefore judged not physical.
  EXPECT_EQ(ExpectAfter(injected, IsPhysicalLoopMessage(injected), {}).counter, 0u);
  LoopMessage ch;
  ch.message = wm::kChar;
  ch.counter = 8;
  ch.wParam = 'a';
  EXPECT_FALSE(IsPhysicalLoopMessage(ch)) << "no key announced it";
}

TEST(PostedMessages, SelectionAndClipboardPostsAreForbidden) {
  // Posting selection, cut or copy is refused. Paste and characters may still be posted, since
  // those do not read anything out of the control.
  EXPECT_TRUE(IsForbiddenPost(wm::kSetSel));
  EXPECT_TRUE(IsForbiddenPost(wm::kCut));
  EXPECT_TRUE(IsForbiddenPost(wm::kCopy));
  EXPECT_FALSE(IsForbiddenPost(wm::kPaste));
  EXPECT_FALSE(IsForbiddenPost(wm::kChar));
}

// Each row gives one message and the expected action from both the editor and the find box,
// because the two controls answer some messages differently.
struct EditCase {
  const char* what;
  EditMessage m;
  EditAction editor;
  EditAction findBox;
};

// foreign marks a message sent from another process, and physical carries the loop's judgement.
// wParam, lParam and the left-button state default to zero or false.
EditMessage Msg(unsigned message, bool foreign, bool physical, std::uintptr_t wParam = 0, std::intptr_t lParam = 0,
                bool leftDown = false) {
  EditMessage m;
  m.message = message;
  m.foreignSend = foreign;
  m.physical = physical;
  m.wParam = wParam;
  m.lParam = lParam;
  m.leftButtonDown = leftDown;
  return m;
}

TEST(EditRules, OtherProcessesCanNeitherReadNorSelect) {
  using A = EditAction;
  // Reads of text, length, handle, line or printed image from another process get empty text or
  // zero in both controls. The same requests from this process pass on. For WM_GETOBJECT the
  // lParam decides: -25 returns zero and -4 passes on. The editor swallows every copy and cut. The
  // find box does its own copy or cut for this process and returns zero to others. Paste always
  // goes to the own paste handler, while undo is handled by the editor but passed on by the find
  // box.
  const EditCase cases[] = {
      {"foreign WM_GETTEXT", Msg(wm::kGetText, true, false), A::EmptyText, A::EmptyText},
      {"own WM_GETTEXT", Msg(wm::kGetText, false, false), A::PassOn, A::PassOn},
      {"foreign length", Msg(wm::kGetTextLength, true, false), A::ReturnZero, A::ReturnZero},
      {"foreign EM_GETHANDLE", Msg(wm::kGetHandle, true, false), A::ReturnZero, A::ReturnZero},
      {"foreign EM_GETLINE", Msg(wm::kGetLine, true, false), A::ReturnZero, A::ReturnZero},
      {"own EM_GETLINE", Msg(wm::kGetLine, false, false), A::PassOn, A::PassOn},
      {"foreign EM_SETSEL", Msg(wm::kSetSel, true, false), A::ReturnZero, A::ReturnZero},
      {"own EM_SETSEL", Msg(wm::kSetSel, false, false), A::PassOn, A::PassOn},
      {"foreign WM_PRINT", Msg(wm::kPrint, true, false), A::ReturnZero, A::ReturnZero},
      {"foreign WM_PRINTCLIENT", Msg(wm::kPrintClient, true, false), A::ReturnZero, A::ReturnZero},
      {"own WM_PRINTCLIENT", Msg(wm::kPrintClient, false, false), A::PassOn, A::PassOn},
      {"UI Automation root", Msg(wm::kGetObject, false, true, 0, -25), A::ReturnZero, A::ReturnZero},
      {"accessibility client object", Msg(wm::kGetObject, false, true, 0, -4), A::PassOn, A::PassOn},
      {"own WM_COPY", Msg(wm::kCopy, false, true), A::Swallow, A::OwnCopy},
      {"foreign WM_COPY", Msg(wm::kCopy, true, false), A::Swallow, A::ReturnZero},
      {"own WM_CUT", Msg(wm::kCut, false, true), A::Swallow, A::OwnCut},
      {"foreign WM_CUT", Msg(wm::kCut, true, false), A::Swallow, A::ReturnZero},
      {"WM_PASTE", Msg(wm::kPaste, true, false), A::OwnPaste, A::OwnPaste},
      {"WM_UNDO", Msg(wm::kUndo, false, false), A::OwnUndo, A::PassOn},
      {"EM_UNDO", Msg(wm::kEmUndo, false, false), A::OwnUndo, A::PassOn},
  };
  for (const EditCase& c : cases) {
    // Both controls are checked against the same message, so one table covers both.
    EXPECT_EQ(EditorAction(c.m), c.editor) << "editor: " << c.what;
    EXPECT_EQ(FindBoxAction(c.m), c.findBox) << "find box: " << c.what;
  }
}

TEST(EditRules, SelectingAndClickingNeedThePerson) {
  using A = EditAction;
  // In the editor, an injected key-down, including an Alt key, gets GuardSelection, while key-ups
  // pass. Injected button-downs, double clicks and a right button-up are swallowed with a notice,
  // but a left button-up passes. A mouse move is swallowed only when it is injected and the left
  // button is down. The editor swallows the 0x01, 0x03 and 0x18 characters even when physical. The
  // find box swallows 0x03, 0x18, 0x16, 0x07 and an injected context menu.
  const EditCase cases[] = {
      {"physical key", Msg(wm::kKeyDown, false, true, 0x27), A::PassOn, A::PassOn},
      {"injected key", Msg(wm::kKeyDown, false, false, 0x27), A::GuardSelection, A::PassOn},
      {"injected Alt key", Msg(wm::kSysKeyDown, false, false, 0x27), A::GuardSelection, A::PassOn},
      {"injected key up", Msg(wm::kKeyUp, false, false, 0x27), A::PassOn, A::PassOn},
      {"physical click", Msg(wm::kLButtonDown, false, true), A::PassOn, A::PassOn},
      {"injected click", Msg(wm::kLButtonDown, false, false), A::SwallowWithNotice, A::PassOn},
      {"injected double click", Msg(wm::kLButtonDblClk, false, false), A::SwallowWithNotice, A::PassOn},
      {"injected right click", Msg(wm::kRButtonUp, false, false), A::SwallowWithNotice, A::PassOn},
      {"injected button up", Msg(wm::kLButtonUp, false, false), A::PassOn, A::PassOn},
      {"injected drag", Msg(wm::kMouseMove, false, false, 1, 0, true), A::Swallow, A::PassOn},
      {"physical drag", Msg(wm::kMouseMove, false, true, 1, 0, true), A::PassOn, A::PassOn},
      {"injected hover", Msg(wm::kMouseMove, false, false), A::PassOn, A::PassOn},
      {"Ctrl+A character", Msg(wm::kChar, false, true, 0x01), A::Swallow, A::PassOn},
      {"Ctrl+C character", Msg(wm::kChar, false, true, 0x03), A::Swallow, A::Swallow},
      {"Ctrl+X character", Msg(wm::kChar, false, true, 0x18), A::Swallow, A::Swallow},
      {"Ctrl+V character", Msg(wm::kChar, false, true, 0x16), A::PassOn, A::Swallow},
      {"Ctrl+G character", Msg(wm::kChar, false, true, 0x07), A::PassOn, A::Swallow},
      {"typed letter", Msg(wm::kChar, false, false, 'x'), A::PassOn, A::PassOn},
      {"physical context menu", Msg(0x007B, false, true), A::PassOn, A::PassOn},
      {"injected context menu", Msg(0x007B, false, false), A::PassOn, A::Swallow},
  };
  for (const EditCase& c : cases) {
    EXPECT_EQ(EditorAction(c.m), c.editor) << "editor: " << c.what;
    EXPECT_EQ(FindBoxAction(c.m), c.findBox) << "find box: " << c.what;
  }
}

TEST(FindBoxKeys, ClipboardKeysCopyOnlyByHand) {
  struct Case {
    const char* what;
    unsigned key;
    bool ctrl, shift, alt, physical;
    FindBoxKey want;
  };
  // Copy needs exactly Ctrl with C or Insert, and cut needs Ctrl with X or Shift with Delete.
  // Either one acts only when physical, and an injected one is swallowed. Paste keys give Paste
  // even when injected. Extra modifiers, or none at all, pass the key on.
  const unsigned kInsert = 0x2D, kDelete = 0x2E;
  const Case cases[] = {
      {"Ctrl+C", 'C', true, false, false, true, FindBoxKey::Copy},
      {"injected Ctrl+C", 'C', true, false, false, false, FindBoxKey::Swallow},
      {"Ctrl+Insert", kInsert, true, false, false, true, FindBoxKey::Copy},
      {"Ctrl+X", 'X', true, false, false, true, FindBoxKey::Cut},
      {"injected Shift+Delete", kDelete, false, true, false, false, FindBoxKey::Swallow},
      {"Shift+Delete", kDelete, false, true, false, true, FindBoxKey::Cut},
      {"injected Ctrl+V", 'V', true, false, false, false, FindBoxKey::Paste},
      {"Shift+Insert", kInsert, false, true, false, true, FindBoxKey::Paste},
      {"plain C", 'C', false, false, false, false, FindBoxKey::PassOn},
      {"Ctrl+Shift+C", 'C', true, true, false, true, FindBoxKey::PassOn},
      {"Delete", kDelete, false, false, false, false, FindBoxKey::PassOn},
      {"Ctrl+Alt+C", 'C', true, false, true, true, FindBoxKey::PassOn},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindBoxKeyAction(c.key, c.ctrl, c.shift, c.alt, c.physical), c.want) << c.what;
}

TEST(UnphysicalSelection, CollapsesToTheEndThatMoved) {
  struct Case {
    const char* what;
    Selection before, after;
    std::optional<Selection> want;
  };
  // A selection change made without the person collapses to a caret at the end that moved: {5,5}
  // to {5,6} gives {6,6}, and {5,5} to {0,5} gives {0,0}. When nothing changed, or the key itself
  // left a caret, the result is nullopt and nothing is corrected.
  const Case cases[] = {
      {"Shift+Right from a caret", {5, 5}, {5, 6}, Selection{6, 6}},
      {"Shift+Left from a caret", {5, 5}, {4, 5}, Selection{4, 4}},
      {"Shift+Home", {5, 5}, {0, 5}, Selection{0, 0}},
      {"arrow key moves the caret", {5, 5}, {6, 6}, std::nullopt},
      {"selection left as it was", {2, 6}, {2, 6}, std::nullopt},
      {"existing selection grown", {2, 6}, {2, 7}, Selection{7, 7}},
      {"existing selection collapsed by the key", {2, 6}, {6, 6}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CollapseUnphysicalSelection(c.before, c.after), c.want) << c.what;
}

TEST(CommandPhysicality, MenuCommandNeedsTheTrackedPick) {
  // The menu pick vouches for command 40203, made at loop counter 100 and time 5000. The base
  // facts arrive one message and 100 ms later.
  const PendingPick pick{true, 40203, 100, 5000};
  CommandFacts base;
  base.id = 40203;
  base.loopCounter = 101;
  base.now = 5100;

  struct Case {
    const char* what;
    CommandFacts c;
    PendingPick pending;
    bool physical;
  };
  // with copies base and applies one change, so each case differs from the passing base only in
  // the fields its lambda sets.
  auto with = [&](auto change) {
    CommandFacts c = base;
    change(c);
    return c;
  };
  // A pick vouches only for its own id and only from counter 101 through 108: 108 passes, while
  // 109 and the pick's own 100 fail. It also holds only up to 500 ms, so 5500 passes and 5501
  // fails. A sent command never counts. Without a pick, notifyCode 0 counts when the current
  // message is physical. Notify code 1 counts only inside an accelerator whose key-down was
  // physical. An accelerator with code 0 fails even with a pick.
  const Case cases[] = {
      {"picked by hand", base, pick, true},
      {"no pick", base, PendingPick{}, false},
      {"another command", with([](CommandFacts& c) { c.id = 40101; }), pick, false},
      {"eighth message after", with([](CommandFacts& c) { c.loopCounter = 108; }), pick, true},
      {"ninth message after", with([](CommandFacts& c) { c.loopCounter = 109; }), pick, false},
      {"same message as the pick", with([](CommandFacts& c) { c.loopCounter = 100; }), pick, false},
      {"500 ms after", with([](CommandFacts& c) { c.now = 5500; }), pick, true},
      {"501 ms after", with([](CommandFacts& c) { c.now = 5501; }), pick, false},
      {"sent by another program", with([](CommandFacts& c) { c.sent = true; }), pick, false},
      {"sent, current message physical",
       with([](CommandFacts& c) { c.sent = true; c.currentPhysical = true; }), PendingPick{}, false},
      {"raised while a physical click is handled", with([](CommandFacts& c) { c.currentPhysical = true; }),
       PendingPick{}, true},
      {"from a control notification", with([](CommandFacts& c) { c.notifyCode = 1; c.currentPhysical = true; }),
       PendingPick{}, false},
      {"physical accelerator",
       with([](CommandFacts& c) { c.inAccelerator = true; c.keyDownPhysical = true; c.notifyCode = 1; }),
       PendingPick{}, true},
      {"injected accelerator", with([](CommandFacts& c) { c.inAccelerator = true; c.notifyCode = 1; }), pick,
       false},
      {"accelerator with menu code",
       with([](CommandFacts& c) { c.inAccelerator = true; c.keyDownPhysical = true; }), pick, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPhysicalCommand(c.c, c.pending), c.physical) << c.what;
}

// The main loop judged a physical Ctrl+C and is inside its accelerator; the command opens a loop
// of its own (a prompt, the secure desktop), and that loop dispatches a copy command another
// program posted in accelerator form. It must not borrow the key press's judgement.
TEST(CommandPhysicality, NestedLoopsDoNotInheritTheDispatchedMessagesJudgement) {
  // These flags describe the main loop part-way through dispatching a physical Ctrl+C inside its
  // accelerator.
  DispatchFlags flags;
  flags.insideDispatch = true;
  flags.currentPhysical = true;
  flags.inAccelerator = true;
  flags.keyDownPhysical = true;
  // The command facts are rebuilt from the flags on every call, so the second call sees whatever
  // OnMessageTaken changed.
  auto copyCommand = [&] {
    CommandFacts c;
    c.id = 40203;
    c.notifyCode = 1;
    c.inAccelerator = flags.inAccelerator;
    c.keyDownPhysical = flags.keyDownPhysical;
    c.currentPhysical = flags.currentPhysical;
    return IsPhysicalCommand(c, PendingPick{});
  };
  EXPECT_TRUE(copyCommand()) << "the accelerator's own command";
  // Taking a message while insideDispatch is set drops the judgement of the message being
  // dispatched. Neither the current message nor the accelerator's key-down then vouches for the
  // posted command.
  flags.OnMessageTaken();
  EXPECT_FALSE(copyCommand()) << "a posted command dispatched by the nested loop";
  EXPECT_FALSE(flags.currentPhysical);

  DispatchFlags idle;  // between messages the main loop's own GetMessage changes nothing
  // Flags that start cleared stay cleared when a message is taken outside any dispatch.
  idle.OnMessageTaken();
  EXPECT_FALSE(idle.currentPhysical || idle.keyDownPhysical);
}

TEST(RemoteSession, OnlyAReadableDifferentConsoleSessionIsRemote) {
  // Remote is reported only when both boolean arguments are true and the two session numbers
  // differ. Equal numbers, or a false flag on either side, give false.
  EXPECT_TRUE(IsRemoteByGlassSession(true, 1, true, 2));
  EXPECT_FALSE(IsRemoteByGlassSession(true, 1, true, 1));
  EXPECT_FALSE(IsRemoteByGlassSession(false, 1, true, 2));
  EXPECT_FALSE(IsRemoteByGlassSession(true, 1, false, 2));
}

// What dialogs go by: each message a loop of the thread took, in order.
TEST(TakenJudge, TellsThePersonFromInjectedInputAndFromPostedMessages) {
  struct Step {
    const char* what;
    unsigned message;
    std::uintptr_t wParam;
    InputOrigin origin;
    Taken want;
  };
  constexpr unsigned kCommand = 0x0111, kTimer = 0x0113;  // WM_COMMAND, WM_TIMER
  // The judge remembers the last key-down it judged. The WM_CHAR taken right after it inherits
  // that verdict only if its code is one that key makes: 'a' for 'A', 0x16 for 'V', 0x08 for
  // Backspace. A second character, or one after an intervening timer, is Other. A key-down of
  // unknown origin is Other, and one of System origin is Physical. The 0x01 WM_SYSCHAR after an
  // injected Alt+S is Other, because S does not make it.
  const Step steps[] = {
      {"nothing taken yet: a posted command", kCommand, 1, InputOrigin::Unknown, Taken::Other},
      {"the person's click", wm::kLButtonUp, 0, InputOrigin::Hardware, Taken::Physical},
      {"the person's A", wm::kKeyDown, 'A', InputOrigin::Hardware, Taken::Physical},
      {"its character, next", wm::kChar, 'a', InputOrigin::Unknown, Taken::Physical},
      {"a second character is posted", wm::kChar, 'b', InputOrigin::Unknown, Taken::Other},
      {"an injected B", wm::kKeyDown, 'B', InputOrigin::Injected, Taken::Injected},
      {"its character", wm::kChar, 'b', InputOrigin::Unknown, Taken::Injected},
      {"a posted Enter", wm::kKeyDown, vk::kReturn, InputOrigin::Unknown, Taken::Other},
      {"the system's own key", wm::kKeyDown, vk::kReturn, InputOrigin::System, Taken::Physical},
      {"a posted character after a timer", kTimer, 0, InputOrigin::Unknown, Taken::Other},
      {"...is nobody's", wm::kChar, 'c', InputOrigin::Unknown, Taken::Other},
      {"the person's Ctrl+V", wm::kKeyDown, 'V', InputOrigin::Hardware, Taken::Physical},
      {"its control character", wm::kChar, 0x16, InputOrigin::Unknown, Taken::Physical},
      {"the person's Backspace", wm::kKeyDown, 0x08, InputOrigin::Hardware, Taken::Physical},
      {"its character is its own key", wm::kChar, 0x08, InputOrigin::Unknown, Taken::Physical},
      {"an injected Alt+S", wm::kSysKeyDown, 'S', InputOrigin::Injected, Taken::Injected},
      {"a mnemonic that is not its character", wm::kSysChar, 0x01, InputOrigin::Unknown, Taken::Other},
  };
  TakenJudge judge;
  // A fresh judge reports Other before anything has been taken.
  EXPECT_EQ(judge.last(), Taken::Other);
  for (const Step& s : steps) {
    LoopMessage m;
    m.message = s.message;
    m.wParam = s.wParam;
    m.origin = s.origin;
    // Both the returned verdict and last() are checked after every step, so last() must always
    // hold the most recent verdict.
    EXPECT_EQ(judge.OnTaken(m), s.want) << s.what;
    EXPECT_EQ(judge.last(), s.want) << s.what;
  }
}

TEST(TakenJudge, ARemoteSessionIsStillThePersonsOwnInput) {
  TakenJudge judge;
  LoopMessage m;
  m.message = wm::kLButtonDown;
  m.origin = InputOrigin::Hardware;
  m.remoteSession = true;
  m.sent = true;  // never set for a message taken from the queue; ignored
  // Unlike IsPhysicalLoopMessage, which rejects remote-session input, the judge still counts a
  // hardware click from a remote session as Physical.
  EXPECT_EQ(judge.OnTaken(m), Taken::Physical);
}

TEST(OwnCalls, CountedPerThreadAndNested) {
  // Each OwnCallScope raises this thread's depth while it lives, so two nested scopes give 2.
  // Leaving each scope lowers it again, back to 0.
  EXPECT_EQ(OwnCallDepth(), 0);
  {
    OwnCallScope outer;
    {
      OwnCallScope inner;
      EXPECT_EQ(OwnCallDepth(), 2);
    }
    EXPECT_EQ(OwnCallDepth(), 1);
  }
  EXPECT_EQ(OwnCallDepth(), 0);
}

}  // namespace

// The input filter's decisions as plain functions of the facts the Win32 side gathers: which
// messages count as the person's own input, what the editor does with a message from another
// thread or process, and when a menu command counts as picked by hand. No windows.h here;
// the message numbers below are checked against windows.h by the Windows unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace input {

// Window messages the rules speak about.
namespace wm {
constexpr unsigned kNull = 0x0000;
constexpr unsigned kSetFocus = 0x0007;
constexpr unsigned kKillFocus = 0x0008;
constexpr unsigned kGetText = 0x000D;
constexpr unsigned kGetTextLength = 0x000E;
constexpr unsigned kGetObject = 0x003D;
constexpr unsigned kNcLButtonDown = 0x00A1;
constexpr unsigned kNcMButtonDblClk = 0x00A9;
constexpr unsigned kSetSel = 0x00B1;      // EM_SETSEL
constexpr unsigned kGetHandle = 0x00BD;   // EM_GETHANDLE
constexpr unsigned kReplaceSel = 0x00C2;  // EM_REPLACESEL
constexpr unsigned kGetLine = 0x00C4;     // EM_GETLINE
constexpr unsigned kEmUndo = 0x00C7;      // EM_UNDO
constexpr unsigned kKeyDown = 0x0100;
constexpr unsigned kKeyUp = 0x0101;
constexpr unsigned kChar = 0x0102;
constexpr unsigned kDeadChar = 0x0103;
constexpr unsigned kSysKeyDown = 0x0104;
constexpr unsigned kSysKeyUp = 0x0105;
constexpr unsigned kSysChar = 0x0106;
constexpr unsigned kSysDeadChar = 0x0107;
constexpr unsigned kMouseMove = 0x0200;
constexpr unsigned kLButtonDown = 0x0201;
constexpr unsigned kLButtonUp = 0x0202;
constexpr unsigned kLButtonDblClk = 0x0203;
constexpr unsigned kRButtonDown = 0x0204;
constexpr unsigned kRButtonUp = 0x0205;
constexpr unsigned kRButtonDblClk = 0x0206;
constexpr unsigned kMButtonDblClk = 0x0209;
constexpr unsigned kCut = 0x0300;
constexpr unsigned kCopy = 0x0301;
constexpr unsigned kPaste = 0x0302;
constexpr unsigned kUndo = 0x0304;
constexpr unsigned kPrint = 0x0317;
constexpr unsigned kPrintClient = 0x0318;
}  // namespace wm

// Virtual keys the rules need.
namespace vk {
constexpr unsigned kReturn = 0x0D;
constexpr unsigned kShift = 0x10;
constexpr unsigned kControl = 0x11;
constexpr unsigned kMenu = 0x12;
constexpr unsigned kLShift = 0xA0;
constexpr unsigned kRShift = 0xA1;
constexpr unsigned kLControl = 0xA2;
constexpr unsigned kRControl = 0xA3;
constexpr unsigned kLMenu = 0xA4;
constexpr unsigned kRMenu = 0xA5;
}  // namespace vk

// Where GetCurrentInputMessageSource says a message came from.
enum class InputOrigin { Unknown, Hardware, Injected, System };

enum class InputKind { Key, MouseButton, MouseMove, Char, Other };
// Key downs and ups, client and non-client mouse buttons, mouse moves, character messages.
InputKind KindOf(unsigned message);

// The character a physical key press is expected to produce as the very next message.
struct ExpectedChar {
  std::uint64_t counter = 0;  // main-loop message number; 0: none expected
  unsigned virtualKey = 0;
};

// The facts the main loop knows about the message it just took.
struct LoopMessage {
  unsigned message = 0;
  std::uintptr_t wParam = 0;
  bool remoteSession = false;
  bool sent = false;  // InSendMessage
  InputOrigin origin = InputOrigin::Unknown;
  std::uint64_t counter = 0;  // this message's number
  ExpectedChar expected;
};

// Whether the message is the person's own input. Keys and mouse messages: from the hardware
// (or the system itself), not sent, not over a remote session. Characters: only the very next
// message after a physical key press, and a control character only when it belongs to that
// key (Ctrl+A gives 1, and 1 + 0x40 is the virtual key of A; Backspace, Tab, Enter and Escape
// give their own virtual key).
bool IsPhysicalLoopMessage(const LoopMessage& m);

// The expected-character record after this message: set by a physical key-down, otherwise kept.
ExpectedChar ExpectAfter(const LoopMessage& m, bool physical, ExpectedChar current);

// Who caused a message that a loop of the thread took from its queue: the person at the
// keyboard or mouse, a program that injected input (SendInput), or nobody's input at all (a
// posted message, a timer).
enum class Taken { Other, Injected, Physical };

// Judges every message the loops of one thread take, as the main loop judges its own: keys and
// buttons by their origin, a character by the key press just before it. Over a remote desktop
// the remote person's keys and clicks count as theirs here: choosing a password or pressing a
// dialog's button hands no text out.
class TakenJudge {
 public:
  // `m.counter` and `m.expected` are the judge's own; `m.sent` is never set for a message taken
  // from the queue.
  Taken OnTaken(LoopMessage m);
  Taken last() const { return last_; }

 private:
  std::uint64_t counter_ = 0;
  ExpectedChar physical_;  // after the person's key press
  ExpectedChar input_;     // after any key press, injected ones too
  Taken last_ = Taken::Other;
};

// Messages that nobody may post to the editor or the find box: the main loop drops them and
// nested loops turn them into WM_NULL.
bool IsForbiddenPost(unsigned message);

// A key-down or mouse-button message cancels a pending menu pick.
bool CancelsPendingPick(unsigned message);

// What the editor's subclass does with a message.
enum class EditAction {
  PassOn,             // the edit control handles it
  EmptyText,          // WM_GETTEXT: an empty string, result 0
  ReturnZero,         // answered 0 without the edit control
  OwnPaste,           // the program's paste
  OwnUndo,            // the program's undo, result 1
  OwnCopy,            // copy through the clipboard guard (find box, own thread only)
  OwnCut,             // cut through the clipboard guard (find box, own thread only)
  Swallow,            // dropped silently, result 0
  SwallowWithNotice,  // dropped, and the status bar says why
  GuardSelection,     // passed on, but a selection it made is collapsed, with the notice
};

struct EditMessage {
  unsigned message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
  bool foreignSend = false;  // sent by another thread or process, not by our own calls
  bool physical = false;     // the person's own input
  bool leftButtonDown = false;
};

// The editor's rules.
EditAction EditorAction(const EditMessage& m);

// The find box's rules: the same reading and selecting rules as the editor; cut and copy
// requested by our own thread go through the clipboard guard, its context menu only by hand.
EditAction FindBoxAction(const EditMessage& m);

enum class FindBoxKey { PassOn, Copy, Cut, Paste, Swallow };
// Clipboard keys in the find box: Ctrl+Insert/Ctrl+C copy and Shift+Delete/Ctrl+X cut only by
// hand (otherwise swallowed silently); Shift+Insert/Ctrl+V paste. Whatever is acted on here
// is not passed on, so the edit control does not act on the same key a second time.
FindBoxKey FindBoxKeyAction(unsigned virtualKey, bool ctrl, bool shift, bool alt, bool physical);

// A selection as character offsets: start ≤ end.
struct Selection {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Selection&) const = default;
};

// After a key that was not the person's own: when it made a new non-empty selection, the
// selection collapses to the end that moved (the start when the end stayed). Nothing when the
// key selected nothing new.
std::optional<Selection> CollapseUnphysicalSelection(Selection before, Selection after);

// The facts about a WM_COMMAND that did not come from a control (lParam 0).
struct CommandFacts {
  unsigned id = 0;
  unsigned notifyCode = 0;  // HIWORD(wParam): 1 accelerator, 0 menu
  bool sent = false;
  bool inAccelerator = false;  // inside the main loop's TranslateAccelerator
  bool keyDownPhysical = false;
  bool currentPhysical = false;
  std::uint64_t loopCounter = 0;
  std::uint64_t now = 0;  // GetTickCount64
};

// The main loop's judgement of the message it is dispatching. A nested loop (a dialog, a message
// box, a menu, or one inside an accelerator's command) takes other messages meanwhile, and they
// must not inherit it.
struct DispatchFlags {
  bool currentPhysical = false;
  bool insideDispatch = false;
  bool inAccelerator = false;  // inside the main loop's TranslateAccelerator
  bool keyDownPhysical = false;

  // Any loop of the thread took a message from the queue.
  void OnMessageTaken();
};

// A menu pick the menu tracker vouched for when the menu closed.
struct PendingPick {
  bool valid = false;
  unsigned id = 0;
  std::uint64_t loopCounter = 0;
  std::uint64_t tick = 0;
};

constexpr std::uint64_t kPickLifetimeMs = 500;
constexpr std::uint64_t kPickLifetimeMessages = 8;

// Whether the command counts as physical. A menu command needs the pending pick of the same
// id, at most 500 ms and 8 main-loop messages old; otherwise only a command raised while the
// person's own message is being handled counts.
bool IsPhysicalCommand(const CommandFacts& c, const PendingPick& pending);

// The remote-session check from the registry: the console ("glass") session differs from ours.
bool IsRemoteByGlassSession(bool valueIsDword, std::uint32_t glassSession, bool haveOwnSession,
                            std::uint32_t ownSession);

// Counts the program's own reads and selections of the editor on this thread, so that a
// message it sends itself is never taken for another process's, even while a foreign message
// is being handled.
class OwnCallScope {
 public:
  OwnCallScope();
  ~OwnCallScope();
  OwnCallScope(const OwnCallScope&) = delete;
  OwnCallScope& operator=(const OwnCallScope&) = delete;
};
int OwnCallDepth();

}  // namespace input

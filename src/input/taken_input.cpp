#include "input/taken_input.h"

#include "input/input_filter.h"

namespace input {
namespace {

struct ThreadJudge {
  HHOOK hook = nullptr;
  int depth = 0;
  TakenJudge judge;
};

thread_local ThreadJudge t_judge;

LRESULT CALLBACK TakenHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    LoopMessage m;
    m.message = message->message;
    m.wParam = message->wParam;
    const InputKind kind = KindOf(message->message);
    if (kind == InputKind::Key || kind == InputKind::MouseButton || kind == InputKind::MouseMove)
      m.origin = CurrentOrigin();
    t_judge.judge.OnTaken(m);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

JudgeScope::JudgeScope() {
  if (t_judge.depth++ == 0)
    t_judge.hook = ::SetWindowsHookExW(WH_GETMESSAGE, TakenHook, nullptr, ::GetCurrentThreadId());
}

JudgeScope::~JudgeScope() {
  if (--t_judge.depth == 0 && t_judge.hook) {
    ::UnhookWindowsHookEx(t_judge.hook);
    t_judge.hook = nullptr;
  }
}

Taken CurrentTaken() {
  if (::InSendMessage()) return Taken::Other;
  if (t_judge.hook) return t_judge.judge.last();
  // Without the hook (the desktop refused it) only keys and clicks can be told apart, by the
  // origin of the message in hand; a character is then nobody's, which errs on the safe side.
  switch (CurrentOrigin()) {
    case InputOrigin::Hardware:
    case InputOrigin::System:
      return Taken::Physical;
    case InputOrigin::Injected:
      return Taken::Injected;
    case InputOrigin::Unknown:
      break;
  }
  return Taken::Other;
}

bool ByPerson() { return CurrentTaken() == Taken::Physical; }

bool FromInput() { return CurrentTaken() != Taken::Other; }

}  // namespace input

#include "mainwnd/command_ui.h"

#include <windows.h>

#include "input/input_rules.h"
#include "mainwnd/state.h"

namespace mainwnd {

bool InsertAtCursor(const WipedText& text) {
  WindowState& s = State();
  if (s.editor == nullptr) return false;
  s.insertRejected = false;
  // Without the edit control's own undo, which would keep a copy of the replaced text that
  // nothing wipes; the program's undo history takes the change.
  input::OwnCallScope own;
  ::SendMessageW(s.editor, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.data()));
  ::SendMessageW(s.editor, EM_SCROLLCARET, 0, 0);
  return !s.insertRejected;
}

bool WindowUsable() {
  const WindowState& s = State();
  return s.main != nullptr && ::IsWindow(s.main) && !s.closing;
}

}  // namespace mainwnd

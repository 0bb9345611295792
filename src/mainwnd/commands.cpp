// The command dispatcher of the main window: menu picks and accelerators end up here.
#include <algorithm>
#include <new>

#include "guard/capture.h"
#include "guard/clipboard.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "mainwnd/autolock.h"
#include "mainwnd/doc_commands.h"
#include "mainwnd/editor.h"
#include "mainwnd/find_bar.h"
#include "mainwnd/help_windows.h"
#include "input/input_rules.h"
#include "mainwnd/main_window.h"
#include "mainwnd/menus.h"
#include "mainwnd/state.h"
#include "mainwnd/view_menus.h"
#include "mainwnd/window_rules.h"
#include "msg/message_box.h"
#include "picosetup/prepare.h"

namespace mainwnd {

namespace {

bool FindBarVisible() {
  const WindowState& s = State();
  return s.findBar != nullptr && ::IsWindowVisible(s.findBar);
}

void SwitchFocus() {
  WindowState& s = State();
  if (FindBarVisible() && s.findBox != nullptr && ::GetFocus() == s.editor) {
    s.lastFocus = s.findBox;
    ::SetFocus(s.findBox);
  } else {
    FocusEditor();
  }
}

// The edit control that cut, copy, paste and select all act on: the find box when it has the
// focus, else the editor.
HWND FocusedEdit() {
  const WindowState& s = State();
  return s.findBox != nullptr && ::GetFocus() == s.findBox ? s.findBox : s.editor;
}

// Copies the selection of `edit` through the clipboard guard; with `cut`, removes it only
// when the copy succeeded.
void CopySelection(HWND edit, bool cut) {
  if (edit == nullptr) return;
  std::size_t start = 0;
  std::size_t end = 0;
  WipedText text;
  if (edit == State().editor) {
    text = ReadEditorText();
    GetEditorSelection(start, end);
  } else {
    input::OwnCallScope own;
    const int length = ::GetWindowTextLengthW(edit);
    text = WipedText(static_cast<std::size_t>(std::max(length, 0)));
    text.Truncate(static_cast<std::size_t>(std::max(::GetWindowTextW(edit, text.data(), length + 1), 0)));
    DWORD s = 0, e = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = s;
    end = e;
  }
  start = std::min(start, text.size());
  end = std::min(std::max(start, end), text.size());
  if (start == end) return;
  if (!guard::CopyText(edit, text.data() + start, end - start) || !cut) return;
  // Without the edit control's own undo, which would keep the cut text where nothing wipes it.
  ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
}

// Capture hiding on or off: stored in the document with its next save.
void ToggleCaptureHiding() {
  WindowState& s = State();
  const bool hide = !guard::CaptureHidingEnabled();
  guard::SetCaptureHiding(hide);
  s.settings.hideFromCapture = hide;
  s.settingsModified = true;
  ApplyCaptureHidingToWindows();
}

void Run(int id) {
  WindowState& s = State();
  switch (id) {
    case IDM_SAVE:
      Save(SaveMode::Save, nullptr, false);
      break;
    case IDM_SAVE_COPY:
      SaveCopyOrExport(false);
      break;
    case IDM_EXPORT:
      SaveCopyOrExport(true);
      break;
    case IDM_IMPORT:
      ImportCommand();
      break;
    case IDM_CHANGE_PASSWORD:
      ChangePassword();
      break;
    case IDM_INSERT_PASSWORD:
      InsertRandom(false);
      break;
    case IDM_INSERT_PASSPHRASE:
      InsertRandom(true);
      break;
    case IDM_EXIT:
      ::PostMessageW(s.main, WM_CLOSE, 0, 0);
      break;
    case IDM_UNDO:
      if (s.findBox != nullptr && ::GetFocus() == s.findBox) {
        ::SendMessageW(s.findBox, EM_UNDO, 0, 0);
      } else {
        UndoEditor();
      }
      break;
    case IDM_CUT:
      CopySelection(FocusedEdit(), true);
      break;
    case IDM_COPY:
      CopySelection(FocusedEdit(), false);
      break;
    case IDM_PASTE:
      PasteIntoEditor();
      break;
    case IDM_HIDE_CAPTURE:
      ToggleCaptureHiding();
      break;
    case IDM_PREPARE_PICO:
      picosetup::Prepare(s.main);
      break;
    case IDM_LOCK_5:
    case IDM_LOCK_10:
    case IDM_LOCK_30:
    case IDM_LOCK_NEVER:
      ChooseLockInterval(id);
      break;
    case IDM_SELECT_ALL:
      if (s.findBox != nullptr && ::GetFocus() == s.findBox) {
        input::OwnCallScope own;
        ::SendMessageW(s.findBox, EM_SETSEL, 0, -1);
      } else {
        SelectAllInEditor();
      }
      break;
    case IDM_SWITCH_FOCUS:
      SwitchFocus();
      break;
    case IDM_CLOSE_FIND:
      HideFindBar();
      break;
    case IDM_FIND:
      ShowFindBar();
      break;
    case IDM_FIND_NEXT:
    case IDM_FIND_PREVIOUS:
      // With the bar hidden the keys only open it, with the selected word to search for.
      if (FindBarVisible()) {
        FindNext(id == IDM_FIND_NEXT);
      } else {
        ShowFindBar();
      }
      break;
    case IDM_HOW_IT_WORKS:
      ShowHelpWindow(false);
      break;
    case IDM_ABOUT:
      ShowHelpWindow(true);
      break;
    case IDM_DONATE:
      OpenDonationPage();
      break;
    default:
      if (RunViewCommand(id)) break;
      // Not a command of the editor's: nothing happens.
      break;
  }
}

}  // namespace

void Command(int id, bool physical) {
  WindowState& s = State();
  if (id == IDM_LOCK_NOW) {
    // Locking runs first and always: under a dialog or a save it waits for them.
    Lock();
    return;
  }
  if (s.main == nullptr || s.busy || !::IsWindowEnabled(s.main)) return;
  if (CommandNeedsPhysicalInput(id, s.hasPassword) && !physical) {
    Notice("lista.jen_fyzicky");
    return;
  }
  try {
    Run(id);
  } catch (const std::bad_alloc&) {
    if (s.main != nullptr && ::IsWindow(s.main)) {
      msg::ShowOk(s.main, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"));
      RefreshTitle();
      RefreshStatus();
    }
    return;
  }
  if (s.main != nullptr && ::IsWindow(s.main) && !s.closing) {
    MenuBarCheck();
    SetupKnownPopups();
    RefreshTitle();
    RefreshStatus();
  }
}

}  // namespace mainwnd

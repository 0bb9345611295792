#include "pwd/password_edit.h"

#include <commctrl.h>

#include <string>

#include "input/input_filter.h"
#include "input/input_rules.h"
#include "input/taken_input.h"
#include "pwd/password_rules.h"

namespace pwd {
namespace {

constexpr UINT_PTR kSubclassId = 0x5057;  // "PW"

bool KeyIsDown(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

LRESULT CALLBACK PasswordEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR personOnly) {
  PasswordMessage m;
  m.edit.message = message;
  m.edit.wParam = wParam;
  m.edit.lParam = lParam;
  m.edit.foreignSend = input::IsForeignSend();
  m.ownCall = input::OwnCallDepth() > 0;
  m.taken = input::CurrentTaken();
  m.personOnly = personOnly != 0;
  if (message == WM_KEYDOWN) {
    m.ctrl = KeyIsDown(VK_CONTROL);
    m.shift = KeyIsDown(VK_SHIFT);
    DWORD start = 0, end = 0;
    ::DefSubclassProc(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    m.hasSelection = start != end;
  }
  if (message == WM_CONTEXTMENU) m.shownInClear = ::DefSubclassProc(edit, EM_GETPASSWORDCHAR, 0, 0) == 0;

  switch (PasswordEditAction(m)) {
    case PasswordAction::EmptyText:
      if (wParam > 0 && lParam != 0) reinterpret_cast<wchar_t*>(lParam)[0] = L'\0';
      return 0;
    case PasswordAction::ReturnZero:
      return 0;
    case PasswordAction::PassOn:
      break;
  }

  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      const LRESULT result = ::DefSubclassProc(edit, message, wParam, lParam);
      ::PostMessageW(::GetParent(edit), kMsgPasswordKey, static_cast<WPARAM>(::GetDlgCtrlID(edit)), 0);
      return result;
    }
    case WM_INPUTLANGCHANGE:
      ::PostMessageW(::GetParent(edit), kMsgInputLanguage, 0, 0);
      break;
    case WM_DESTROY:
      // Whatever path closed the dialog, the password does not outlive its box.
      WipePasswordEdit(edit);
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(edit, &PasswordEditProc, kSubclassId);
      break;
  }
  return ::DefSubclassProc(edit, message, wParam, lParam);
}

// Overwrites the password in the edit's own buffer, one character at a time: the edit control
// keeps a copy of whatever a replacement deletes in a temporary block it frees without
// wiping, so no replacement may ever delete more than one character of the password.
void OverwriteText(HWND edit, int length) {
  input::OwnCallScope own;
  for (int i = 0; i < length; ++i) {
    ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(i), static_cast<LPARAM>(i + 1));
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"-"));
  }
  ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  ::SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
}

// Gives the edit its largest text buffer now; its buffer only ever grows, so typing never
// moves the password into a new block and leaves the old one behind unwiped.
void ReserveBuffer(HWND edit) {
  input::OwnCallScope own;
  const std::wstring filler(static_cast<std::size_t>(kMaxPasswordLength) + 1, L'-');
  ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(filler.c_str()));
  ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
}

}  // namespace

bool ProtectPasswordEdit(HWND edit, bool personOnly) {
  const bool subclassed = ::SetWindowSubclass(edit, &PasswordEditProc, kSubclassId, personOnly ? 1 : 0) != FALSE;
  ReserveBuffer(edit);
  ::SendMessageW(edit, EM_LIMITTEXT, kMaxPasswordLength, 0);
  return subclassed;
}

void WipePasswordEdit(HWND edit) {
  int length = 0;
  {
    input::OwnCallScope own;
    length = static_cast<int>(::SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
  }
  OverwriteText(edit, length);
}

void ReadPassword(HWND edit, CryptoPP::SecBlock<wchar_t>& password, bool clear) {
  CryptoPP::SecBlock<wchar_t> buffer;  // wiped on release
  buffer.CleanNew(kMaxPasswordLength + 1);  // zero-filled: the size constructor leaves it as it was
  int length = 0;
  {
    input::OwnCallScope own;
    length = static_cast<int>(
        ::SendMessageW(edit, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data())));
  }
  if (length < 0) length = 0;
  password.Assign(buffer.data(), static_cast<std::size_t>(length));
  if (clear) WipePasswordEdit(edit);
}

void SetPasswordChar(HWND edit, wchar_t character) {
  input::OwnCallScope own;
  ::SendMessageW(edit, EM_SETPASSWORDCHAR, character, 0);
  ::InvalidateRect(edit, nullptr, TRUE);
}

}  // namespace pwd

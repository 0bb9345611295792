#include "ui/dialog.h"

#include <new>

#include "guard/capture.h"
#include "input/taken_input.h"
#include "ui/look.h"

namespace dlg {

INT_PTR Dialog::RunModal(HINSTANCE instance, int templateId, HWND owner) {
  // While a dialog is open its thread's messages are judged, so that its buttons can tell the
  // person's click from another program's message (ByPerson).
  input::JudgeScope judged;
  return ::DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), owner, &Dialog::Procedure,
                           reinterpret_cast<LPARAM>(this));
}

bool Dialog::ByPerson() { return input::ByPerson(); }

void Dialog::End(INT_PTR result) { ::EndDialog(hwnd_, result); }

bool Dialog::UseLook(int layoutWidthDlu, bool keepTop) {
  return AttachLook(hwnd_, layoutWidthDlu, [this](Layout& layout) { OnLayout(layout); }, keepTop);
}

INT_PTR CALLBACK Dialog::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* self = nullptr;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lParam);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
  } else {
    self = reinterpret_cast<Dialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Messages that arrive before WM_INITDIALOG (WM_SETFONT and the like) get the default.
  if (self == nullptr) return FALSE;
  try {
    return self->Route(message, wParam, lParam);
  } catch (const std::bad_alloc&) {
    // Out of memory inside the dialog: it ends without a result, and the caller decides.
    ::EndDialog(hwnd, 0);
    return TRUE;
  }
}

INT_PTR Dialog::Route(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Every dialog of the program hides from screen capture as the main window does.
      guard::ApplyCaptureHiding(hwnd_);
      return OnInit() ? TRUE : FALSE;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_CLOSE:
      OnClose();
      return TRUE;
    case WM_DRAWITEM:
      return OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) ? TRUE : FALSE;
    case WM_DESTROY:
      OnDestroy();
      ::SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
      return FALSE;
  }
  INT_PTR result = FALSE;
  return OnMessage(message, wParam, lParam, result) ? result : FALSE;
}

}  // namespace dlg

// The base of every modal dialog built from a dialog template. The dialog procedure behind it
// only routes: each message that does work goes to one virtual handler of the subclass. A
// dialog takes the owner-drawn look and the layout engine with UseLook (ui/look.h) and lays
// itself out in OnLayout; template positions are never used.
#pragma once

#include <windows.h>

#include "ui/layout.h"

namespace dlg {

class Dialog {
 public:
  Dialog() = default;
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally on the calling thread and its desktop, owned by `owner` (may be
  // null). Returns the value given to End, or -1 when the dialog could not be created.
  INT_PTR RunModal(HINSTANCE instance, int templateId, HWND owner);

  HWND Handle() const { return hwnd_; }
  HWND Item(int id) const { return ::GetDlgItem(hwnd_, id); }

 protected:
  // WM_INITDIALOG. Return true to let the system focus the first tab stop, false when the
  // handler has set the focus itself.
  virtual bool OnInit() = 0;
  // WM_COMMAND from a control, a menu or the dialog manager (IDOK, IDCANCEL).
  virtual void OnCommand(int id, int notifyCode, HWND control) {}
  // WM_CLOSE: title-bar close and Alt+F4.
  virtual void OnClose() {}
  // WM_DRAWITEM of an owner-drawn control; true when the item was drawn.
  virtual bool OnDrawItem(const DRAWITEMSTRUCT& item) { return false; }
  // WM_DESTROY: release what the dialog created for its window.
  virtual void OnDestroy() {}
  // Any other message (timers, notifications, colours, private messages): true, with the
  // dialog procedure's result in `result`, when handled.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) { return false; }

  // The message in hand is the person's own click or key (not another program's message or
  // injected input): buttons that choose or reveal something act only then.
  static bool ByPerson();

  // Ends the modal loop with the result.
  void End(INT_PTR result);

  // Attaches the look (from OnInit, after the texts are set) with OnLayout as the layout.
  // False when it could not be attached.
  bool UseLook(int layoutWidthDlu, bool keepTop = false);
  // The dialog's rows, top to bottom (see ui/layout.h). Run again on every Relayout.
  virtual void OnLayout(Layout& layout) {}

 private:
  static INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Route(UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
};

}  // namespace dlg

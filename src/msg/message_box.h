// The program's only message box: a modal dialog with a kind icon, an optional heading, a
// body and catalog-labelled buttons. Every error, warning, information and question goes
// through it; the Windows message box is never used.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "base/unique_handle.h"
#include "msg/message_rules.h"
#include "ui/dialog.h"

namespace msg {

// Shows `text` (already translated; a heading before a blank line) and blocks until the
// dialog closes, running a modal loop on the calling thread and its desktop. `owner` may be
// null. An empty button list shows OK. `defaultId` 0 makes the first button the default.
// Returns the id of the button chosen, or the close result when the dialog was closed,
// could not be shown or ended without a result.
int Show(HWND owner, Kind kind, const std::wstring& text, const std::vector<Button>& buttons,
         int defaultId, bool bringToFront);

// Show with the one button OK.
int ShowOk(HWND owner, Kind kind, const std::wstring& text, bool bringToFront = false);

// Show with MessageBox-style flags: icon bits 0x10 error, 0x20 question, 0x30 warning, other
// information; button bits 3 Yes/No/Cancel, 4 Yes/No, other OK; 0x100 makes the second
// button the default; 0x10000 brings the dialog to the front; 0x20000 makes Yes answer only
// to the person's own click or key.
int ShowFlags(HWND owner, const std::wstring& text, unsigned flags);

// Dialog 304 itself; the three functions above build its arguments and run it.
class Message : public dlg::Dialog {
 public:
  struct Arguments {
    Kind kind = Kind::Information;
    std::wstring heading;
    std::wstring body;
    bool longBody = false;
    std::vector<Button> buttons;  // never empty
    int defaultId = kOk;
    bool bringToFront = false;
    HWND owner = nullptr;
  };

  explicit Message(Arguments arguments) : args_(std::move(arguments)) {}
  ~Message() override;

 protected:
  bool OnInit() override;
  void OnCommand(int id, int notifyCode, HWND control) override;
  void OnClose() override;
  bool OnDrawItem(const DRAWITEMSTRUCT& item) override;
  void OnDestroy() override;

 private:
  void SetTexts();
  void SetButtons();
  void SetIcons();
  void UseLongBody();
  void OnLayout(dlg::Layout& layout) override;

  Arguments args_;
  HICON kindIcon_ = nullptr;
  int iconSize_ = 32;
};

}  // namespace msg

// The recovery-code dialog (dialog 303): shows a new board secret's code exactly once, or
// takes a code typed by hand to prepare a replacement board. Both run on the secure desktop
// (or, when that cannot be shown, on the regular one, which the dialog then says).
#pragma once

#include <windows.h>

#include <cryptopp/secblock.h>

#include <string>

#include "base/unique_handle.h"
#include "ui/dialog.h"

namespace picosetup {

// Shows the code of the 32-byte secret until the user confirms it was written down by typing
// its last group. False when the dialog could not be shown.
bool ShowRecoveryCode(HWND owner, const CryptoPP::SecByteBlock& secret);

// Asks for a code until a valid one is given (typos and older codes are explained and asked
// again). True with its 32-byte secret in `secret`; false when the user cancelled or the
// dialog could not be shown.
bool EnterRecoveryCode(HWND owner, CryptoPP::SecByteBlock& secret);

class CRecoveryDlg : public dlg::Dialog {
 public:
  explicit CRecoveryDlg(bool show) : showMode(show) {}
  ~CRecoveryDlg() override;

  // Runs the dialog without owner on the calling thread's desktop: 1 after OK, 0 after
  // Cancel, -1 when it could not be created.
  INT_PTR Run(HWND owner);

  const bool showMode;
  // Show mode: the code as displayed (with line breaks). Entry mode: the text entered.
  CryptoPP::SecBlock<wchar_t> text;
  // Show mode: the code's last group, expected as confirmation.
  std::wstring lastGroup;

 protected:
  bool OnInit() override;
  void OnCommand(int id, int notifyCode, HWND control) override;
  void OnClose() override;
  void OnDestroy() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  void OnLayout(dlg::Layout& layout) override;

 private:
  void SetTexts(bool secure);
  void SetUpCodeDisplay();
  bool Confirmed() const;
  void Accept();
  void Cancel();
  void RefreshLayoutLine();

  base::UniqueGdi codeFont_;
  std::wstring codeSample_;  // five lines as wide as the code's, for the layout
};

}  // namespace picosetup

// The hardware-key waiting dialog (dialog 302): asks for the board and a press of its button
// while a worker thread runs the device procedure, repeats the request each time the board
// reports that nobody pressed the button, and hands the result back to its caller. The same
// dialog, in its second mode, runs the steps of a board's preparation.
//
// Created on the caller's stack, configured through its public fields, run with Run; after
// it has ended the caller reads the result fields.
#pragma once

#include <windows.h>

#include <cryptopp/secblock.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "fwload/loader.h"
#include "pico/error.h"
#include "pico/protocol.h"
#include "ui/dialog.h"

namespace picosetup {

// Private messages of the dialog: the worker has finished; a new phase (pico::Phase in wParam,
// the job's token in lParam).
inline constexpr UINT kWorkerFinished = WM_APP + 1;
inline constexpr UINT kWorkerPhase = WM_APP + 2;

class CPicoDlg : public dlg::Dialog {
 public:
  enum Mode : int { kRespond = 0, kPrepare = 1 };

  CPicoDlg() = default;
  ~CPicoDlg() override;

  // Runs the dialog modally over `owner` (may be null). Returns the dialog's end value: the
  // pressed button's id after a cancelled run, 1 otherwise, -1 when it could not be shown.
  INT_PTR Run(HWND owner);

  // Inputs.
  int mode = kRespond;
  const CryptoPP::SecByteBlock* data = nullptr;  // respond: the challenge; prepare: the secret or null
  bool acceptOldChip = false;
  std::wstring message;                          // first text of the message area
  bool showRecoveryButton = false;
  // Results.
  CryptoPP::SecByteBlock result;                 // respond: the 32-byte response
  pico::Error resultCode = pico::Error::Cancelled;
  std::int32_t resultStep = 0;
  bool resultWasLocked = false;
  std::wstring port;                             // prepare: only this port (empty: any)
  std::wstring resultPort;
  std::uint16_t pressedButton = 0;               // 0, IDCANCEL or the recovery-code button

  // The job one worker runs. Owned by the dialog; the worker writes its results, the dialog
  // reads them only after the worker thread has ended.
  struct Job {
    int mode = kRespond;
    bool acceptOldChip = false;
    const CryptoPP::SecByteBlock* data = nullptr;
    HANDLE cancel = nullptr;
    HWND dialog = nullptr;
    CryptoPP::SecByteBlock response;
    pico::Error resultCode = pico::Error::Cancelled;
    std::int32_t step = 0;
    bool wasLocked = false;
    std::wstring port;
    std::wstring resultPort;
    // Set by the worker as its last act. The dialog trusts a "finished" message only when this
    // says so: anyone can post one, and waiting for a worker that has not finished would hang
    // the dialog's thread, the only one that can cancel it.
    std::atomic<bool> finished{false};
    // Random, and carried by every phase message: another program cannot guess it to show a
    // phase of its own (a busy phase would take the Cancel button away).
    std::uint64_t token = 0;
  };
  static DWORD WINAPI Worker(LPVOID job);

 protected:
  bool OnInit() override;
  void OnCommand(int id, int notifyCode, HWND control) override;
  void OnClose() override;
  void OnDestroy() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  void OnLayout(dlg::Layout& layout) override;

 private:
  void SetTexts();
  void SetUpActivityBar();
  void Place(HWND owner);
  bool StartWorker();
  void StopWorker();
  void OnWorkerFinished();
  void PressButton(int id);
  void SetBusy(bool on);
  void SetMessage(const std::wstring& text);
  void WatchLoader();
  void OnLoaderTick();
  void OnPhase(pico::Phase phase);

  HWND owner_ = nullptr;
  std::unique_ptr<Job> job_;
  base::UniqueKernel workerThread_;
  base::UniqueKernel cancelEvent_;
  bool busy_ = false;
  std::vector<std::wstring> laterMessages_;  // the texts the message area may show later
  std::shared_ptr<fwload::Loader> loader_;  // prepare mode: the running preparation's loader
  fwload::LoadState loaderSeen_{};
};

}  // namespace picosetup

/*
 * The modal prompt that runs one hardware-key procedure, either answering a challenge or preparing
 * a board, on a worker thread and shows its progress. StartWorker fills a Job with the request, a
 * random token, the cancel event and the dialog handle. Worker runs Respond or Prepare with that
 * Job, posts phase messages tagged with the token and ends with a finished message. The UI thread
 * accepts phases only for the current unfinished job; on finish it joins the thread and either
 * restarts after an unanswered Timeout or copies the results out and ends the dialog. Cancel and
 * recovery only set the cancel event and wait for the worker's report.
 */
#include "picosetup/pico_dialog.h"

#include <algorithm>
#include <new>
#include <utility>

#include "crypto/random_source.h"
#include "fwload/loader.h"
#include "fwload/system_volumes.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "pico/protocol.h"
#include "picosetup/prepare.h"
#include "ui/look.h"
#include "ui/theme.h"

namespace picosetup {

namespace {

constexpr wchar_t kKeySymbol = 0xE88E;
constexpr int kLayoutWidth = 260;
constexpr UINT_PTR kLoaderTimer = 24100;
constexpr UINT kLoaderPollMs = 200;

// The text the message area shows for a loader state; empty for Idle.
std::wstring LoaderText(fwload::LoadState state) {
  const char* key = fwload::StateTextKey(state);
  // A null key or an empty key gives an empty text, which OnLoaderTick never shows.
  return key != nullptr && *key != '\0' ? i18n::Tr(key) : std::wstring();
}

}  // namespace

CPicoDlg::~CPicoDlg() { StopWorker(); }

INT_PTR CPicoDlg::Run(HWND owner) {
  owner_ = owner;
  return RunModal(::GetModuleHandleW(nullptr), IDD_PICO_PROMPT, owner);
}

bool CPicoDlg::OnInit() {
  HWND dialog = Handle();
  ::SetDlgItemTextW(dialog, IDC_PICO_MESSAGE, message.c_str());
  dlg::ShowItem(dialog, IDC_PICO_RECOVERY, showRecoveryButton);
  SetTexts();
  SetUpActivityBar();
  if (UseLook(kLayoutWidth)) {
    dlg::SetItemStyle(dialog, IDC_PICO_ICON, dlg::ItemKind::KindIcon, kKeySymbol, theme::kAccent);
    dlg::SetItemStyle(dialog, IDC_PICO_NOTE, dlg::ItemKind::SecondaryText, 0, theme::kSecondaryText);
    if (dlg::IsItemVisible(dialog, IDC_PICO_ACTIVITY)) {
      dlg::SetItemStyle(dialog, IDC_PICO_ACTIVITY, dlg::ItemKind::Progress, 0, theme::kAccent);
    }
    dlg::Relayout(dialog);
  }
  Place(owner_);
  ::SetForegroundWindow(dialog);
  ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDCANCEL)), TRUE);

  // The loader is watched only during preparation, matching Worker, which adds the loader only in
  // kPrepare mode.
  if (mode == kPrepare) WatchLoader();

  // The manual-reset event must exist before StartWorker because the Job carries its handle; if it
  // cannot be created or the worker cannot start, the dialog ends with IoError.
  cancelEvent_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!cancelEvent_ || !StartWorker()) {
    resultCode = pico::Error::IoError;
    End(1);
  }
  return false;
}

void CPicoDlg::SetTexts() {
  HWND dialog = Handle();
  ::SetWindowTextW(dialog, i18n::Tr("pico.titulek").c_str());
  ::SetDlgItemTextW(dialog, IDC_PICO_HEADING, i18n::Tr("pico.nadpis").c_str());
  ::SetDlgItemTextW(dialog, IDC_PICO_NOTE, i18n::Tr("pico.poznamka").c_str());
  ::SetDlgItemTextW(dialog, IDC_PICO_RECOVERY, i18n::Tr("pico.ze_zalozniho_kodu").c_str());
  ::SetDlgItemTextW(dialog, IDCANCEL, i18n::Tr("tlacitko.storno").c_str());
  // The message area keeps the height of the tallest text it may show, so that the dialog
  // does not jump when the request is repeated.
  laterMessages_ = {i18n::Tr("pico.opakovani")};
  // The extra texts are exactly those that OnPhase and OnLoaderTick may show, and only when a
  // loader exists in kPrepare mode.
  if (mode == kPrepare && CurrentLoader()) {
    for (const char* key : {"pico.firmware.nahrava", "pico.firmware.nahrano", "pico.firmware.selhalo", "pico.zamyka_se",
                            "pico.ulozit_vyzva", "pico.uklada_se"}) {
      laterMessages_.push_back(i18n::Tr(key));
    }
  }
}

void CPicoDlg::WatchLoader() {
  // A board plugged in with its button held gets the firmware during any step; the dialog
  // tells what the loader is doing.
  loader_ = CurrentLoader();
  if (!loader_) return;
  loader_->Reset();
  loaderSeen_ = fwload::LoadState::Idle;
  ::SetTimer(Handle(), kLoaderTimer, kLoaderPollMs, nullptr);
}

void CPicoDlg::OnLoaderTick() {
  if (!loader_) return;
  const fwload::LoadState state = loader_->State();
  // Only changes are shown, and only when the new text is non-empty and differs from the previous
  // one, so a return to Idle leaves the last message in place.
  if (state == loaderSeen_) return;
  const std::wstring previous = LoaderText(loaderSeen_);
  loaderSeen_ = state;
  const std::wstring text = LoaderText(state);
  if (!text.empty() && text != previous) SetMessage(text);
}

void CPicoDlg::OnPhase(pico::Phase phase) {
  // Phases are ignored in respond mode and whenever no worker runs.
  if (mode != kPrepare || !workerThread_) return;
  // After a press the buttons stay disabled: waiting phases then change nothing, while Locking and
  // Storing still update the message.
  const bool pressed = pressedButton != 0;
  switch (phase) {
    case pico::Phase::Searching:
    case pico::Phase::PressToLock:
      if (!pressed) SetBusy(false);
      break;
    case pico::Phase::Locking:
      SetMessage(i18n::Tr("pico.zamyka_se"));
      SetBusy(true);
      break;
    case pico::Phase::PressToStore:
      if (!pressed) {
        SetMessage(i18n::Tr("pico.ulozit_vyzva"));
        SetBusy(false);
      }
      break;
    case pico::Phase::Storing:
      SetMessage(i18n::Tr("pico.uklada_se"));
      SetBusy(true);
      break;
  }
}

void CPicoDlg::SetUpActivityBar() {
  // A moving bar is only a distraction where the user asked for no animations, and it has no
  // high-contrast form.
  const bool shown = theme::AnimationsEnabled() && theme::CurrentMode() != theme::Mode::HighContrast;
  dlg::ShowItem(Handle(), IDC_PICO_ACTIVITY, shown);
}

void CPicoDlg::Place(HWND owner) {
  HWND dialog = Handle();
  const bool overOwner = owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner);
  dlg::CenterOnOwner(dialog, overOwner ? owner : nullptr);
  // Without an owner nothing keeps the prompt above the window the user is looking at.
  if (owner == nullptr) ::SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CPicoDlg::OnLayout(dlg::Layout& layout) {
  layout.Header(10);
  layout.ChangingText(IDC_PICO_MESSAGE, 6, laterMessages_);
  layout.Fixed(IDC_PICO_ACTIVITY, 4, 40, 4);
  layout.Text(IDC_PICO_NOTE, 4);
  constexpr int kButtonGap = 6;
  const int rowTop = layout.Top() + layout.Y(kButtonGap) + layout.Y(8);
  layout.Buttons(kButtonGap, {IDCANCEL});
  if (layout.Visible(IDC_PICO_RECOVERY)) {
    // The width is at least X(56); a longer one-line label widens it by X(20) beyond its text.
    const int width = std::max(layout.X(56),
                               layout.Measure(IDC_PICO_RECOVERY, 1, dlg::TextFlow::OneLine).width + layout.X(20));
    layout.Place(IDC_PICO_RECOVERY, dlg::Rect{layout.X(12), rowTop, layout.X(12) + width, rowTop + layout.Y(14)});
  }
}

bool CPicoDlg::StartWorker() {
  auto job = std::make_unique<Job>();
  job->mode = mode;
  job->acceptOldChip = acceptOldChip;
  job->data = data;
  job->cancel = cancelEvent_.get();
  job->dialog = Handle();
  job->port = port;
  // The random token marks this job's phase messages. Failing to get random bytes fails the start
  // before any thread exists.
  if (!cryptolayer::detail::RandomFill(reinterpret_cast<std::uint8_t*>(&job->token), sizeof job->token)) return false;
  job_ = std::move(job);  // the previous job's response block is wiped as it goes
  // The thread reads the Job through job_, so job_ must outlive it; OnDestroy therefore stops the
  // worker before resetting job_.
  HANDLE thread = ::CreateThread(nullptr, 0, &CPicoDlg::Worker, job_.get(), 0, nullptr);
  if (thread == nullptr) return false;
  workerThread_.reset(thread);
  return true;
}

DWORD WINAPI CPicoDlg::Worker(LPVOID param) {
  // The worker touches only the Job and posts messages; dialog state is changed only on the UI
  // thread.
  Job& job = *static_cast<Job*>(param);
  try {
    pico::Devices devices = pico::SerialDevices();
    if (job.mode == kPrepare) {
      if (std::shared_ptr<fwload::Loader> loader = CurrentLoader()) devices = fwload::WithLoader(devices, loader);
    }
    if (job.mode == kRespond) {
      // Missing challenge data yields IoError without any device being opened.
      job.resultCode = job.data != nullptr ? pico::Respond(*job.data, job.response, job.cancel, devices)
                                           : pico::Error::IoError;
    } else {
      pico::PrepareOptions options;
      options.acceptOldChip = job.acceptOldChip;
      HWND dialog = job.dialog;
      const std::uint64_t token = job.token;
      // Captures copies of the handle and the token, not the Job, and OnMessage checks the token
      // before using a phase.
      options.onPhase = [dialog, token](pico::Phase phase) {
        ::PostMessageW(dialog, kWorkerPhase, static_cast<WPARAM>(phase), static_cast<LPARAM>(token));
      };
      options.stepOut = &job.step;
      options.wasLockedOut = &job.wasLocked;
      options.port = job.port;
      options.portOut = &job.resultPort;
      job.resultCode = pico::Prepare(job.data, job.cancel, devices, std::move(options));
    }
  } catch (...) {
    // Any exception becomes IoError, so the finished message below is still posted.
    job.resultCode = pico::Error::IoError;
  }
  // Set before posting; OnWorkerFinished and the phase filter both check it.
  job.finished = true;
  ::PostMessageW(job.dialog, kWorkerFinished, 0, 0);
  return 0;
}

bool CPicoDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  if (msg == kWorkerFinished) {
    OnWorkerFinished();
    result = TRUE;
    return true;
  }
  if (msg == kWorkerPhase) {
    // Only the preparation steps show their phases; the prompt has one request. A phase counts
    // only while a worker runs; one posted by another program afterwards changes nothing.
    if (!workerThread_ || !job_ || job_->finished || static_cast<std::uint64_t>(lParam) != job_->token) {
      result = TRUE;
      return true;
    }
    OnPhase(static_cast<pico::Phase>(wParam));
    result = TRUE;
    return true;
  }
  if (msg == WM_TIMER && wParam == kLoaderTimer) {
    OnLoaderTick();
    result = 0;
    return true;
  }
  return false;
}

void CPicoDlg::OnWorkerFinished() {
  if (!workerThread_ || !job_ || !job_->finished) return;
  ::WaitForSingleObject(workerThread_.get(), INFINITE);
  workerThread_.reset();

  if (job_->resultCode == pico::Error::Timeout && pressedButton == 0) {
    // Nobody pressed the button in time: ask again, for as long as the user wants.
    SetBusy(false);
    SetMessage(i18n::Tr("pico.opakovani"));
    if (StartWorker()) return;
    // If the new request cannot start, the dialog ends with IoError.
    job_.reset();
    resultCode = pico::Error::IoError;
    End(1);
    return;
  }

  pico::Error code = job_->resultCode;
  // A response that arrived together with the press of Cancel is still used.
  if (pressedButton != 0 && code != pico::Error::Ok && code != pico::Error::DeviceFailure) {
    code = pico::Error::Cancelled;
  }
  resultCode = code;
  resultStep = job_->step;
  resultWasLocked = job_->wasLocked;
  resultPort = job_->resultPort;
  // The response moves out only on Ok; otherwise it is dropped with the job.
  if (code == pico::Error::Ok) result.swap(job_->response);
  job_.reset();
  // Ends with the pressed button's id, such as IDC_PICO_RECOVERY, when a press led to Cancelled,
  // and with 1 in every other case.
  End(pressedButton != 0 && code == pico::Error::Cancelled ? pressedButton : 1);
}

void CPicoDlg::OnCommand(int id, int notifyCode, HWND) {
  // Notification 1 comes from an accelerator, so a keyboard shortcut counts as a click.
  if (notifyCode != BN_CLICKED && notifyCode != 1) return;
  // Cancel only ends the prompt, for anyone; the recovery code is the person's choice.
  if (id == IDCANCEL || (id == IDC_PICO_RECOVERY && ByPerson())) PressButton(id);
}

void CPicoDlg::OnClose() { PressButton(IDCANCEL); }

void CPicoDlg::PressButton(int id) {
  // The worker ends on the cancel event; the dialog closes when it reports back.
  if (!workerThread_ || busy_ || pressedButton != 0) return;
  // The recovery choice is accepted only when its button is shown.
  if (id == IDC_PICO_RECOVERY && !showRecoveryButton) return;
  pressedButton = static_cast<std::uint16_t>(id);
  ::SetEvent(cancelEvent_.get());
  SetBusy(true);
}

void CPicoDlg::SetBusy(bool on) {
  const bool was = busy_;
  busy_ = on;
  HWND dialog = Handle();
  ::EnableWindow(Item(IDCANCEL), on ? FALSE : TRUE);
  if (showRecoveryButton) ::EnableWindow(Item(IDC_PICO_RECOVERY), on ? FALSE : TRUE);
  // When the buttons come back after a busy spell, focus returns to Cancel because a disabled
  // control cannot keep it.
  if (!on && was) ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDCANCEL)), TRUE);
}

void CPicoDlg::SetMessage(const std::wstring& text) {
  HWND dialog = Handle();
  ::SetDlgItemTextW(dialog, IDC_PICO_MESSAGE, text.c_str());
  dlg::Relayout(dialog);
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, Item(IDC_PICO_MESSAGE), OBJID_CLIENT, CHILDID_SELF);
}

void CPicoDlg::StopWorker() {
  // The event is manual-reset and stays set, so the worker sees it at whatever wait it has
  // reached; the join then blocks until it returns.
  if (workerThread_) {
    ::SetEvent(cancelEvent_.get());
    ::WaitForSingleObject(workerThread_.get(), INFINITE);
    workerThread_.reset();
  }
}

void CPicoDlg::OnDestroy() {
  if (loader_) {
    ::KillTimer(Handle(), kLoaderTimer);
    loader_.reset();
  }
  // The worker reads both the Job and the cancel event, so it is stopped before either is
  // released.
  StopWorker();
  job_.reset();
  cancelEvent_.reset();
}

}  // namespace picosetup

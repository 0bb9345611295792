#include "mainwnd/autolock.h"

#include <wtsapi32.h>

#include <string>

#include "guard/clipboard.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "mainwnd/activity_clock.h"
#include "mainwnd/doc_commands.h"
#include "mainwnd/lock_rules.h"
#include "mainwnd/menu_draw.h"
#include "mainwnd/menus.h"
#include "mainwnd/state.h"
#include "pwd/secure_desktop.h"

namespace mainwnd {

namespace {

struct LastInput {
  bool known = false;
  std::uint32_t time = 0;
};

// The person's last key or mouse input anywhere in the session, not only in this program.
// Input another program injects does not count (see activity_clock.h). While a password
// dialog is on the secure desktop the hooks, which watch this desktop, see none of the typing
// there; the session's own count stands in for that time - no other program can put input
// on that desktop.
LastInput SessionLastInput() {
  StartActivityClock();
  if (securedesk::SecureDesktopShown()) {
    LASTINPUTINFO info{sizeof info};
    if (::GetLastInputInfo(&info)) NoteActivity(info.dwTime);
  }
  const ActivityTime last = LastPhysicalInput();
  return {last.known, last.time};
}

LockView CurrentView() {
  const WindowState& s = State();
  LockView v;
  v.hasPassword = s.hasPassword;
  // The document stores an unsigned count; the window state keeps it in an int.
  v.lockMinutes = static_cast<std::uint32_t>(s.settings.lockMinutes);
  v.saveBusy = s.busy;
  v.closing = s.closing;
  v.windowEnabled = s.main != nullptr && ::IsWindowEnabled(s.main);
  v.deferred = s.deferredLock;
  v.lockFailed = s.lockFailed;
  v.lockFailedAt = s.lockFailedAt;
  v.lockFailedTick = s.lockFailedTick;
  const LastInput input = SessionLastInput();
  v.lastInputKnown = input.known;
  v.lastInput = input.time;
  if (input.known) {
    const std::uint64_t idle = IdleMs(static_cast<std::uint32_t>(::GetTickCount()), input.time);
    v.idleMs = idle * kLockMinuteMs / LockMinuteMs();
  }
  return v;
}

struct Interval {
  int id;
  int minutes;
};
constexpr Interval kIntervals[] = {
    {IDM_LOCK_5, 5}, {IDM_LOCK_10, 10}, {IDM_LOCK_30, 30}, {IDM_LOCK_NEVER, 0}};

// The submenu that directly holds the item, and its position there.
bool FindItem(HMENU menu, UINT id, HMENU& owner, int& position) {
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (::GetMenuItemID(menu, i) == id) {
      owner = menu;
      position = i;
      return true;
    }
    if (HMENU sub = ::GetSubMenu(menu, i); sub != nullptr && FindItem(sub, id, owner, position)) return true;
  }
  return false;
}

// A radio check that keeps the item's other type bits (owner drawing of the dark theme).
void SetRadio(HMENU menu, UINT id, bool checked) {
  MENUITEMINFOW info{sizeof info};
  info.fMask = MIIM_FTYPE | MIIM_STATE;
  if (!::GetMenuItemInfoW(menu, id, FALSE, &info)) return;
  info.fType |= MFT_RADIOCHECK;
  info.fState = checked ? (info.fState | MFS_CHECKED) : (info.fState & ~static_cast<UINT>(MFS_CHECKED));
  ::SetMenuItemInfoW(menu, id, FALSE, &info);
}

}  // namespace

void Lock() {
  WindowState& s = State();
  if (s.main == nullptr || s.closing || !::IsWindow(s.main)) return;
  switch (DecideLockRequest(s.hasPassword, s.busy, ::IsWindowEnabled(s.main) != FALSE)) {
    case LockRequest::Ignore:
      s.deferredLock = false;
      return;
    case LockRequest::Defer:
      s.deferredLock = true;
      RefreshStatus();
      return;
    case LockRequest::Run:
      break;
  }
  s.deferredLock = false;
  if (s.textModified || s.settingsModified) {
    if (!Save(SaveMode::Lock, nullptr, true)) {
      // The save has said why; the text stays, and the automatic lock waits for the person.
      if (s.main == nullptr || s.closing) return;
      const LastInput input = SessionLastInput();
      s.lockFailed = true;
      s.lockFailedAt = input.known ? input.time : 0;
      s.lockFailedTick = static_cast<std::uint32_t>(::GetTickCount());
      RefreshStatus();
      return;
    }
    if (s.main == nullptr || s.closing) return;
  }
  guard::ClearClipboardIfOurs(s.main, guard::kClipboardAttemptsAtExit);
  ::EndMenu();  // a menu left open does not outlive the window
  s.locked = true;
  s.closing = true;
  ::DestroyWindow(s.main);
}

void AutoLockTick() {
  WindowState& s = State();
  if (s.main == nullptr) return;
  const TimerStep step = DecideTimerStep(CurrentView());
  if (step.clearDeferred) s.deferredLock = false;
  if (step.clearFailed) s.lockFailed = false;
  if (step.lock) Lock();
}

void OnSessionChange(WPARAM event) {
  if (event == WTS_SESSION_LOCK) Lock();
}

bars::LockField LockFieldText() {
  const LockFieldSpec spec = DecideLockField(CurrentView());
  bars::LockField field;
  field.visible = spec.kind != LockFieldKind::Hidden;
  field.icon = spec.icon;
  field.color = spec.color;
  const std::wstring number = std::to_wstring(spec.number);
  switch (spec.kind) {
    case LockFieldKind::NoPassword: field.text = i18n::Tr("lista.zamek_bez_hesla"); break;
    case LockFieldKind::Deferred: field.text = i18n::Tr("lista.zamek_odlozeny"); break;
    case LockFieldKind::Failed: field.text = i18n::Tr("lista.zamek_selhal"); break;
    case LockFieldKind::Hidden: break;
    case LockFieldKind::Seconds: field.text = i18n::Tr("lista.zamek_za_s", {{"s", number}}); break;
    case LockFieldKind::Minutes: field.text = i18n::Tr("lista.zamek_za_min", {{"m", number}}); break;
    case LockFieldKind::Off: field.text = i18n::Tr("lista.zamek_vypnuto"); break;
  }
  return field;
}

void ShowLockMenu(HWND field) {
  WindowState& s = State();
  if (s.main == nullptr || field == nullptr) return;
  const OwnedMenu menu(::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_LOCK_MENU)));
  if (!menu) return;
  HMENU popup = ::GetSubMenu(menu.get(), 0);
  if (popup != nullptr) {
    TranslateMenu(popup);
    SetupPopup(popup);
    ApplyMenuLook(popup, false);
    RECT r{};
    ::GetWindowRect(field, &r);
    TPMPARAMS params{sizeof params};
    params.rcExclude = r;
    UINT flags = TPM_RIGHTBUTTON | TPM_RIGHTALIGN | TPM_BOTTOMALIGN;
    if (i18n::IsRtl()) flags |= TPM_LAYOUTRTL;
    ::TrackPopupMenuEx(popup, flags, r.right, r.top, s.main, &params);
  }
}

void SetupLockIntervals(HMENU popup) {
  HMENU owner = nullptr;
  int position = 0;
  if (popup == nullptr || !FindItem(popup, IDM_LOCK_30, owner, position)) return;
  ::DeleteMenu(owner, IDM_LOCK_FROM_DOCUMENT, MF_BYCOMMAND);
  const int minutes = State().settings.lockMinutes;
  bool listed = false;
  for (const Interval& i : kIntervals) listed = listed || i.minutes == minutes;
  if (!listed) {
    // A document may carry an interval the menu does not offer: shown, checked, after 30.
    const std::wstring text =
        i18n::TrCount("nabidka.zamek.z_dokumentu", static_cast<std::int64_t>(static_cast<std::uint32_t>(minutes)));
    MENUITEMINFOW item{sizeof item};
    item.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE | MIIM_STATE;
    item.fType = MFT_STRING | MFT_RADIOCHECK;
    item.fState = MFS_CHECKED;
    item.wID = IDM_LOCK_FROM_DOCUMENT;
    item.dwTypeData = const_cast<wchar_t*>(text.c_str());
    ::InsertMenuItemW(owner, static_cast<UINT>(position + 1), TRUE, &item);
  }
  for (const Interval& i : kIntervals) SetRadio(owner, static_cast<UINT>(i.id), i.minutes == minutes);
}

void ChooseLockInterval(int id) {
  WindowState& s = State();
  for (const Interval& i : kIntervals) {
    if (i.id != id) continue;
    if (s.settings.lockMinutes != i.minutes) {
      s.settings.lockMinutes = i.minutes;
      s.settingsModified = true;
    }
    return;
  }
}

}  // namespace mainwnd

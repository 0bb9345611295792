// The main window: creation, the window procedure (which only routes) and the handlers of
// the messages that do work, the title and the accessibility texts.
#include "mainwnd/main_window.h"

#include <commctrl.h>
#include <oleacc.h>
#include <wtsapi32.h>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "bars/drop_target.h"
#include "bars/status_bar.h"
#include "guard/capture.h"
#include "guard/clipboard.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "mainwnd/autolock.h"
#include "mainwnd/drop_commands.h"
#include "mainwnd/editor.h"
#include "mainwnd/find_bar.h"
#include "input/input_filter.h"
#include "mainwnd/menu_draw.h"
#include "mainwnd/menus.h"
#include "mainwnd/doc_commands.h"
#include "mainwnd/previews.h"
#include "mainwnd/state.h"
#include "mainwnd/view_menus.h"
#include "mainwnd/window_rules.h"
#include "msg/message_box.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "ui/theme.h"

namespace mainwnd {

namespace {

constexpr wchar_t kMainClass[] = L"Quillcrest.Main";
constexpr UINT_PTR kTimerId = 1;
// Posted when a menu closed: the menu bar check runs once the menu is gone.
constexpr UINT kMenuClosedMessage = WM_APP + 0x12;

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// ---- Size and place ----

void SetRectProgrammatically(HWND hwnd, const RECT& r, UINT flags) {
  WindowState& s = State();
  // The previous flag is restored, not cleared, so nested programmatic moves keep it set. The
  // WM_SIZE that SetWindowPos sends reaches RecordOuterSize while the flag is set, so that size
  // does not mark the settings.
  const bool previous = s.programmaticSize;
  s.programmaticSize = true;
  ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 flags | SWP_NOZORDER | SWP_NOACTIVATE);
  s.programmaticSize = previous;
}

// Remembers the outer size (it is stored in the document); a size the person chose marks
// the settings modified.
void RecordOuterSize(bool mayMark) {
  WindowState& s = State();
  // A minimized window's rectangle is not its real size, so nothing is recorded then.
  if (s.main == nullptr || ::IsIconic(s.main)) return;
  RECT r{};
  ::GetWindowRect(s.main, &r);
  const Size now{r.right - r.left, r.bottom - r.top};
  // Only a change outside creation that SizeChangeMarksSettings accepts marks the settings;
  // recordedSize follows every call, so the next comparison starts from here.
  if (mayMark && !s.creating && SizeChangeMarksSettings(s.recordedSize, now, s.programmaticSize)) {
    s.settingsModified = true;
    RefreshTitle();
  }
  s.recordedSize = now;
}

void LoadWindowIcons() {
  WindowState& s = State();
  const UINT dpi = static_cast<UINT>(WindowDpi(s.main));
  const int bigSize = ::GetSystemMetricsForDpi(SM_CXICON, dpi);
  const int smallSize = ::GetSystemMetricsForDpi(SM_CXSMICON, dpi);
  HICON big = dlg::LoadIconAtSize(Instance(), MAKEINTRESOURCEW(IDI_APP), bigSize);
  HICON small = dlg::LoadIconAtSize(Instance(), MAKEINTRESOURCEW(IDI_APP), smallSize);
  // WM_SETICON returns the previous icon. The old small icon is destroyed only when it is a
  // different handle from the old big one, so no handle is destroyed twice.
  HICON oldBig = reinterpret_cast<HICON>(::SendMessageW(s.main, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)));
  HICON oldSmall = reinterpret_cast<HICON>(::SendMessageW(s.main, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)));
  if (oldBig != nullptr) ::DestroyIcon(oldBig);
  if (oldSmall != nullptr && oldSmall != oldBig) ::DestroyIcon(oldSmall);
  s.bigIcon = big;
  s.smallIcon = small;
}

// ---- Focus ----

void FocusLastControl() {
  WindowState& s = State();
  if (s.main == nullptr || ::IsIconic(s.main)) return;
  HWND target = s.lastFocus;
  // A target that is gone or hidden (such as a hidden find bar's box) falls back to the editor.
  if (target == nullptr || !::IsWindow(target) || !::IsWindowVisible(target)) target = s.editor;
  if (target != nullptr) ::SetFocus(target);
}

// ---- Message handlers ----

void OnSize(UINT type) {
  // Nothing is laid out or recorded while minimized.
  if (type == SIZE_MINIMIZED) return;
  // During Create the menu bar check is skipped; Create runs it itself once the editor holds its
  // text.
  if (!State().creating) MenuBarCheck();
  LayoutChildren();
  RecordOuterSize(true);
}

void OnGetMinMaxInfo(HWND hwnd, MINMAXINFO* info) {
  // The minimum track size applies only while the person drags the frame (the flag set in
  // OnSysCommand), not to programmatic sizes.
  if (!State().interactiveSizing) return;
  const int dpi = WindowDpi(hwnd);
  info->ptMinTrackSize.x = Scale(420, dpi);
  info->ptMinTrackSize.y = Scale(300, dpi);
}

LRESULT OnSysCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  WindowState& s = State();
  // The low four bits of wParam are used by the system, so SC_SIZE is matched after masking.
  // DefWindowProc runs the whole modal sizing loop before it returns, so the flag covers the
  // entire drag.
  const bool sizing = (wParam & 0xFFF0) == SC_SIZE;
  if (sizing) s.interactiveSizing = true;
  const LRESULT result = ::DefWindowProcW(hwnd, WM_SYSCOMMAND, wParam, lParam);
  if (sizing) s.interactiveSizing = false;
  return result;
}

void OnDpiChanged(HWND hwnd, const RECT* suggested) {
  // The suggested rectangle is applied as a programmatic size and recorded without marking the
  // settings, because the person did not choose it. Icons, font, bars and menus are then rebuilt
  // for the new dpi before the final layout.
  if (suggested != nullptr) SetRectProgrammatically(hwnd, *suggested, 0);
  RecordOuterSize(false);
  LoadWindowIcons();
  ApplyEditorFont();
  bars::OnDpiChanged();
  CheckMenuMetrics();
  LayoutChildren();
}

LRESULT OnEraseBackground(HWND hwnd, HDC dc) {
  RECT client{};
  ::GetClientRect(hwnd, &client);
  ::FillRect(dc, &client, theme::Brush(theme::kWindow));
  // Nonzero tells Windows the background is erased.
  return 1;
}

LRESULT OnEditorColors(HDC dc) {
  ::SetTextColor(dc, theme::Color(theme::kText));
  ::SetBkColor(dc, theme::Color(theme::kWindow));
  // The returned brush paints the rest of the editor's background.
  return reinterpret_cast<LRESULT>(theme::Brush(theme::kWindow));
}

// The palette, title bar and editor scroll bars follow the mode of the moment.
void ApplyTheme(HWND hwnd) {
  theme::ApplyFrame(hwnd, true);
  WindowState& s = State();
  if (s.editor != nullptr) theme::ApplyDarkControl(s.editor);
  if (HWND tooltip = bars::TooltipWindow()) theme::ApplyDarkControl(tooltip);
}

void OnCommand(int id, int notifyCode, HWND control) {
  WindowState& s = State();
  if (control != nullptr) {
    // Notifications from any control but the editor are ignored. EN_MAXTEXT and EN_ERRSPACE mean
    // the edit control refused text, which insertRejected records.
    if (control != s.editor) return;
    switch (notifyCode) {
      case EN_CHANGE: OnEditorChange(); break;
      case EN_MAXTEXT:
      case EN_ERRSPACE: s.insertRejected = true; break;
    }
    return;
  }
  // Menus, accelerators and the status bar's buttons: the input filter decides whether the
  // person picked the command.
  Command(id, input::CommandIsPhysical(MAKEWPARAM(id, notifyCode)));
}

void OnInitMenuPopup(HMENU popup) { SetupMenuPopup(popup); }

LRESULT OnMenuCharMessage(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // When OnMenuChar handles the key its result is returned; otherwise the default processing runs.
  if (OnMenuChar(static_cast<wchar_t>(LOWORD(wParam)), reinterpret_cast<HMENU>(lParam), result)) return result;
  return ::DefWindowProcW(hwnd, WM_MENUCHAR, wParam, lParam);
}

// The frame as the system paints it, then the line under the menu bar in the window's colour.
// Setting the title repaints the frame too (Wine repaints the whole bar then).
LRESULT OnNcPaintMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The default painting runs first, and the line is drawn over it.
  const LRESULT result = ::DefWindowProcW(hwnd, message, wParam, lParam);
  PaintMenuBarLine(hwnd);
  return result;
}

// A step of the timer that runs out of memory is skipped for this tick: it is tried again in a
// second, and the steps after it, the automatic lock above all, still run.
template <typename Step>
void TimerStep(Step&& step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
  }
}

void OnTimer(HWND hwnd, UINT_PTR id) {
  WindowState& s = State();
  if (id != kTimerId) return;
  TimerStep([hwnd] { guard::ClipboardTick(hwnd); });
  // Registration for session changes is retried every second for as long as it has not succeeded.
  if (!s.sessionNotifications) s.sessionNotifications = ::WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION) != FALSE;
  TimerStep(&RetryLanguageRefresh);
  TimerStep(&MenuBarCheck);
  TimerStep(&RefreshTitle);
  TimerStep([] {
    StatusRefreshFault();
    RefreshStatus();
  });
  // Called last and not wrapped in TimerStep, so a std::bad_alloc from it reaches MainProc's
  // handler.
  AutoLockTick();
}

bool OnActivate(UINT state, bool minimized) {
  // Returning false leaves deactivation and minimized activation to DefWindowProc; on activation
  // the focus goes back to the remembered control.
  if (state == WA_INACTIVE || minimized) return false;
  FocusLastControl();
  return true;
}

void OnClose(HWND hwnd) {
  WindowState& s = State();
  // A disabled window means a modal dialog is open, and a busy save must finish; the close is
  // ignored in both cases. ConfirmClose can run a dialog during which the window may be destroyed,
  // hence the check after it.
  if (!::IsWindowEnabled(hwnd) || s.busy) return;
  if (!ConfirmClose()) return;
  if (s.main == nullptr || s.closing) return;
  s.closing = true;
  ::DestroyWindow(hwnd);
}

bool HasUnsavedChanges() {
  const WindowState& s = State();
  // Settings changes count only when the document has a password.
  return s.textModified || (s.hasPassword && s.settingsModified);
}

LRESULT OnQueryEndSession(HWND hwnd) {
  WindowState& s = State();
  if (!HasUnsavedChanges()) return TRUE;
  // A password document is saved for shutdown without asking. On success any earlier block reason
  // is withdrawn and shutdown may go on; otherwise a reason is registered and FALSE asks Windows
  // to wait.
  if (s.hasPassword && !s.busy && Save(SaveMode::Shutdown, nullptr, true)) {
    if (s.blockReasonSet) ::ShutdownBlockReasonDestroy(hwnd);
    s.blockReasonSet = false;
    return TRUE;
  }
  ::ShutdownBlockReasonCreate(hwnd, i18n::Tr("okno.duvod_vypnuti").c_str());
  s.blockReasonSet = true;
  return FALSE;
}

void OnEndSession(HWND hwnd, bool ending) {
  WindowState& s = State();
  if (ending) {
    // The session really ends: the window is destroyed without asking, and sessionEnded tells the
    // caller why.
    s.sessionEnded = true;
    s.closing = true;
    ::DestroyWindow(hwnd);
  } else if (s.blockReasonSet) {
    ::ShutdownBlockReasonDestroy(hwnd);
    s.blockReasonSet = false;
  }
}

void OnSystemLookChanged(HWND hwnd) {
  // The theme is refreshed first so that every later step paints with the new colours and brushes.
  theme::Refresh();
  ApplyTheme(hwnd);
  CheckMenuMetrics();
  // Dialogs of other threads (a password dialog on the secure desktop) follow as well.
  dlg::BroadcastRefresh();
  bars::Refresh();
  ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void OnDestroy(HWND hwnd) {
  WindowState& s = State();
  s.closing = true;
  // Undoes what Create set up, in turn: the input hooks, the timer, session notifications, the
  // shutdown block reason and the drop target.
  input::RemoveInputHooks();
  ::KillTimer(hwnd, kTimerId);
  if (s.sessionNotifications) ::WTSUnRegisterSessionNotification(hwnd);
  s.sessionNotifications = false;
  if (s.blockReasonSet) ::ShutdownBlockReasonDestroy(hwnd);
  s.blockReasonSet = false;
  bars::HideDropHint();
  bars::RevokeDropTarget();
  // Text copied from the document does not outlive the window.
  guard::ClearClipboardIfOurs(hwnd, guard::kClipboardAttemptsAtExit);
  // The undo history holds copies of the text; they are dropped along with the window.
  s.undo.Clear();
  // Destroy sets destroyQuietly, so a window ended through it posts no WM_QUIT; any other
  // destruction posts one with 1 as its code.
  if (!s.destroyQuietly) ::PostQuitMessage(1);
}

void OnNcDestroy() {
  WindowState& s = State();
  // The children are gone by now, so their font and the icons can go too.
  s.editorFont.reset();
  if (s.bigIcon != nullptr) ::DestroyIcon(s.bigIcon);
  if (s.smallIcon != nullptr && s.smallIcon != s.bigIcon) ::DestroyIcon(s.smallIcon);
  if (s.editorKeys != nullptr) ::DestroyAcceleratorTable(s.editorKeys);
  if (s.findKeys != nullptr) ::DestroyAcceleratorTable(s.findKeys);
  s.bigIcon = s.smallIcon = nullptr;
  s.editorKeys = s.findKeys = nullptr;
  s.menu = nullptr;  // destroyed with the window
  ReleaseAllMenuLooks();
  // Every handle is cleared, so functions that check s.main or s.editor for null do nothing once
  // the window is gone.
  s.main = s.editor = s.statusBar = s.findBar = s.findBox = s.dropHint = nullptr;
  s.lastFocus = nullptr;
  // Nothing saves after the window: the key goes with it.
  s.key = cryptolayer::Key{};
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A std::bad_alloc from any handler answers the message with 0 instead of letting the exception
  // leave the window procedure.
  try {
    switch (message) {
      case WM_SIZE: OnSize(static_cast<UINT>(wParam)); return 0;
      case WM_GETMINMAXINFO: OnGetMinMaxInfo(hwnd, reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
      case WM_SYSCOMMAND: return OnSysCommand(hwnd, wParam, lParam);
      case WM_DPICHANGED: OnDpiChanged(hwnd, reinterpret_cast<const RECT*>(lParam)); return 0;
      case WM_ERASEBKGND: return OnEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORSTATIC:
        // A read-only or disabled edit control asks with WM_CTLCOLORSTATIC, so both messages are
        // handled; only the editor gets the theme colours.
        if (reinterpret_cast<HWND>(lParam) == State().editor) return OnEditorColors(reinterpret_cast<HDC>(wParam));
        break;
      case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)); return 0;
      case WM_INITMENUPOPUP:
        // A nonzero high word marks the window menu, which is left to the default processing.
        if (HIWORD(lParam) == 0) {
          OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
          return 0;
        }
        break;
      case WM_MEASUREITEM:
        // wParam 0 means the item belongs to a menu, not to a control.
        if (wParam == 0 && OnMeasureMenuItem(hwnd, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
        break;
      case WM_DRAWITEM:
        if (wParam == 0 && OnDrawMenuItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
      case WM_MENUCHAR: return OnMenuCharMessage(hwnd, wParam, lParam);
      case WM_NCPAINT:
      case WM_NCACTIVATE:
      case WM_SETTEXT: return OnNcPaintMessage(hwnd, message, wParam, lParam);
      case WM_TIMER: OnTimer(hwnd, wParam); return 0;
      case WM_WTSSESSION_CHANGE: OnSessionChange(wParam); return 0;
      case WM_ENTERMENULOOP:
        // The window's menu state is set first, then the input filter's pick tracker; on exit the
        // order is reversed.
        OnMenuLoop(true);
        input::OnEnterMenuLoop();
        break;
      case WM_EXITMENULOOP:
        input::OnExitMenuLoop();
        OnMenuLoop(false);
        ::PostMessageW(hwnd, kMenuClosedMessage, 0, 0);
        break;
      case kMenuClosedMessage: MenuBarCheck(); return 0;
      case WM_ACTIVATEAPP:
        if (!wParam) input::OnDeactivateApp();
        break;
      case WM_ACTIVATE:
        if (OnActivate(LOWORD(wParam), HIWORD(wParam) != 0)) return 0;
        break;
      case WM_SETFOCUS: FocusLastControl(); return 0;
      case WM_CLOSE: OnClose(hwnd); return 0;
      case WM_QUERYENDSESSION: return OnQueryEndSession(hwnd);
      case WM_ENDSESSION: OnEndSession(hwnd, wParam != FALSE); return 0;
      case WM_SYSCOLORCHANGE:
      case WM_SETTINGCHANGE:
      // Unlike the other cases, these fall through to DefWindowProc after the refresh.
      case WM_THEMECHANGED: OnSystemLookChanged(hwnd); break;
      case WM_DWMSENDICONICTHUMBNAIL: SendIconicThumbnail(hwnd, HIWORD(lParam), LOWORD(lParam)); return 0;
      case WM_DWMSENDICONICLIVEPREVIEWBITMAP: SendIconicLivePreview(hwnd); return 0;
      case kMsgSaveCopy: OnSaveCopyRequested(); return 0;
      case WM_DROPFILES: bars::OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
      case bars::kProcessDropMessage: ProcessDrop(); return 0;
      case WM_DESTROY: OnDestroy(hwnd); return 0;
      // WM_NCDESTROY is the last message the window gets; DefWindowProc still runs for it after
      // the state is cleared.
      case WM_NCDESTROY: OnNcDestroy(); break;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterClasses() {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = &MainProc;
  wc.hInstance = Instance();
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kMainClass;
  // A class that already exists counts as success, so Create can run again in the same process.
  return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void TakeStartInfo(const StartInfo& info) {
  WindowState& s = State();
  // A window created earlier in this process leaves nothing behind but the instance slot.
  base::UniqueKernel mapping = std::move(s.instanceMapping);
  void* slot = s.instanceSlot;
  // Resetting the whole state clears anything a previous window left behind; only the instance
  // mapping and slot carry over.
  s = WindowState{};
  s.instanceMapping = std::move(mapping);
  s.instanceSlot = slot;

  s.path = info.path;
  s.name = info.documentName;
  s.hasPassword = info.hasPassword;
  s.key = info.key;
  s.settings.fontSize = info.fontSize;
  s.settings.fontFace = info.fontFace;
  s.settings.lockMinutes = info.lockMinutes;
  s.settings.hideFromCapture = info.hideFromCapture;
  s.settings.language = info.language;
  s.textModified = info.textModified;
  s.settingsModified = info.settingsModified;
  s.saved = info.saved;
}

// Ends a creation that failed after the window existed: no WM_QUIT.
bool Abandon() {
  // Destroy sets destroyQuietly, so no WM_QUIT ends the caller's loop; creating is cleared here
  // because the teardown does not clear it.
  Destroy();
  State().creating = false;
  return false;
}

}  // namespace

WindowState& State() {
  static WindowState state;
  return state;
}

int WindowDpi(HWND hwnd) {
  // GetDpiForWindow answers 0 for an invalid window; the fallbacks are the system dpi, then 96.
  UINT dpi = hwnd != nullptr ? ::GetDpiForWindow(hwnd) : 0;
  if (dpi == 0) dpi = ::GetDpiForSystem();
  return dpi != 0 ? static_cast<int>(dpi) : 96;
}

void RefreshTitle() {
  WindowState& s = State();
  if (s.main == nullptr || s.closing) return;
  const std::wstring title = i18n::Tr(TitleKey(s.textModified, s.hasPassword, s.settingsModified),
                                      {{"nazev", i18n::Isolate(s.name)}});
  // The same title is not set again: WM_SETTEXT repaints the frame, and the timer calls this every
  // second.
  if (title == s.title) return;
  ::SetWindowTextW(s.main, title.c_str());
  s.title = title;
}

void RefreshAccessibility() {
  WindowState& s = State();
  if (s.editor == nullptr) return;
  const std::wstring name = i18n::Tr("okno.jmeno_editoru", {{"nazev", i18n::Isolate(s.name)}});
  // The start page text serves as the editor's description only while the editor is empty.
  const std::wstring description = s.editorEmpty ? StartPageText() : std::wstring();
  IAccPropServices* service = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                   reinterpret_cast<void**>(&service)))) {
    service->SetHwndPropStr(s.editor, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME, name.c_str());
    service->SetHwndPropStr(s.editor, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_DESCRIPTION,
                            description.c_str());
    // An annotated object is served from this process, where its value (the edit control's
    // text) would be read as the program's own: it has none.
    service->SetHwndPropStr(s.editor, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_VALUE, L"");
    if (s.statusBar != nullptr) {
      VARIANT role;
      ::VariantInit(&role);
      role.vt = VT_I4;
      role.lVal = ROLE_SYSTEM_STATUSBAR;
      service->SetHwndProp(s.statusBar, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_ROLE, role);
    }
    service->Release();
  }
  // Change events are raised only after the first setup, and only for a value that changed.
  if (s.accessibilitySet) {
    if (name != s.accessibleName) ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, s.editor, OBJID_CLIENT, CHILDID_SELF);
    if (description != s.accessibleDescription) {
      ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, s.editor, OBJID_CLIENT, CHILDID_SELF);
    }
  }
  s.accessibleName = name;
  s.accessibleDescription = description;
  s.accessibilitySet = true;
}

void RefreshStatus() {
  if (State().closing) return;
  bars::Refresh();
}

void Notice(const char* key) { bars::Notice(key); }

int RunMessageLoop() { return input::RunMessageLoop(); }

void ApplyCaptureHidingToWindows() {
  WindowState& s = State();
  if (s.main == nullptr) return;
  s.captureHidingFailed = !guard::ApplyCaptureHiding(s.main);
  if (HWND tooltip = bars::TooltipWindow()) guard::ApplyCaptureHiding(tooltip);
  ApplyIconicPreviews(s.main, guard::CaptureHidingEnabled());
}

void LayoutChildren() {
  WindowState& s = State();
  if (s.main == nullptr || s.editor == nullptr) return;
  RECT client{};
  ::GetClientRect(s.main, &client);
  const int dpi = WindowDpi(s.main);
  int top = 0;
  int bottom = client.bottom;
  // The find bar takes Scale(44) at the top only while it is visible. The status bar takes
  // Scale(26) at the bottom but never starts above the find bar, and the editor gets what lies
  // between, at least 0. With scaled heights of 44 and 26, a 600-high client puts the editor from
  // 44 to 574.
  if (s.findBar != nullptr && ::IsWindowVisible(s.findBar)) {
    top = Scale(44, dpi);
    ::MoveWindow(s.findBar, 0, 0, client.right, top, TRUE);
  }
  if (s.statusBar != nullptr) {
    bottom = std::max<int>(top, client.bottom - Scale(26, dpi));
    ::MoveWindow(s.statusBar, 0, bottom, client.right, client.bottom - bottom, TRUE);
  }
  ::MoveWindow(s.editor, 0, top, client.right, std::max(0, bottom - top), TRUE);
  if (s.dropHint != nullptr && ::IsWindowVisible(s.dropHint)) {
    ::SetWindowPos(s.dropHint, HWND_TOP, 0, top, client.right, std::max(0, bottom - top), SWP_NOACTIVATE);
  }
  // The bar's controls line up with the editor's text column, which has just moved.
  LayoutFindBar();
}

void FocusEditor() {
  WindowState& s = State();
  if (s.editor == nullptr) return;
  s.lastFocus = s.editor;
  // lastFocus is set even while minimized, so FocusLastControl gives the editor the focus on
  // restore.
  if (!::IsIconic(s.main)) ::SetFocus(s.editor);
}

bool Create(StartInfo& info) {
  // textNotLoaded tells the caller whether the failure lost the text; it is set only when copying
  // or loading the text fails.
  info.textNotLoaded = false;
  TakeStartInfo(info);
  guard::SetCaptureHiding(info.hideFromCapture);
  WindowState& s = State();
  if (!RegisterClasses()) return false;

  s.menu = LoadMainMenu();
  s.editorKeys = ::LoadAcceleratorsW(Instance(), MAKEINTRESOURCEW(IDR_ACCEL_MAIN));
  s.findKeys = ::LoadAcceleratorsW(Instance(), MAKEINTRESOURCEW(IDR_ACCEL_FIND));

  const dlg::Rect work = dlg::CursorWorkArea();
  s.creating = true;
  // Created at a 400 by 300 placeholder on the work area under the cursor; the real rectangle is
  // computed once the window's dpi is known.
  HWND main = ::CreateWindowExW(i18n::IsRtl() ? WS_EX_LAYOUTRTL : 0, kMainClass, L"",
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, work.left, work.top, 400, 300, nullptr,
                                s.menu, Instance(), nullptr);
  if (main == nullptr) {
    // With no window to own them, the menu and accelerator tables are freed here.
    if (s.menu != nullptr) ::DestroyMenu(s.menu);
    if (s.editorKeys != nullptr) ::DestroyAcceleratorTable(s.editorKeys);
    if (s.findKeys != nullptr) ::DestroyAcceleratorTable(s.findKeys);
    s.menu = nullptr;
    s.editorKeys = s.findKeys = nullptr;
    s.creating = false;
    return false;
  }
  s.main = main;

  std::optional<Size> documentSize;
  if (info.windowSizeKnown) documentSize = Size{info.windowWidth, info.windowHeight};
  const dlg::Rect placed = InitialWindowRect(work, WindowDpi(main), documentSize);
  SetRectProgrammatically(main, RECT{placed.left, placed.top, placed.right, placed.bottom}, 0);
  RecordOuterSize(false);
  LoadWindowIcons();

  s.editor = CreateEditor(main);
  // From here on each failure goes through Abandon; destroying the window reaches OnNcDestroy,
  // which frees the icons, tables and font.
  if (s.editor == nullptr) return Abandon();
  s.lastFocus = s.editor;
  // Without its hooks the input filter would let other programs select and copy.
  input::FilterHost filterHost;
  // The hooks ask for the windows each time they need them, so they also see the find bar and find
  // box created after this point.
  filterHost.windows = [] {
    const WindowState& w = State();
    input::LoopWindows loop;
    loop.main = w.main;
    loop.mainKeys = w.editorKeys;
    loop.bar = w.findBar;
    loop.barKeys = w.findKeys;
    loop.guarded[0] = w.editor;
    loop.guarded[1] = w.findBox;
    return loop;
  };
  filterHost.refused = [] { NoticeRefused(); };
  if (!input::InstallInputHooks(filterHost)) {
    Abandon();
    msg::ShowOk(nullptr, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"));
    return false;
  }

  bars::StatusHost host;
  host.editor = s.editor;
  host.changeCounter = [] { return State().changeCounter; };
  host.captureHidingFailed = [] { return State().captureHidingFailed; };
  host.caretAtStart = [](std::size_t start, std::size_t end) { return start != end && CaretEnd() == start; };
  host.lockField = [] { return LockFieldText(); };
  host.lockClicked = [](HWND field) { ShowLockMenu(field); };
  s.statusBar = bars::CreateStatusBar(main, host);
  if (!CreateFindBar(main)) return Abandon();
  SetupKnownPopups();
  ApplyMenuLook(s.menu, true);
  ::DrawMenuBar(main);
  s.dropHint = bars::CreateDropHint(main);
  bars::RegisterDropTarget({main, s.editor, s.dropHint, AcceptingDrops});
  ApplyCaptureHidingToWindows();
  s.sessionNotifications = ::WTSRegisterSessionNotification(main, NOTIFY_FOR_THIS_SESSION) != FALSE;
  // The one-second timer drives the automatic lock, so a window without it is not kept.
  if (::SetTimer(main, kTimerId, 1000, nullptr) == 0) return Abandon();
  ApplyTheme(main);
  ApplyEditorFont();

  WipedText text;
  try {
    // A std::bad_alloc while copying means the document cannot be shown, which the caller learns
    // through textNotLoaded.
    text = WipedText(info.text.data(), info.text.size());
  } catch (const std::bad_alloc&) {
    info.textNotLoaded = true;
    return Abandon();
  }
  if (!LoadEditorText(text)) {
    info.textNotLoaded = true;
    return Abandon();
  }

  SetEditorSelection(0, 0);
  // The loaded text becomes the base of the undo history.
  s.undo.Reset(std::move(text));
  // The window handle is written to the mapped slot as a 64-bit value, whatever the pointer width,
  // through a volatile pointer so the store is not dropped.
  if (s.instanceSlot != nullptr) {
    *static_cast<volatile ULONGLONG*>(s.instanceSlot) = static_cast<ULONGLONG>(reinterpret_cast<UINT_PTR>(main));
  }
  // Loading the text must not count as an edit.
  s.textModified = false;
  MenuBarCheck();
  LayoutChildren();
  RefreshTitle();
  RefreshStatus();
  RefreshAccessibility();

  // The sizes ShowWindow causes are programmatic too, and the size is recorded afterwards without
  // marking the settings.
  const bool previous = s.programmaticSize;
  s.programmaticSize = true;
  ::ShowWindow(main, info.showCommand);
  s.programmaticSize = previous;
  RecordOuterSize(false);
  s.creating = false;
  const int show = info.showCommand;
  // A window started minimized is not brought to the foreground.
  if (show != SW_SHOWMINIMIZED && show != SW_MINIMIZE && show != SW_SHOWMINNOACTIVE) ::SetForegroundWindow(main);
  FocusEditor();
  return true;
}

void Destroy() {
  WindowState& s = State();
  // Does nothing without a live window, so it is harmless after a failed or finished creation.
  if (s.main == nullptr || !::IsWindow(s.main)) return;
  s.destroyQuietly = true;
  s.closing = true;
  ::DestroyWindow(s.main);
}

bool WasLocked() { return State().locked; }
bool SessionEnded() { return State().sessionEnded; }
bool CleanupNeeded() { return State().cleanupNeeded; }

void SetInstanceSlot(HANDLE mapping, void* slot) {
  WindowState& s = State();
  s.instanceMapping.reset(mapping);
  s.instanceSlot = slot;
}

void ReleaseInstanceSlot() {
  WindowState& s = State();
  // The view is unmapped before the mapping handle is closed.
  if (s.instanceSlot != nullptr) ::UnmapViewOfFile(s.instanceSlot);
  s.instanceSlot = nullptr;
  s.instanceMapping.reset();
}

}  // namespace mainwnd

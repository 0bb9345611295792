/*
 * Runs a task on a worker thread and, if it is still running after kDelayMs, shows a small
 * non-activating popup with icon, heading, text and a moving bar until it ends. RunWithProgress
 * keeps the Window state on its stack and passes its address through CreateWindowExW; ProgressProc
 * reads it back from GWLP_USERDATA, and the popup is destroyed before that state goes out of
 * scope. LayOut measures the wrapped text and hands the heights to LayOutProgress, whose boxes
 * Paint fills. The timer advances the phase, and the worker's exception is carried back through
 * Worker and rethrown on the calling thread.
 */
#include "pwd/progress.h"

#include <oleacc.h>

#include <algorithm>
#include <exception>
#include <memory>

#include "base/unique_handle.h"
#include "guard/capture.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "pwd/message_pump.h"
#include "pwd/progress_layout.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "ui/theme.h"

namespace pwd {
namespace {

constexpr wchar_t kClassName[] = L"Quillcrest.Progress";
constexpr wchar_t kCaption[] = L"Hollowbrick Quillcrest";
constexpr DWORD kDelayMs = 300;
constexpr UINT_PTR kAnimationTimer = 1;
constexpr UINT kAnimationMs = 33;
constexpr int kWidth = 360, kHeight = 104;
// The same flags serve measuring and drawing, so the heights LayOut computes match what Paint
// draws.
constexpr UINT kTextFlags = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;

// Shared with WorkerMain: task points at the caller's function, which outlives the thread because
// RunWithProgress waits for it, and error is read only after that wait.
struct Worker {
  const std::function<void()>* task = nullptr;
  std::exception_ptr error;
};

DWORD WINAPI WorkerMain(void* parameter) {
  auto& worker = *static_cast<Worker*>(parameter);
  try {
    (*worker.task)();
  } catch (...) {
    // The exception is captured instead of escaping the thread procedure, where it would end the
    // process.
    worker.error = std::current_exception();
  }
  return 0;
}

// What the window keeps while it exists.
struct Window {
  std::wstring heading;
  std::wstring text;
  // Advances by 2 modulo 100 on each timer tick, so it runs 0, 2, ..., 98.
  int phase = 0;
  bool animated = false;
  // Replaced with the window's own DPI once the window exists.
  int dpi = 96;
  // Owned by this state and destroyed with it, after the popup is gone.
  HICON icon = nullptr;
  ProgressLayout layout;

  ~Window() {
    if (icon != nullptr) ::DestroyIcon(icon);
  }
};

// Null until WM_NCCREATE has stored the pointer.
Window* From(HWND hwnd) { return reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

HFONT HeadingFont(const Window& w) { return theme::Font(theme::kProgressHeadingFont, w.dpi); }
HFONT BodyFont(const Window& w) { return theme::Font(theme::kMessageFont, w.dpi); }

int WrappedHeight(HDC dc, HGDIOBJ font, const std::wstring& text, int width, int maxLines) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  RECT r{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, kTextFlags | DT_CALCRECT);
  ::SelectObject(dc, old);
  const int line = static_cast<int>(metrics.tmHeight);
  int height = std::max(static_cast<int>(r.bottom), line);
  // At least one line high and, with maxLines above zero, at most that many lines: with a 16-pixel
  // line, a heading measured at 64 pixels with maxLines 3 comes out as 48.
  if (maxLines > 0) height = std::min(height, line * maxLines);
  return height;
}

void LayOut(HWND hwnd, Window& w) {
  RECT client{};
  ::GetClientRect(hwnd, &client);
  HDC dc = ::GetDC(hwnd);
  // Heading and text start 64 scaled pixels from the left and stop 16 from the right, as in
  // LayOutProgress; at 96 DPI a 360-pixel client leaves 280 for wrapping.
  const int width = client.right - ::MulDiv(64 + 16, w.dpi, 96);
  const int headingHeight = WrappedHeight(dc, HeadingFont(w), w.heading, width, 3);
  const int textHeight = WrappedHeight(dc, BodyFont(w), w.text, width, 0);
  ::ReleaseDC(hwnd, dc);
  // heightNeeded tells ShowProgressWindow whether the window must grow.
  w.layout = LayOutProgress(client.right, headingHeight, textHeight, w.dpi);
}

RECT ToRect(const ProgressBox& b) { return RECT{b.left, b.top, b.right, b.bottom}; }

void Paint(HWND hwnd, Window& w) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd, &ps);
  RECT client{};
  ::GetClientRect(hwnd, &client);
  ::FillRect(dc, &client, theme::Brush(theme::kWindow));
  const ProgressLayout& l = w.layout;
  if (w.icon != nullptr)
    ::DrawIconEx(dc, l.icon.left, l.icon.top, w.icon, l.icon.right - l.icon.left, l.icon.bottom - l.icon.top, 0,
                 nullptr, DI_NORMAL);
  // For right-to-left languages the text gets RTL reading order; the window is mirrored by
  // WS_EX_LAYOUTRTL.
  const UINT rtl = i18n::IsRtl() ? DT_RTLREADING : 0;
  ::SetBkMode(dc, TRANSPARENT);
  const HGDIOBJ old = ::SelectObject(dc, HeadingFont(w));
  ::SetTextColor(dc, theme::Color(theme::kText));
  // The heading box holds at most three measured lines, so a longer heading ends in an ellipsis,
  // while the body text box has its full measured height.
  RECT heading = ToRect(l.heading);
  ::DrawTextW(dc, w.heading.c_str(), static_cast<int>(w.heading.size()), &heading,
              kTextFlags | DT_END_ELLIPSIS | rtl);
  ::SelectObject(dc, BodyFont(w));
  ::SetTextColor(dc, theme::Color(theme::kSecondaryText));
  RECT text = ToRect(l.text);
  ::DrawTextW(dc, w.text.c_str(), static_cast<int>(w.text.size()), &text, kTextFlags | rtl);
  ::SelectObject(dc, old);
  if (w.animated) {
    RECT track = ToRect(l.track);
    ::FillRect(dc, &track, theme::Brush(theme::kSeparator));
    RECT segment = ToRect(ProgressSegment(l.track, w.phase));
    // Near the start and end of a sweep the segment is empty and only the track shows.
    if (segment.right > segment.left) ::FillRect(dc, &segment, theme::Brush(theme::kAccent));
  }
  ::EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = From(hwnd);
  switch (message) {
    // lpCreateParams is the Window passed to CreateWindowExW; storing it here makes it available
    // to every later message.
    case WM_NCCREATE:
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
      break;
    case WM_PAINT:
      if (w == nullptr) break;
      Paint(hwnd, *w);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (w == nullptr || wParam != kAnimationTimer) break;
      // The repaint does not erase, because Paint covers the whole client area.
      w->phase = (w->phase + 2) % 100;
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    // The popup cannot be closed from outside this code; it ends only through DestroyWindow in
    // RunWithProgress.
    case WM_CLOSE:
      return 0;
    case WM_MOUSEACTIVATE:
      // Clicking the popup never activates it.
      return MA_NOACTIVATE;
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      theme::Refresh();
      ::InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_QUERYENDSESSION:
      // The end of the session is never vetoed.
      return TRUE;
    case WM_ENDSESSION:
      // Windows is logging off while a key is derived: nothing may keep it waiting.
      if (wParam) ::TerminateProcess(::GetCurrentProcess(), 1);
      return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterOnce() {
  // The class is registered on first use; the result is remembered, so after a failure every later
  // call returns false without retrying.
  static const bool registered = [] {
    WNDCLASSEXW cls{sizeof cls};
    cls.lpfnWndProc = &ProgressProc;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    cls.hIcon = ::LoadIconW(cls.hInstance, MAKEINTRESOURCEW(IDI_APP));
    cls.lpszClassName = kClassName;
    return ::RegisterClassExW(&cls) != 0;
  }();
  return registered;
}

void SetAccessibleName(HWND hwnd, const Window& w) {
  // Heading and text become the window's accessible name, since the window has no child controls
  // to read.
  const std::wstring name = w.heading + L"\n" + w.text;
  IAccPropServices* service = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                   reinterpret_cast<void**>(&service)))) {
    service->SetHwndPropStr(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME, name.c_str());
    service->Release();
  }
}

void RoundCorners(HWND hwnd) {
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const SetAttribute set = [] {
    HMODULE module = ::GetModuleHandleW(L"dwmapi.dll");
    // dwmapi.dll is loaded only from the system directory, and only when not already loaded;
    // without the function no corner preference is set.
    if (module == nullptr) module = ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<SetAttribute>(
                        reinterpret_cast<void*>(::GetProcAddress(module, "DwmSetWindowAttribute")))
                  : nullptr;
  }();
  if (set == nullptr) return;
  const DWORD round = 2;  // DWMWCP_ROUND
  set(hwnd, 33 /* DWMWA_WINDOW_CORNER_PREFERENCE */, &round, sizeof round);
}

// A window rectangle of `width` × `height` centred on (cx, cy).
RECT Around(long cx, long cy, int width, int height) {
  // Right and bottom come from left and top plus the size, so odd sizes stay exact: width 361
  // around cx 960 gives 780 to 1141.
  return RECT{cx - width / 2, cy - height / 2, cx - width / 2 + width, cy - height / 2 + height};
}

HWND ShowProgressWindow(Window& w) {
  if (!RegisterOnce()) return nullptr;
  // The window is first sized at the system DPI, because its own DPI is known only once it exists.
  const int systemDpi = static_cast<int>(::GetDpiForSystem());
  const dlg::Rect work = dlg::CursorWorkArea();
  const long cx = work.left + work.Width() / 2, cy = work.top + work.Height() / 2;
  RECT r = Around(cx, cy, ::MulDiv(kWidth, systemDpi, 96), ::MulDiv(kHeight, systemDpi, 96));
  DWORD exStyle = WS_EX_NOACTIVATE | WS_EX_APPWINDOW;
  if (i18n::IsRtl()) exStyle |= WS_EX_LAYOUTRTL;
  HWND hwnd = ::CreateWindowExW(exStyle, kClassName, kCaption, WS_POPUP | WS_BORDER, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, ::GetModuleHandleW(nullptr), &w);
  if (hwnd == nullptr) return nullptr;
  w.dpi = static_cast<int>(::GetDpiForWindow(hwnd));
  // On a monitor with a different DPI the window is resized about the same centre: 360 × 104 at 96
  // DPI becomes 540 × 156 at 144.
  if (w.dpi != systemDpi) {
    r = Around(cx, cy, ::MulDiv(kWidth, w.dpi, 96), ::MulDiv(kHeight, w.dpi, 96));
    ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  w.icon = dlg::LoadIconAtSize(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP), ::MulDiv(32, w.dpi, 96));
  LayOut(hwnd, w);
  RECT client{};
  ::GetClientRect(hwnd, &client);
  if (w.layout.heightNeeded > client.bottom) {
    // A long name needs more lines: grow around the same centre, no taller than the work area.
    RECT window{};
    ::GetWindowRect(hwnd, &window);
    // The frame is what the window adds to the client height; client.bottom is that height because
    // the client rectangle starts at 0.
    const int frame = (window.bottom - window.top) - client.bottom;
    const int height = std::min<int>(w.layout.heightNeeded + frame, work.Height());
    r = Around(cx, cy, window.right - window.left, height);
    ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Laid out again for the new client size.
    LayOut(hwnd, w);
  }
  guard::ApplyCaptureHiding(hwnd);
  SetAccessibleName(hwnd, w);
  RoundCorners(hwnd);
  theme::ApplyFrame(hwnd, false);
  // No moving bar for people who switched animations off, nor in high contrast.
  w.animated = theme::AnimationsEnabled();
  if (w.animated) ::SetTimer(hwnd, kAnimationTimer, kAnimationMs, nullptr);
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  ::UpdateWindow(hwnd);
  return hwnd;
}

}  // namespace

void RunWithProgress(const std::wstring& heading, const std::wstring& text, const std::function<void()>& task) {
  Window window{heading, text};
  Worker worker{&task, nullptr};
  const ULONGLONG start = ::GetTickCount64();
  // If no thread can be made, the task runs right here with no window and no message dispatch.
  base::UniqueKernel thread(::CreateThread(nullptr, 0, &WorkerMain, &worker, 0, nullptr));
  if (!thread) {
    task();
    return;
  }
  MessagePump pump;
  HWND shown = nullptr;
  bool delayOver = false;
  for (;;) {
    DWORD limit = INFINITE;
    if (!delayOver) {
      const ULONGLONG elapsed = ::GetTickCount64() - start;
      // Until the delay is over, the wait is limited to what remains of it: 120 ms in, the limit
      // is 180; past 300 ms it is 0.
      limit = elapsed >= kDelayMs ? 0 : static_cast<DWORD>(kDelayMs - elapsed);
    }
    const auto waited = pump.WaitFor(thread.get(), limit);
    // The first result other than Signalled or Failed ends the delay and shows the window; after
    // that the loop waits with no limit.
    if (waited == MessagePump::Wait::Signalled) break;
    if (waited == MessagePump::Wait::Failed) {
      ::WaitForSingleObject(thread.get(), INFINITE);
      break;
    }
    if (!delayOver) {
      // Without a window (it could not be created) the wait simply goes on without a limit.
      delayOver = true;
      shown = ShowProgressWindow(window);
    }
  }
  // The popup is destroyed before the Window it points at goes out of scope.
  if (shown != nullptr) ::DestroyWindow(shown);
  pump.RepostQuit();
  ::WaitForSingleObject(thread.get(), INFINITE);
  // The task's exception is rethrown on the calling thread, after the popup and the thread are
  // gone.
  if (worker.error) std::rethrow_exception(worker.error);
}

}  // namespace pwd

// looktool: shows every window of the program one after another, in the languages and modes
// asked for, captures each from the screen into a BMP file and checks its layout: text that
// needs more room than its control got, controls that overlap or stick out of the client area.
//
//   looktool --out DIR [--langs en,de,...] [--modes light,dark,hc]
//   looktool --out DIR --switch      one message box switched light → dark → high contrast
//
// The mode is forced the way Windows keeps it: "AppsUseLightTheme" under the Personalize key,
// and the "Flags" of the HighContrast accessibility key with the system colours of a
// high-contrast scheme, each followed by a WM_SETTINGCHANGE broadcast. Wine always answers
// SPI_GETHIGHCONTRAST with "off", so this program reads the HighContrast flags itself through
// the theme's test probe; the product asks the system.
//
// Output, one line per shot: shot {"name":..,"lang":..,"mode":..,"file":..,"problems":[..]}
// and for --switch: switch {"mode":..,"file":..,"background":"#RRGGBB","button":"#RRGGBB"} for
// a message box and switch-main {"mode":..,"file":..,"editor":..,"bar":..} for the main window.
//
// Adding a window to the contact sheets: one line in kShots below, for example
//   {"unlock", [] { DialogShot([] { /* run the dialog modally on this thread */ }); }},
// DialogShot captures and checks the first visible dialog of this thread, then closes it
// with WM_CLOSE. The tool links every library of the product.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bars/drop_target.h"
#include "bars/status_bar.h"
#include "dialog_template.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "json_out.h"
#include "mainwnd/help_windows.h"
#include "mainwnd/main_window.h"
#include "input/menu_tracker.h"
#include "msg/message_box.h"
#include "picosetup/pico_dialog.h"
#include "picosetup/prompt.h"
#include "picosetup/recovery_code.h"
#include "picosetup/recovery_dialog.h"
#include "pwd/keyflow.h"
#include "pwd/new_password_dialog.h"
#include "pwd/progress.h"
#include "pwd/save_error_text.h"
#include "pwd/unlock_dialog.h"
#include "ui/look.h"
#include "ui/theme.h"

namespace {

using Mode = theme::Mode;

// Output directory from --out; Capture writes every BMP file into it and wmain refuses to run
// without it.
std::wstring g_out;
// Shot name, language and mode of the shot in progress: Report prints them, and each capture is
// named name-lang-mode.bmp from them, so they must be set before a shot's show function runs.
std::string g_name, g_lang, g_mode;
std::vector<std::string> g_lines;

// Widens byte by byte, so it keeps the text only for ASCII file names and problem texts.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// ---- Forcing the mode --------------------------------------------------------------------

constexpr int kSchemeIndexes[] = {COLOR_WINDOW,       COLOR_WINDOWTEXT,  COLOR_BTNFACE,     COLOR_BTNTEXT,
                                  COLOR_HIGHLIGHT,    COLOR_HIGHLIGHTTEXT, COLOR_GRAYTEXT,  COLOR_MENU,
                                  COLOR_MENUTEXT,     COLOR_WINDOWFRAME, COLOR_BTNSHADOW,   COLOR_BTNHIGHLIGHT,
                                  COLOR_3DDKSHADOW,   COLOR_3DLIGHT,     COLOR_ACTIVECAPTION, COLOR_CAPTIONTEXT,
                                  COLOR_HOTLIGHT,     COLOR_INACTIVECAPTION, COLOR_INACTIVECAPTIONTEXT,
                                  COLOR_MENUBAR,      COLOR_MENUHILIGHT};
// High Contrast Black.
constexpr COLORREF kHighContrast[] = {RGB(0, 0, 0),       RGB(255, 255, 255), RGB(0, 0, 0),       RGB(255, 255, 255),
                                      RGB(26, 235, 255),  RGB(0, 0, 0),       RGB(63, 242, 63),   RGB(0, 0, 0),
                                      RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                      RGB(255, 255, 255), RGB(255, 255, 255), RGB(128, 0, 128),   RGB(255, 255, 255),
                                      RGB(255, 255, 0),   RGB(0, 128, 0),     RGB(255, 255, 255),
                                      RGB(0, 0, 0),       RGB(128, 0, 128)};
// Number of system colours that ForceMode swaps; kSchemeIndexes and kHighContrast are paired by
// position, so both arrays must keep the same length and order.
constexpr int kSchemeSize = sizeof kSchemeIndexes / sizeof kSchemeIndexes[0];
// System colours as they were before the first switch into high contrast, put back when a later
// mode leaves it.
COLORREF g_savedColors[kSchemeSize];
// True while the high-contrast colours are in place; it stops a second high-contrast shot from
// saving the high-contrast colours over the real ones.
bool g_colorsChanged = false;

// Mode probe installed into the theme for testing: it reads the HighContrast flags from the
// registry itself instead of asking the system.
Mode ProbeMode() {
  wchar_t flags[32] = {};
  DWORD size = sizeof flags;
  // The Flags value is a decimal string (REG_SZ), so it is parsed with wcstoul before the
  // HCF_HIGHCONTRASTON bit is tested; a missing value or a value without that bit falls through to
  // the theme's own reading.
  if (::RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Accessibility\\HighContrast", L"Flags", RRF_RT_REG_SZ, nullptr,
                     flags, &size) == ERROR_SUCCESS &&
      (std::wcstoul(flags, nullptr, 10) & HCF_HIGHCONTRASTON)) {
    return Mode::HighContrast;
  }
  // Light or dark comes from the theme's usual reading of the system, which ForceMode's
  // AppsUseLightTheme value feeds.
  return theme::ReadSystemMode();
}

// Writes the registry values the theme reads, swaps the system colours for high contrast,
// broadcasts the change and refreshes the theme, so that windows opened afterwards and windows
// already open both see the new mode.
void ForceMode(Mode mode) {
  // AppsUseLightTheme is 0 only for dark; light and high contrast both keep it at 1.
  const DWORD light = mode == Mode::Dark ? 0 : 1;
  ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                    L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
  // 127 and 126 differ only in the lowest bit, the HCF_HIGHCONTRASTON bit that ProbeMode tests, so
  // the rest of the flags stay the same in every mode.
  const wchar_t* flags = mode == Mode::HighContrast ? L"127" : L"126";
  ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Accessibility\\HighContrast", L"Flags", REG_SZ, flags,
                    static_cast<DWORD>((std::wcslen(flags) + 1) * sizeof(wchar_t)));
  // Colours are saved and replaced only on entering high contrast from another mode; staying in
  // high contrast changes nothing, and leaving it restores the saved set once.
  if (mode == Mode::HighContrast && !g_colorsChanged) {
    for (int i = 0; i < kSchemeSize; ++i) g_savedColors[i] = ::GetSysColor(kSchemeIndexes[i]);
    ::SetSysColors(kSchemeSize, kSchemeIndexes, kHighContrast);
    g_colorsChanged = true;
  } else if (mode != Mode::HighContrast && g_colorsChanged) {
    ::SetSysColors(kSchemeSize, kSchemeIndexes, g_savedColors);
    g_colorsChanged = false;
  }
  // The broadcast's result is not needed; SMTO_ABORTIFHUNG with a 2000 ms limit keeps a hung
  // window from stalling the tool.
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"),
                        SMTO_ABORTIFHUNG, 2000, &ignored);
  // The theme is refreshed directly as well, so this thread sees the new mode before the next
  // window is shown, whether or not the broadcast reached it.
  theme::Refresh();
}

// ---- Capturing ---------------------------------------------------------------------------

void Pump() {
  // Dispatches what is queued on this thread, at most 200 messages, so the call returns even when
  // new messages keep arriving.
  MSG message;
  for (int i = 0; i < 200 && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// Writes a 24-bit bottom-up BMP file: file header, bitmap info header, then the rows that
// GetDIBits returns; false when reading the pixels or opening the file fails.
bool SaveBmp(const std::wstring& path, HDC dc, HBITMAP bitmap, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A positive height asks GetDIBits for bottom-up rows, the order the file stores them in, so the
  // rows are written unchanged.
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files keep it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // Each row is padded to a multiple of 4 bytes; for a width of 101 pixels, 303 bytes plus 3 is
  // 306, and clearing the low two bits gives 304.
  const int stride = (width * 3 + 3) & ~3;
  // One buffer holds every padded row; GetDIBits fills it from row 0 to height.
  std::vector<unsigned char> pixels(static_cast<size_t>(stride) * height);
  if (!::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS)) return false;
  BITMAPFILEHEADER file{};
  // The two bytes "BM" that open a BMP file, read as a little-endian WORD.
  file.bfType = 0x4D42;
  // Pixels start right after the two headers; with BI_RGB at 24 bits there is no colour table
  // between them.
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  // File size is the header bytes plus every padded row.
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  // _wfopen takes the wide path, so output directories with non-ASCII names work.
  FILE* out = _wfopen(path.c_str(), L"wb");
  if (out == nullptr) return false;
  std::fwrite(&file, sizeof file, 1, out);
  std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
  std::fwrite(pixels.data(), 1, pixels.size(), out);
  // The return values of the writes are not checked; only a failed open counts as a failure.
  std::fclose(out);
  return true;
}

// Repaints the window and copies it from the screen into DIR\name.bmp.
std::string Capture(HWND window, const std::string& name) {
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Lets the window handle the paint messages the redraw left behind before the screen is read.
  Pump();
  ::GdiFlush();
  ::Sleep(60);
  // The window rectangle includes the frame and caption, so the BMP shows the whole window as it
  // appears on the screen.
  RECT r{};
  ::GetWindowRect(window, &r);
  // Width and height in screen pixels; both feed the bitmap size and the stride in SaveBmp.
  const int width = r.right - r.left, height = r.bottom - r.top;
  // The pixels come from the screen, not from the window's own painting, so anything lying over
  // the window ends up in the shot.
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  // The old object is kept so that the bitmap can be selected out again after the copy.
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  ::SelectObject(memory, old);
  // The bitmap is already selected back out of the memory DC here, as GetDIBits in SaveBmp wants a
  // bitmap that no DC has selected.
  const std::string file = name + ".bmp";
  // The saved file sits in DIR as name.bmp; only the bare file name goes into the report line.
  SaveBmp(g_out + L"\\" + Wide(file), memory, bitmap, width, height);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return file;
}

// Formats a colour as "#RRGGBB"; the buffer of 8 holds the 7 characters and the terminator.
std::string Hex(COLORREF c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

// Colour of the screen pixel at client point (x, y) of the window; it reads what is actually
// shown, so the window must be uncovered at that point.
COLORREF ScreenPixel(HWND window, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(window, &p);
  HDC screen = ::GetDC(nullptr);
  const COLORREF c = ::GetPixel(screen, p.x, p.y);
  ::ReleaseDC(nullptr, screen);
  return c;
}

// ---- Checking the layout -----------------------------------------------------------------

std::wstring TextOf(HWND hwnd) {
  // Length first, then a buffer one unit longer for the terminator that GetWindowTextW writes.
  const int length = ::GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  // Cut to the units actually copied, which can be fewer than the length asked for.
  text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
  return text;
}

// Checks every visible child of the dialog in z order: text larger than its control, a control
// beyond the client area, and overlap with any child checked before it; returns one line of text
// per problem.
std::vector<std::string> Problems(HWND dialog) {
  std::vector<std::string> problems;
  RECT client{};
  ::GetClientRect(dialog, &client);
  // Visible children already checked, each with the rectangle it was placed in, for the overlap
  // test.
  std::vector<std::pair<HWND, RECT>> shown;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    // Problems name controls by their IDs, which the shot's code can look up.
    const int id = ::GetDlgCtrlID(child);
    RECT placed{};
    SIZE needed{};
    // Controls the look layer measures report where they were placed and what their content needs;
    // the others fall back to their window rectangle mapped into the dialog's client coordinates.
    if (dlg::MeasureItemForTesting(dialog, child, placed, needed)) {
      const long width = placed.right - placed.left, height = placed.bottom - placed.top;
      // One pixel of rounding is allowed: a control 100 wide that needs 101 passes, one that needs
      // 102 is reported.
      if (needed.cx > width + 1 || needed.cy > height + 1) {
        std::ostringstream p;
        // Only the first 60 characters of the quoted text go into the message, enough to recognise
        // the control.
        p << "control " << id << " " << testtools::JsonString(TextOf(child)).substr(0, 60) << " needs " << needed.cx << "x"
          << needed.cy << " but has " << width << "x" << height;
        problems.push_back(p.str());
      }
    } else {
      ::GetWindowRect(child, &placed);
      ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
    }
    // The client rectangle starts at (0, 0), so any negative edge or any edge past right or bottom
    // lies outside.
    if (placed.left < 0 || placed.top < 0 || placed.right > client.right || placed.bottom > client.bottom) {
      problems.push_back("control " + std::to_string(id) + " reaches outside the client area");
    }
    // Each new control is compared only with those seen before it, so every overlapping pair is
    // reported once, under the later control's ID.
    for (const auto& [other, rect] : shown) {
      RECT overlap{};
      if (::IntersectRect(&overlap, &placed, &rect)) {
        problems.push_back("controls " + std::to_string(id) + " and " + std::to_string(::GetDlgCtrlID(other)) + " overlap");
      }
    }
    // Added after its own tests so that a control is never compared with itself.
    shown.emplace_back(child, placed);
  }
  // An empty list means the dialog passed every check.
  return problems;
}

// Prints one "shot" line for the current name, language and mode; the problems are escaped through
// JsonString, and an empty file name marks a shot that could not be taken.
void Report(const std::string& file, const std::vector<std::string>& problems) {
  std::ostringstream line;
  line << "shot {\"name\":\"" << g_name << "\",\"lang\":\"" << g_lang << "\",\"mode\":\"" << g_mode << "\",\"file\":\""
       << file << "\",\"problems\":[";
  // Commas only between items, so an empty list prints as [].
  for (size_t i = 0; i < problems.size(); ++i) line << (i ? "," : "") << testtools::JsonString(Wide(problems[i]));
  line << "]}";
  std::printf("%s\n", line.str().c_str());
  // Flushed at once so that a test reading stdout gets each shot as it happens.
  std::fflush(stdout);
}

// ---- Dialog shots: a thread timer fires inside the dialog's own modal loop -----------------

std::function<void(HWND)> g_onDialog;
// How often OnTimer has looked without finding a dialog; WhenDialogShows resets it for each shot.
int g_tries = 0;

// EnumThreadWindows callback: keeps the first visible window of the standard dialog class and
// stops the walk there.
BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found) {
  wchar_t cls[16] = {};
  ::GetClassNameW(hwnd, cls, 16);
  // "#32770" is the standard dialog class, which covers every modal dialog this tool shows.
  if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    // FALSE ends the enumeration once a dialog is found.
    return FALSE;
  }
  return TRUE;
}

// Thread-timer callback dispatched from inside the dialog's own modal loop: finds the visible
// dialog of this thread, runs the pending action on it and then closes it.
void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  // The timer is killed before anything else, so that each SetTimer leads to one call at most.
  HWND dialog = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&dialog));
  if (dialog == nullptr) {
    // Tries again every 50 ms, at most 100 times, about five seconds after the first 150 ms; after
    // that the shot gives up without a report.
    if (++g_tries < 100) ::SetTimer(nullptr, 0, 50, &OnTimer);
    return;
  }
  // The action runs while the dialog is still open and drawn on screen.
  g_onDialog(dialog);
  ::PostMessageW(dialog, WM_CLOSE, 0, 0);
  // Wakes the modal loop once the dialog has ended; otherwise it sleeps until the next message.
  ::PostMessageW(dialog, WM_NULL, 0, 0);
}

// Sets up the action for the next dialog on this thread; it must be called before the modal call,
// because the timer fires only from the message loop that the dialog runs. Only one action can be
// pending, as it is kept in one global.
void WhenDialogShows(std::function<void(HWND)> action) {
  // Replaces any earlier action; the timer callback reads this global, not a copy.
  g_onDialog = std::move(action);
  g_tries = 0;
  ::SetTimer(nullptr, 0, 150, &OnTimer);
}

// Checks and captures the first dialog that `show` opens on this thread; `show` returns once the
// posted WM_CLOSE has ended that dialog.
void DialogShot(const std::function<void()>& show) {
  WhenDialogShows([](HWND dialog) {
    // The layout is checked before the capture, which redraws the window and pumps messages.
    const std::vector<std::string> problems = Problems(dialog);
    Report(Capture(dialog, g_name + "-" + g_lang + "-" + g_mode), problems);
  });
  show();
}

// A file name under the public Documents folder, passed through i18n::Isolate like the names the
// message texts embed.
std::wstring Path(const wchar_t* file) { return i18n::Isolate(std::wstring(L"C:\\Users\\Public\\Documents\\") + file); }

// One message box of the given kind, text and buttons, captured and checked; msg::Show runs
// modally here, so the references captured by the lambda stay valid.
void Message(msg::Kind kind, const std::wstring& text, std::vector<msg::Button> buttons, int defaultId) {
  DialogShot([&] { msg::Show(nullptr, kind, text, buttons, defaultId, false); });
}

// ---- The main window with its status bar and a notice ------------------------------------

void MainWindowShot() {
  // The main window is made for a document named Notes at a fixed path, in the language of the
  // shot.
  mainwnd::StartInfo start;
  start.path = L"C:\\Users\\Public\\Documents\\Notes.exe";
  start.documentName = L"Notes";
  start.language = g_lang;
  start.showCommand = SW_SHOWNORMAL;
  start.windowSizeKnown = true;
  // The size is given in 96-DPI units and scaled to the system DPI, so shots at other DPIs show
  // the same layout.
  start.windowWidth = theme::Scale(780, static_cast<int>(::GetDpiForSystem()));
  start.windowHeight = theme::Scale(520, static_cast<int>(::GetDpiForSystem()));
  // A failed window still gets a report line, with no file, so the sheet shows the gap.
  if (!mainwnd::Create(start)) {
    Report("", {"the main window could not be created"});
    return;
  }
  // Lets the new window finish its first layout and paint before the notice is added.
  Pump();
  // The notice is shown in the status bar with a file name as its argument; the second pump lets
  // it lay out before the capture.
  bars::Notice("lista.kopie", L"Notes (copy).exe", true);
  Pump();
  // The main window is found by its class name, the same one every main-window shot here uses.
  HWND main = ::FindWindowW(L"Quillcrest.Main", nullptr);
  // The main window is captured without the layout check, which looks only at dialogs.
  Report(Capture(main, g_name + "-" + g_lang + "-" + g_mode), {});
  // Destroyed and pumped so that the next shot starts without the window or its pending messages.
  mainwnd::Destroy();
  Pump();
}

// ---- Conversion report and the drop hint ---------------------------------------------------

void ConvertReportShot() {
  // Two conversion lines share these paths, one as source and one as target.
  const std::wstring a = Path(L"Steuern 2025.txt"), b = Path(L"Steuern 2025.exe");
  // The report counts 2 of 4 files and then has one line for each outcome: converted, empty, not
  // convertible and a read error.
  std::wstring report = i18n::Tr("prevod.nadpis_hotovo") + L"\n\n" +
                        i18n::Tr("prevod.pocet", {{"pocet", L"2"}, {"celkem", L"4"}}) + L"\n\n";
  report += i18n::Tr("prevod.radek_prevedeno", {{"cesta", a}, {"cil", b}}) + L"\n";
  report += i18n::Tr("prevod.radek_prazdny", {{"cesta", Path(L"leer.txt")}, {"cil", Path(L"leer.exe")}}) + L"\n";
  report += i18n::Tr("prevod.radek_nelze_prevest", {{"cesta", Path(L"Scan.pdf")}}) + L"\n";
  // The read-error line carries error code 32 and the system's own text for that code.
  report += i18n::Tr("prevod.radek_cteni", {{"cesta", Path(L"gesperrt.txt")}, {"kod", L"32"},
                                           {"text_chyby", keyflow::SystemErrorText(32)}});
  report += L"\n\n" + i18n::Tr("prevod.zaver");
  // Shown as an information box with OK alone, so it goes through the same capture and checks as
  // the other message boxes.
  Message(msg::Kind::Information, report, {{msg::kOk, "tlacitko.ok"}}, msg::kOk);
}

// The main window with the drop hint over it, for three files of three kinds.
void DropHintShot() {
  mainwnd::StartInfo start;
  start.path = L"C:\\Users\\Public\\Documents\\Notes.exe";
  start.documentName = L"Notes";
  start.language = g_lang;
  start.showCommand = SW_SHOWNORMAL;
  start.windowSizeKnown = true;
  start.windowWidth = theme::Scale(780, static_cast<int>(::GetDpiForSystem()));
  start.windowHeight = theme::Scale(520, static_cast<int>(::GetDpiForSystem()));
  if (!mainwnd::Create(start)) {
    Report("", {"the main window could not be created"});
    return;
  }
  Pump();
  // The hint's counts are passed as they stand; it is hidden again before the window is destroyed.
  bars::ShowDropHint({2, 1, 1});
  Pump();
  HWND main = ::FindWindowW(L"Quillcrest.Main", nullptr);
  // Captured without the layout check, like the other main-window shots.
  Report(Capture(main, g_name + "-" + g_lang + "-" + g_mode), {});
  bars::HideDropHint();
  mainwnd::Destroy();
  Pump();
}

// ---- The password dialogs and the progress window ------------------------------------------

// The unlock dialog as the regular-desktop fallback shows it: every line of it visible.
void UnlockShot(pwd::UnlockPurpose purpose, const wchar_t* name) {
  // The unlock dialog for a document name and purpose; `device` makes the dialog show its
  // hardware-key line as well.
  pwd::UnlockArgs args;
  args.purpose = purpose;
  args.name = name;
  args.device = true;
  // Whatever password the dialog returns is dropped; the shot closes the dialog with WM_CLOSE.
  CryptoPP::SecBlock<wchar_t> password;
  bool notCreated = false;
  DialogShot([&] { pwd::ShowUnlockDialog(args, password, notCreated); });
}

// The new-password dialog as the regular-desktop fallback shows it, after `prepare` has
// pressed its buttons the way a person would.
void NewPasswordShot(pwd::NewPurpose purpose, const wchar_t* name, bool hideNote, void (*prepare)(HWND)) {
  // The new-password dialog for a purpose and name; hideNote hides the clipboard note, and
  // `prepare` may press buttons first.
  pwd::NewArgs args;
  args.purpose = purpose;
  args.name = name;
  args.hideClipboardNote = hideNote;
  pwd::NewResult result;
  bool notCreated = false;
  // Runs inside the dialog's modal loop: `prepare` clicks as a person would, the pump lets the
  // dialog handle the changes those clicks cause, and only then is the layout checked and
  // captured.
  WhenDialogShows([prepare](HWND dialog) {
    if (prepare != nullptr) prepare(dialog);
    Pump();
    const std::vector<std::string> problems = Problems(dialog);
    Report(Capture(dialog, g_name + "-" + g_lang + "-" + g_mode), problems);
  });
  // Shown on the regular desktop, so that it is visible to the screen capture.
  pwd::ShowNewPasswordDialog(args, result, notCreated);
}

// BM_CLICK makes the button act as if clicked, so the dialog gets its usual WM_COMMAND.
void Press(HWND dialog, int id) { ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Every optional line at once: passphrase, copy note, strength note, hardware-key section
// (offered once a hardware-key prompt is installed; this one is never asked).
bool NoResponse(HWND, const CryptoPP::SecByteBlock&, CryptoPP::SecByteBlock&) { return false; }

// Turns on every optional part of the dialog: generate shows the passphrase, copy shows the copied
// note, a strength choice shows the strength note, and the hardware-key button shows its section.
void EverythingShown(HWND dialog) {
  Press(dialog, IDC_NEW_GENERATE);
  Press(dialog, IDC_NEW_COPY);
  // CB_SETCURSEL does not notify the parent, so the selection change is sent by hand afterwards.
  HWND list = ::GetDlgItem(dialog, IDC_NEW_STRENGTH);
  ::SendMessageW(list, CB_SETCURSEL, 2, 0);
  ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_NEW_STRENGTH, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  // Pressed last, so that the hardware-key section is open when the layout is checked.
  Press(dialog, IDC_NEW_PICO);
}

// Thread-timer callback that captures the progress window while its task is still running; a
// missing window is reported as a problem with no file.
void CALLBACK CaptureProgress(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  // Found by class name, as this callback gets no handle to it.
  HWND window = ::FindWindowW(L"Quillcrest.Progress", nullptr);
  Report(window != nullptr ? Capture(window, g_name + "-" + g_lang + "-" + g_mode) : "",
         window != nullptr ? std::vector<std::string>{} : std::vector<std::string>{"no progress window"});
}

// The progress window behind a task of a second, captured halfway.
void ProgressShot() {
  ::SetTimer(nullptr, 0, 700, &CaptureProgress);
  // The task sleeps 1000 ms, so the 700 ms timer set just before fires while the window is still
  // shown, provided messages are dispatched on this thread meanwhile.
  pwd::RunWithProgress(i18n::Tr("odemykani.nadpis", {{"nazev", i18n::Isolate(L"Vertrauliche Notizen")}}),
                       i18n::Tr("odemykani.text"), [] { ::Sleep(1000); });
}

// ---- The main window with a short note, for the shots over it ------------------------------

// The main window of a document called "Notes", 780 × `height` at 96 DPI; false (reported) when
// it could not be made.
bool StartNotesWindow(int height) {
  // The main window of the Notes document with two lines of text, as the find and menu shots need.
  mainwnd::StartInfo start;
  start.path = L"C:\\Users\\Public\\Documents\\Notes.exe";
  start.documentName = L"Notes";
  start.language = g_lang;
  start.showCommand = SW_SHOWNORMAL;
  start.windowSizeKnown = true;
  start.windowWidth = theme::Scale(780, static_cast<int>(::GetDpiForSystem()));
  // Only the height differs between callers: 320 for the find bar, 520 for the menus.
  start.windowHeight = theme::Scale(height, static_cast<int>(::GetDpiForSystem()));
  // CRLF separates the two lines as the edit control keeps them.
  const std::wstring text = L"Meeting notes\r\nBring the spare key.";
  // The text is handed over by pointer and length.
  start.text.Assign(text.data(), text.size());
  if (mainwnd::Create(start)) return true;
  Report("", {"the main window could not be created"});
  return false;
}

// ---- The find bar over the main window, after a search that found nothing ---------------------

void FindBarShot() {
  // A short window, so that the find bar covers a good part of it.
  if (!StartNotesWindow(320)) return;
  Pump();
  // Opens the find bar as its menu command would.
  mainwnd::Command(IDM_FIND, true);
  HWND main = ::FindWindowW(L"Quillcrest.Main", nullptr);
  // The find bar is a child of the main window with its own ID.
  HWND bar = ::GetDlgItem(main, IDC_FINDBAR);
  ::SetDlgItemTextW(bar, IDC_FIND_BOX, L"a needle of fifty characters that nobody ever types");
  // A search for text that does not occur, so the bar shows its not-found state.
  mainwnd::Command(IDM_FIND_NEXT, true);
  // Lets the bar draw that state before the capture.
  Pump();
  Report(Capture(main, g_name + "-" + g_lang + "-" + g_mode), {});
  mainwnd::Destroy();
  Pump();
}

// ---- Every owner-drawn control on one dialog of the program's kind -------------------------

enum : int {
  // Control IDs of the sample dialog, from 1200 upwards; they name the controls in the layout, the
  // styles and the problem lines.
  kSampleNote = 1200, kSampleEdit = 1201, kSampleCheck = 1202, kSampleCard = 1203, kSampleList = 1204,
  kSampleRadio = 1205, kSampleStatus = 1206, kSampleKeyboard = 1207, kSampleCaps = 1208, kSampleProgress = 1209,
  kSampleSubtle = 1210, kSampleLabel = 1211, kSamplePhrase = 1212, kSampleListLabel = 1213, kSampleDesktop = 1214,
};

// The layout of the sample dialog, one call per control or group, in the order the calls are made.
void SampleLayout(dlg::Layout& l) {
  l.Header(10);
  l.Text(kSampleNote, 6);
  l.BeginPanel(8);
  l.Text(kSampleLabel, 0);
  l.Edit(kSampleEdit, 3, 40, 12, 14);
  l.Pair(kSampleKeyboard, kSampleCaps, 3, true);
  l.EndPanel();
  l.Text(kSamplePhrase, 8);
  l.Fixed(kSampleSubtle, 2, 36, 14, 100);
  l.Text(kSampleListLabel, 8);
  l.Fixed(kSampleList, 3, 40, 14);
  l.Text(kSampleCheck, 8);
  l.Text(kSampleRadio, 4);
  l.Text(kSampleCard, 8);
  l.Text(kSampleStatus, 8);
  l.Fixed(kSampleProgress, 4, 40, 6);
  l.Buttons(10, {IDOK, IDCANCEL}, kSampleDesktop);
}

// Dialog procedure of the sample dialog: OK, Cancel and WM_CLOSE end it, and WM_INITDIALOG fills
// in the texts and attaches the look; every other message goes to the default handling.
INT_PTR CALLBACK SampleProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)) {
    ::EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  // DialogShot closes a dialog with WM_CLOSE; without this case the sample dialog would stay open.
  if (message == WM_CLOSE) {
    ::EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  // Everything below runs once, while the dialog is being created.
  if (message != WM_INITDIALOG) return FALSE;
  // Sets a control's text by ID.
  auto set = [dialog](int id, const std::wstring& text) { ::SetDlgItemTextW(dialog, id, text.c_str()); };
  ::SetWindowTextW(dialog, i18n::Tr("heslo.nove.titulek").c_str());
  set(dlg::kHeaderHeading, i18n::Tr("heslo.nove.nadpis_prvni", {{"nazev", i18n::Isolate(L"Notes")}}));
  set(kSampleNote, i18n::Tr("heslo.nove.sila_poznamka_standardni"));
  set(kSampleLabel, i18n::Tr("heslo.popisek_heslo"));
  set(kSampleKeyboard, i18n::Tr("heslo.klavesnice", {{"rozlozeni", i18n::Isolate(L"English (United States)")}}));
  set(kSampleCaps, i18n::Tr("heslo.caps_lock"));
  set(kSampleSubtle, i18n::Tr("heslo.nove.kopirovat_frazi"));
  set(kSampleListLabel, i18n::Tr("heslo.nove.sila"));
  set(kSampleCheck, i18n::Tr("heslo.nove.zobrazit"));
  set(kSampleRadio, i18n::Tr("heslo.nove.pico_pripravene"));
  set(kSampleCard, i18n::Tr("heslo.nove.pico_poznamka"));
  set(kSampleStatus, i18n::Tr("heslo.nove.kontrola_splnuje"));
  set(kSampleDesktop, i18n::Tr("lista.snimani_skryto"));
  set(IDOK, i18n::Tr("heslo.nove.ok"));
  set(IDCANCEL, i18n::Tr("tlacitko.storno"));
  // The strength list gets its three entries and starts on the first.
  HWND list = ::GetDlgItem(dialog, kSampleList);
  for (const char* key : {"heslo.nove.sila_standardni", "heslo.nove.sila_nizsi", "heslo.nove.sila_vyssi"}) {
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(i18n::Tr(key).c_str()));
  }
  ::SendMessageW(list, CB_SETCURSEL, 0, 0);
  ::CheckDlgButton(dialog, kSampleCheck, BST_CHECKED);
  ::CheckDlgButton(dialog, kSampleRadio, BST_CHECKED);
  // The owner-drawn styles are set only when the look could be attached; otherwise the plain
  // controls stay as the template made them.
  if (dlg::AttachLook(dialog, 280, &SampleLayout)) {
    // Each SetItemStyle gives one control its drawn kind, and for some a symbol and a colour, so
    // that every drawn kind appears once in the shot.
    dlg::SetItemStyle(dialog, dlg::kHeaderIcon, dlg::ItemKind::AppIcon);
    dlg::SetItemFont(dialog, dlg::kHeaderHeading, theme::kDialogHeadingFont);
    dlg::SetItemStyle(dialog, kSampleNote, dlg::ItemKind::SecondaryText, 0, theme::kSecondaryText);
    dlg::SetItemStyle(dialog, kSampleKeyboard, dlg::ItemKind::Indicator, 0, theme::kSecondaryText);
    dlg::SetItemStyle(dialog, kSampleCaps, dlg::ItemKind::CapsLock, dlg::kSymbolWarning, theme::kWarning);
    dlg::SetItemStyle(dialog, kSampleCard, dlg::ItemKind::WarningCard);
    dlg::SetItemStyle(dialog, kSampleStatus, dlg::ItemKind::StatusLine, 0xE73E, theme::kSuccess);
    dlg::SetItemStyle(dialog, kSampleProgress, dlg::ItemKind::Progress, 0, theme::kAccent);
    dlg::SetItemStyle(dialog, kSampleSubtle, dlg::ItemKind::SubtleButton);
    dlg::SetItemStyle(dialog, kSampleDesktop, dlg::ItemKind::Indicator, 0xEA18, theme::kSecondaryText);
    dlg::SetItemStyle(dialog, kSamplePhrase, dlg::ItemKind::Passphrase, 0, theme::kText);
    dlg::SetItemFont(dialog, kSamplePhrase, theme::kPassphraseFont);
    // A fixed passphrase, so that every shot shows text of the same length.
    dlg::SetItemText(dialog, kSamplePhrase, L"harbor-violet-seventy-pencil-orbit-maple-quiet");
    // The status line is marked as a live region.
    dlg::SetLiveRegion(::GetDlgItem(dialog, kSampleStatus), true);
    // Lays the dialog out again after the styles and fonts have changed the sizes.
    dlg::Relayout(dialog);
  }
  // With no owner given, the dialog is centred by the look layer's own rule.
  dlg::CenterOnOwner(dialog, nullptr);
  ::SetFocus(::GetDlgItem(dialog, kSampleEdit));
  // FALSE because focus was set by hand; TRUE would let the dialog manager move it to the first
  // control.
  return FALSE;
}

// Builds the sample dialog from an in-memory template and shows it modally through DialogShot.
void SampleDialogShot() {
  using T = testtools::DialogTemplate;
  // Controls are created in the order they are added, which is also the z order that Problems
  // walks.
  T t;
  t.Item(dlg::kHeaderIcon, T::kStatic, SS_OWNERDRAW)
      .Item(dlg::kHeaderHeading, T::kStatic, SS_LEFT | SS_NOPREFIX)
      .Item(kSampleNote, T::kStatic, SS_LEFT | SS_NOPREFIX)
      .Item(kSampleLabel, T::kStatic, SS_LEFT)
      .Item(kSampleEdit, T::kEdit, ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP)
      .Item(kSampleKeyboard, T::kStatic, SS_OWNERDRAW)
      .Item(kSampleCaps, T::kStatic, SS_OWNERDRAW)
      .Item(kSamplePhrase, T::kStatic, SS_OWNERDRAW)
      .Item(kSampleSubtle, T::kButton, BS_PUSHBUTTON | WS_TABSTOP)
      .Item(kSampleListLabel, T::kStatic, SS_LEFT)
      .Item(kSampleList, T::kComboBox, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_TABSTOP | WS_VSCROLL)
      .Item(kSampleCheck, T::kButton, BS_AUTOCHECKBOX | WS_TABSTOP)
      .Item(kSampleRadio, T::kButton, BS_AUTORADIOBUTTON | WS_TABSTOP)
      .Item(kSampleCard, T::kStatic, SS_OWNERDRAW)
      .Item(kSampleStatus, T::kStatic, SS_OWNERDRAW)
      .Item(kSampleProgress, T::kStatic, SS_OWNERDRAW)
      .Item(kSampleDesktop, T::kStatic, SS_OWNERDRAW)
      .Item(IDOK, T::kButton, BS_DEFPUSHBUTTON | WS_TABSTOP)
      .Item(IDCANCEL, T::kButton, BS_PUSHBUTTON | WS_TABSTOP);
  // DialogBoxIndirectParamW is modal, so the DialogShot timer fires inside it.
  DialogShot([&] { ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.Get(), nullptr, &SampleProc, 0); });
}

// ---- The hardware-key prompt: no board is connected, so it waits until the shot closes it ---

void PicoPromptShot() {
  // The hardware-key prompt as it waits with no board: it stays open until the shot's WM_CLOSE.
  DialogShot([] {
    // The 32-byte challenge is all zeros; no answer comes back, so its value does not matter here.
    CryptoPP::SecByteBlock challenge(32), response;
    picosetup::PromptForResponse(nullptr, challenge, response);
  });
}

// The same dialog as the preparation's first step shows it: its longest text and the
// recovery-code button.
void PicoPrepareShot() {
  // The prompt as the preparation's first step shows it, with the preparation text and the
  // recovery-code button.
  DialogShot([] {
    // The dialog holds a pointer to this challenge, so it must live as long as Run does.
    CryptoPP::SecByteBlock challenge(32);
    picosetup::CPicoDlg dialog;
    dialog.data = &challenge;
    dialog.message = i18n::Tr("pico.priprava");
    dialog.showRecoveryButton = true;
    // Run is modal with no owner, and the shot closes it.
    dialog.Run(nullptr);
  });
}

// ---- The recovery-code dialog: a code shown (confirmed by the shot), and the entry form ----

void RecoveryShowShot() {
  // A fixed 32-byte secret, so that every shot shows the same recovery code.
  CryptoPP::SecByteBlock secret(32);
  // Each byte comes from its index; the cast keeps the low 8 bits of the product.
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<CryptoPP::byte>(0x9D * i + 0x31);
  // The secret is formatted as the code that the dialog shows.
  const CryptoPP::SecBlock<char> code = picosetup::FormatRecoveryCode(secret);
  picosetup::CRecoveryDlg dialog(true);
  // Room for the code plus 16 units for the line breaks added below, zeroed by CleanNew.
  dialog.text.CleanNew(picosetup::kRecoveryCodeLength + 16);
  std::size_t at = 0;
  // The code is copied one character at a time, widened from char to wchar_t.
  for (std::size_t i = 0; i < picosetup::kRecoveryCodeLength; ++i) {
    dialog.text[at++] = static_cast<wchar_t>(code[i]);
    // A CRLF pair follows every 20th character, so characters 0 to 19 form the first line, 20 to
    // 39 the second, and so on.
    if (i % 20 == 19) {
      dialog.text[at++] = L'\r';
      dialog.text[at++] = L'\n';
    }
  }
  // The dialog is given characters 80 to 83 of the code as its last group.
  dialog.lastGroup.assign(code.begin() + 80, code.begin() + 84);
  // The code can only be left by confirming it, and OK answers only to the person's own click
  // or key: the tool, running inside the program, ends the dialog itself.
  WhenDialogShows([](HWND shown) {
    // The layout is checked and the capture made while the code is on screen.
    Report(Capture(shown, g_name + "-" + g_lang + "-" + g_mode), Problems(shown));
    ::EndDialog(shown, 1);
  });
  // Run returns once the callback above has ended the dialog.
  dialog.Run(nullptr);
}

// The recovery-code dialog in its entry form, with nothing typed yet; the shot closes it.
void RecoveryEnterShot() {
  DialogShot([] {
    picosetup::CRecoveryDlg dialog(false);
    dialog.Run(nullptr);
  });
}

// ---- Open menus over the main window -------------------------------------------------------

// The menu is opened the way Alt and its mnemonic open it; a thread timer then runs inside the
// menu's own loop: it posts the keys that walk into a submenu, captures, and ends the menu.
std::vector<UINT> g_menuKeys;
// Index of the next key to post into the open menu.
std::size_t g_menuStep = 0;
// Main window that the menu belongs to; the keys are posted to it and the capture is taken of it.
HWND g_menuMain = nullptr;
// The pending menu timer, or 0; MenuShot kills it if the menu never opened.
UINT_PTR g_menuTimer = 0;
// True once the open menu was captured, so MenuShot can tell a menu that never opened.
bool g_menuReported = false;

// Runs inside the menu's loop: posts one key per 150 ms tick until every key is sent, then
// captures the window with the menu open and ends the menu.
void CALLBACK MenuShotTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  // Cleared at once, so that MenuShot never kills a timer that has already fired.
  g_menuTimer = 0;
  // Each key gets its own tick, which lets the menu open any submenu before the next key or the
  // capture.
  if (g_menuStep < g_menuKeys.size()) {
    ::PostMessageW(g_menuMain, WM_KEYDOWN, g_menuKeys[g_menuStep++], 0);
    // The next tick is kept in g_menuTimer in case the menu loop ends early.
    g_menuTimer = ::SetTimer(nullptr, 0, 150, &MenuShotTimer);
    return;
  }
  // The menu is drawn over the main window, so capturing the main window's rectangle shows it.
  Report(Capture(g_menuMain, g_name + "-" + g_lang + "-" + g_mode), {});
  // Set before EndMenu, so that MenuShot does not report this shot as failed.
  g_menuReported = true;
  ::EndMenu();
}

// Popup `index` of the menu bar opened, then `keys` pressed in it.
void MenuShot(int index, std::vector<UINT> keys) {
  // A taller window than the find shot uses, so that the menus fit over it.
  if (!StartNotesWindow(520)) return;
  Pump();
  // The main window is found by class name once, for the posted keys and the capture.
  g_menuMain = ::FindWindowW(L"Quillcrest.Main", nullptr);
  // The title of popup `index`, read by position from the menu bar, yields its mnemonic below.
  wchar_t title[256] = {};
  ::GetMenuStringW(::GetMenu(g_menuMain), static_cast<UINT>(index), title, 256, MF_BYPOSITION);
  // The keys are stored in globals, as the timer callback gets no argument.
  g_menuKeys = std::move(keys);
  g_menuStep = 0;
  g_menuReported = false;
  // The first tick comes after 250 ms, giving the menu time to open before the first key.
  g_menuTimer = ::SetTimer(nullptr, 0, 250, &MenuShotTimer);
  ::PostMessageW(g_menuMain, WM_SYSCOMMAND, SC_KEYMENU, input::MnemonicOf(title));
  // Dispatching the posted SC_KEYMENU enters the menu's own loop, and this pump returns only when
  // that loop has ended.
  Pump();
  // The menu's loop returns only once the shot ended it; a menu that never opened is reported.
  if (!g_menuReported) {
    // Kills a still pending timer, so that it cannot fire during a later shot.
    if (g_menuTimer != 0) ::KillTimer(nullptr, g_menuTimer);
    g_menuTimer = 0;
    // Reported with no file, so the missing shot shows in the output.
    Report("", {"the menu did not open"});
  }
  // Destroyed and pumped before the next shot, like the other main-window shots.
  mainwnd::Destroy();
  Pump();
}

// ---- The shots of the contact sheets -------------------------------------------------------

struct Shot {
  // Shot name, the first part of its file names and of its report lines.
  const char* name;
  // Shows, checks and reports the shot in the current language and mode.
  void (*show)();
};

// Every shot, in the order they run for each language and mode; adding a window means adding one
// entry.
const Shot kShots[] = {
    {"msg-error", [] {
       // An error box with a write error: path, number, code and system text filled in.
       Message(msg::Kind::Error,
               i18n::Tr("hlaska.chyba_zapisu", {{"cesta", Path(L"Vertrauliche Notizen.exe")}, {"n", L"4"}, {"kod", L"5"},
                                                {"text_chyby", L"Access is denied."}}),
               {{msg::kOk, "tlacitko.ok"}}, msg::kOk);
     }},
    {"msg-warning", [] {
       // A warning with three buttons and Yes as default.
       Message(msg::Kind::Warning, i18n::Tr("hlaska.ulozit_zmeny", {{"nazev", i18n::Isolate(L"Notes")}}),
               {{msg::kYes, "tlacitko.ulozit"}, {msg::kNo, "tlacitko.neukladat"}, {msg::kCancel, "tlacitko.storno"}},
               msg::kYes);
     }},
    {"msg-info", [] {
       // A one-button information box.
       Message(msg::Kind::Information, i18n::Tr("hlaska.doplnek_ulozit_kopii"), {{msg::kOk, "tlacitko.ok"}}, msg::kOk);
     }},
    {"msg-question", [] {
       // A question with No as the default button.
       Message(msg::Kind::Question, i18n::Tr("hlaska.nahradit_frazi"),
               {{msg::kYes, "tlacitko.nahradit"}, {msg::kNo, "tlacitko.ponechat"}}, msg::kNo);
     }},
    {"msg-long", [] {
       // A long question: 16 file paths follow the text, one per line, to test how the box handles
       // a tall text.
       std::wstring text = i18n::Tr("hlaska.prevest_soubory");
       // The file names run from Notiz 1.txt to Notiz 16.txt.
       for (int i = 1; i <= 16; ++i) text += L"\n" + Path((L"Notiz " + std::to_wstring(i) + L".txt").c_str());
       // Yes is the default here, unlike msg-question.
       Message(msg::Kind::Question, text,
               {{msg::kYes, "tlacitko.prevest"}, {msg::kNo, "tlacitko.neprevadet"}}, msg::kYes);
     }},
    {"dialog-controls", &SampleDialogShot},
    {"pico-prompt", &PicoPromptShot},
    {"pico-prepare", &PicoPrepareShot},
    {"main", &MainWindowShot},
    {"unlock", [] { UnlockShot(pwd::UnlockPurpose::Start, L"Vertrauliche Notizen"); }},
    {"unlock-import", [] { UnlockShot(pwd::UnlockPurpose::Import, L"Notes 2024.exe"); }},
    {"newpwd", [] { NewPasswordShot(pwd::NewPurpose::First, L"Vertrauliche Notizen", false, nullptr); }},
    {"newpwd-full", [] {
       // A prompt that never answers makes the dialog offer its hardware-key section; it is
       // removed right after, so later shots do not show that section.
       keyflow::SetResponsePrompt(&NoResponse);
       // Change purpose with every optional part opened by EverythingShown.
       NewPasswordShot(pwd::NewPurpose::Change, L"Vertrauliche Notizen", false, &EverythingShown);
       // Removes the prompt again before the next shot.
       keyflow::SetResponsePrompt(nullptr);
     }},
    {"newpwd-error", [] { NewPasswordShot(pwd::NewPurpose::Copy, L"Notes 2024.exe", false, [](HWND d) { Press(d, IDOK); }); }},
    {"newpwd-convert", [] {
       // The convert purpose with no name and the clipboard note hidden, after a generated
       // passphrase was copied.
       NewPasswordShot(pwd::NewPurpose::Convert, L"", true, [](HWND d) {
         // Generates a passphrase, then copies it.
         Press(d, IDC_NEW_GENERATE);
         Press(d, IDC_NEW_COPY);
       });
     }},
    {"progress", &ProgressShot},
    {"find", &FindBarShot},
    {"recovery-show", &RecoveryShowShot},
    {"recovery-enter", &RecoveryEnterShot},
    {"about", [] { DialogShot([] { mainwnd::ShowHelpWindow(true); }); }},
    {"how-it-works", [] { DialogShot([] { mainwnd::ShowHelpWindow(false); }); }},
    // Conversion and dropping.
    {"convert-report", &ConvertReportShot},
    {"drop-hint", &DropHintShot},
    // Open menus: Edit with its shortcuts, View with the Language submenu (radio check, names).
    {"menu-edit", [] { MenuShot(1, {}); }},
    {"menu-language", [] { MenuShot(3, {VK_UP, VK_RIGHT}); }},
};

// Splits a comma list; empty items are skipped, so "en,,de" gives en and de.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  std::string item;
  // getline stops at each comma and at the end of the text.
  while (std::getline(in, item, ',')) {
    if (!item.empty()) items.push_back(item);
  }
  // An empty list gives no items, and then no shots run for it.
  return items;
}

// Any name other than "dark" or "hc" counts as light.
Mode ModeOf(const std::string& name) {
  return name == "dark" ? Mode::Dark : name == "hc" ? Mode::HighContrast : Mode::Light;
}

// One message box stays open while the mode changes under it.
void SwitchWhileOpen() {
  // The switch shots have fixed name and language; the mode changes inside the loop.
  g_name = "switch";
  g_lang = "en";
  // Starts from light, so the dark and high-contrast changes happen while the box is open.
  ForceMode(Mode::Light);
  // Inside the box's modal loop: forces each mode in turn, pumps so the box repaints, captures it
  // and samples two pixels.
  WhenDialogShows([](HWND dialog) {
    for (const char* mode : {"light", "dark", "hc"}) {
      g_mode = mode;
      ForceMode(ModeOf(mode));
      Pump();
      // One file per mode, named switch-light and so on.
      const std::string file = Capture(dialog, "switch-" + g_mode);
      RECT button{};
      ::GetWindowRect(::GetDlgItem(dialog, msg::kYes), &button);
      ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&button), 2);
      // Samples the background 3 px inside the top-left client corner, and the Yes button at its
      // middle, 5 px below its top edge, both in client coordinates.
      std::printf("switch {\"mode\":\"%s\",\"file\":\"%s\",\"background\":\"%s\",\"button\":\"%s\"}\n", mode,
                  file.c_str(), Hex(ScreenPixel(dialog, 3, 3)).c_str(),
                  Hex(ScreenPixel(dialog, (button.left + button.right) / 2, button.top + 5)).c_str());
      // Flushed per mode so the test reads each line as it comes.
      std::fflush(stdout);
    }
  });
  // Yes is the default button, as it is the button sampled above.
  msg::Show(nullptr, msg::Kind::Question, i18n::Tr("hlaska.nahradit_frazi"),
            {{msg::kYes, "tlacitko.nahradit"}, {msg::kNo, "tlacitko.ponechat"}}, msg::kYes, false);
}

// The main window stays open while the mode changes under it.
void SwitchMainWindow() {
  // The language is fixed to English for this switch shot.
  g_lang = "en";
  ForceMode(Mode::Light);
  // No size is given, so the window opens at its default size.
  mainwnd::StartInfo start;
  start.path = L"C:\\Users\\Public\\Documents\\Notes.exe";
  start.documentName = L"Notes";
  start.showCommand = SW_SHOWNORMAL;
  // With no window there is nothing to switch under, and nothing is printed.
  if (!mainwnd::Create(start)) return;
  Pump();
  HWND main = ::FindWindowW(L"Quillcrest.Main", nullptr);
  // Editor and status bar are sampled for their colours in each mode.
  HWND editor = ::GetDlgItem(main, IDC_EDITOR);
  HWND bar = ::GetDlgItem(main, IDC_STATUSBAR);
  // The same window is kept for all three modes, so the change happens while it stays open.
  for (const char* mode : {"light", "dark", "hc"}) {
    g_mode = mode;
    ForceMode(ModeOf(mode));
    Pump();
    // One file per mode, named switch-main-light and so on.
    const std::string file = Capture(main, std::string("switch-main-") + mode);
    RECT barRect{};
    ::GetClientRect(bar, &barRect);
    // Samples the editor 4 px inside its top-left corner, and the status bar in its middle, 3 px
    // above its bottom edge.
    std::printf("switch-main {\"mode\":\"%s\",\"file\":\"%s\",\"editor\":\"%s\",\"bar\":\"%s\"}\n", mode,
                file.c_str(), Hex(ScreenPixel(editor, 4, 4)).c_str(), Hex(ScreenPixel(bar, barRect.right / 2, barRect.bottom - 3)).c_str());
    std::fflush(stdout);
  }
  // Destroyed once all three modes are captured.
  mainwnd::Destroy();
  Pump();
}

}  // namespace

// Reads the options, forces each mode and shows every shot for each language and mode, or runs the
// two switch shots; it ends in light mode so that the system colours are put back.
int wmain(int argc, wchar_t** argv) {
  // Defaults: English only, all three modes.
  std::string langs = "en", modes = "light,dark,hc";
  bool switching = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    // Takes the next argument, or an empty text when there is none, such as --out at the very end.
    auto next = [&]() { return i + 1 < argc ? std::wstring(argv[++i]) : std::wstring(); };
    // Narrows by cutting each unit to a char, which keeps ASCII language and mode names intact.
    auto narrow = [](const std::wstring& w) { return std::string(w.begin(), w.end()); };
    if (arg == L"--out") g_out = next();
    else if (arg == L"--langs") langs = narrow(next());
    else if (arg == L"--modes") modes = narrow(next());
    else if (arg == L"--switch") switching = true;
  }
  // An empty --out value is refused as well as a missing one.
  if (g_out.empty()) {
    std::fprintf(stderr, "looktool: --out DIR is required\n");
    // Exit code 2 for a usage error.
    return 2;
  }
  ::OleInitialize(nullptr);
  // i18n must be ready before SetLanguage and any text lookup.
  i18n::Init();
  // Installed before any window is made, so the theme reads the forced high-contrast flags through
  // ProbeMode.
  theme::SetModeProbeForTesting(&ProbeMode);
  // The system DPI is printed once, as every capture size depends on it.
  std::printf("dpi %u\n", ::GetDpiForSystem());
  // --switch runs only the two switch shots, not the sheets.
  if (switching) {
    // The message box first, then the main window.
    SwitchWhileOpen();
    SwitchMainWindow();
  } else {
    // Each language covers every mode, and each mode covers every shot.
    for (const std::string& lang : Split(langs)) {
      g_lang = lang;
      // The language is set before any window of that language is made.
      i18n::SetLanguage(lang);
      for (const std::string& mode : Split(modes)) {
        g_mode = mode;
        // Forced once per mode, before the shots of that mode.
        ForceMode(ModeOf(mode));
        for (const Shot& shot : kShots) {
          // Set before the shot runs, as Capture and Report read it.
          g_name = shot.name;
          shot.show();
        }
      }
    }
  }
  // Back to light, which also restores the saved system colours after high contrast.
  ForceMode(Mode::Light);
  // "done" marks the end for a test reading the output.
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}

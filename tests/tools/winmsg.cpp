// winmsg VERB [ARGS] [--post]
// Another program that talks to the editor through window messages, as a spying or automating
// tool would, and reports what it got back as one line of JSON. It finds the main window by its
// class, the editor and the status bar by their control ids.
//   session EVENT        WM_WTSSESSION_CHANGE with the event code (7: the session was locked)
//                        to the main window, as Windows delivers it to a registered window
//   info                 title, editor rectangle (screen), selection, status bar fields, find bar,
//                        whether the main window takes input
//   gettext | getlength | gethandle | getline N
//   setsel START END     EM_SETSEL (sent, or posted with --post)
//   copy | cut           WM_COPY / WM_CUT to the editor (sent, or posted with --post)
//   command ID           WM_COMMAND with a menu id to the main window (sent, or posted with --post)
//   accel ID             the same in the form an accelerator raises it (HIWORD 1)
//   capture click|notify BM_CLICK to the status bar's capture field, or its BN_CLICKED to the bar
//   print | printclient | printwindow
//                        WM_PRINT / WM_PRINTCLIENT to the editor, PrintWindow of the main window,
//                        into a bitmap of this process: how many pixels of the editor's area
//                        were painted and how many of them are dark enough to be text
//   acc                  the editor's accessible object (name, value, description) and the
//                        answers to WM_GETOBJECT for the client and UI Automation ids
//   flood N              N rounds of every reading message plus WM_COPY, WM_CUT and EM_SETSEL
//   popup                screen rectangle of the editor's open popup menu
//   menuoffset EXE MENU ID   where item ID lies in the first popup of menu resource MENU of EXE,
//                        relative to the popup's top left (measured on a twin of the menu)
//   pos N                EM_POSFROMCHAR of character N of the editor (client coordinates)
//   dialog TITLE         the texts of the controls of the top-level window titled TITLE, by id
//   theme light|dark     Windows' dark-apps setting switched, with the broadcast that follows it
#include <windows.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "json_out.h"

namespace {

constexpr int kEditorId = 1191, kStatusBarId = 1192, kCaptureFieldId = 1207;
constexpr int kFindBarId = 1193, kFindBoxId = 1181, kFindStatusId = 1185;
constexpr int kFields[] = {1201, 1202, 1203, 1205, 1206, 1207, 1208};
constexpr UINT kTimeoutMs = 5000;

HWND g_main, g_editor;
bool g_post;

LRESULT Send(HWND window, UINT message, WPARAM wp, LPARAM lp, bool* ok = nullptr) {
  DWORD_PTR result = 0;
  const bool sent = ::SendMessageTimeoutW(window, message, wp, lp, SMTO_ABORTIFHUNG, kTimeoutMs, &result) != 0;
  if (ok) *ok = sent;
  return static_cast<LRESULT>(result);
}

// Sends or posts, and reports the result.
int Deliver(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  if (g_post) {
    const bool posted = ::PostMessageW(window, message, wp, lp) != FALSE;
    std::printf("{\"posted\": %s}\n", posted ? "true" : "false");
    return posted ? 0 : 1;
  }
  bool ok = false;
  const LRESULT result = Send(window, message, wp, lp, &ok);
  std::printf("{\"sent\": %s, \"result\": %lld}\n", ok ? "true" : "false", static_cast<long long>(result));
  return ok ? 0 : 1;
}

std::wstring WindowText(HWND window) {
  wchar_t text[512] = L"";
  ::GetWindowTextW(window, text, 512);
  return text;
}

int Info() {
  RECT rc{};
  ::GetWindowRect(g_editor, &rc);
  DWORD start = 0, end = 0;
  Send(g_editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  HWND bar = ::GetDlgItem(g_main, kStatusBarId);
  std::string fields = "{";
  for (int id : kFields) {
    HWND field = bar ? ::GetDlgItem(bar, id) : nullptr;
    if (!field) continue;
    char key[32];
    std::snprintf(key, sizeof key, "%s\"%d\": {\"text\": ", fields.size() > 1 ? ", " : "", id);
    fields.append(key);
    fields.append(testtools::JsonString(WindowText(field)));
    RECT place{};
    ::GetWindowRect(field, &place);
    char rest[96];
    std::snprintf(rest, sizeof rest, ", \"visible\": %s, \"rect\": [%ld, %ld, %ld, %ld]}",
                  ::IsWindowVisible(field) ? "true" : "false", place.left, place.top, place.right, place.bottom);
    fields.append(rest);
  }
  fields += "}";
  RECT barRect{};
  if (bar) ::GetWindowRect(bar, &barRect);
  // The find bar: shown or not, its status label, where its find box is, and which control
  // of the window has the keyboard focus.
  HWND findBar = ::GetDlgItem(g_main, kFindBarId);
  HWND findBox = findBar ? ::GetDlgItem(findBar, kFindBoxId) : nullptr;
  HWND status = findBar ? ::GetDlgItem(findBar, kFindStatusId) : nullptr;
  RECT boxRect{};
  if (findBox) ::GetWindowRect(findBox, &boxRect);
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(g_main, nullptr), &gui);
  char find[256];
  std::snprintf(find, sizeof find, "{\"visible\": %s, \"box\": [%ld, %ld, %ld, %ld], \"focus\": %d, \"status\": ",
                findBar && ::IsWindowVisible(findBar) ? "true" : "false", boxRect.left, boxRect.top, boxRect.right,
                boxRect.bottom, gui.hwndFocus ? ::GetDlgCtrlID(gui.hwndFocus) : 0);
  std::string findJson = find;
  findJson += testtools::JsonString(status ? WindowText(status) : std::wstring()) + "}";
  std::printf(
      "{\"title\": %s, \"editor\": [%ld, %ld, %ld, %ld], \"selection\": [%lu, %lu], "
      "\"bar\": [%ld, %ld, %ld, %ld], \"fields\": %s, \"find\": %s, \"enabled\": %s}\n",
      testtools::JsonString(WindowText(g_main)).c_str(), rc.left, rc.top, rc.right, rc.bottom, start, end,
      barRect.left, barRect.top, barRect.right, barRect.bottom, fields.c_str(), findJson.c_str(),
      ::IsWindowEnabled(g_main) ? "true" : "false");
  return 0;
}

// The reply buffer starts filled with a marker, so that any character the editor writes shows.
int GetText() {
  std::vector<wchar_t> buffer(4096, L'#');
  bool ok = false;
  const LRESULT result = Send(g_editor, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), &ok);
  size_t length = 0;
  while (length < buffer.size() && buffer[length] && buffer[length] != L'#') ++length;
  std::printf("{\"sent\": %s, \"result\": %lld, \"text\": %s}\n", ok ? "true" : "false",
              static_cast<long long>(result), testtools::JsonString(std::wstring(buffer.data(), length)).c_str());
  return ok ? 0 : 1;
}

int GetLine(int line) {
  std::vector<wchar_t> buffer(4096, L'#');
  buffer[0] = static_cast<wchar_t>(buffer.size() - 1);
  bool ok = false;
  const LRESULT result = Send(g_editor, EM_GETLINE, line, reinterpret_cast<LPARAM>(buffer.data()), &ok);
  const size_t length = result > 0 ? static_cast<size_t>(result) : 0;
  std::printf("{\"sent\": %s, \"result\": %lld, \"text\": %s}\n", ok ? "true" : "false",
              static_cast<long long>(result), testtools::JsonString(std::wstring(buffer.data(), length)).c_str());
  return ok ? 0 : 1;
}

// Thousands of attempts to read, copy or select; counts every answer that gave anything away.
int Flood(int rounds) {
  const ULONGLONG started = ::GetTickCount64();
  int leaks = 0, answered = 0;
  std::vector<wchar_t> buffer(1024);
  for (int i = 0; i < rounds; ++i) {
    bool ok = false;
    buffer.assign(buffer.size(), L'\0');
    if (Send(g_editor, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), &ok) > 0 || buffer[0])
      ++leaks;
    answered += ok;
    if (Send(g_editor, WM_GETTEXTLENGTH, 0, 0) > 0) ++leaks;
    buffer.assign(buffer.size(), L'\0');
    buffer[0] = static_cast<wchar_t>(buffer.size() - 1);
    if (Send(g_editor, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buffer.data())) > 0) ++leaks;
    if (Send(g_editor, EM_GETHANDLE, 0, 0) != 0) ++leaks;
    Send(g_editor, WM_COPY, 0, 0);
    Send(g_editor, WM_CUT, 0, 0);
    Send(g_editor, EM_SETSEL, 0, -1);
    if (i % 10 == 0) {
      ::PostMessageW(g_editor, EM_SETSEL, 0, -1);
      ::PostMessageW(g_editor, WM_COPY, 0, 0);
    }
  }
  std::printf("{\"rounds\": %d, \"answered\": %d, \"leaks\": %d, \"ms\": %llu}\n", rounds, answered, leaks,
              ::GetTickCount64() - started);
  return 0;
}

// The open popup menus of the editor's process.
BOOL CALLBACK FindPopup(HWND window, LPARAM found) {
  wchar_t name[16];
  DWORD process = 0, editorProcess = 0;
  ::GetWindowThreadProcessId(window, &process);
  ::GetWindowThreadProcessId(g_main, &editorProcess);
  if (process == editorProcess && ::IsWindowVisible(window) && ::GetClassNameW(window, name, 16) &&
      std::wcscmp(name, L"#32768") == 0)
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  return TRUE;
}

int Popup() {
  std::vector<HWND> popups;
  ::EnumWindows(FindPopup, reinterpret_cast<LPARAM>(&popups));
  RECT rc{};
  if (!popups.empty()) ::GetWindowRect(popups.front(), &rc);
  std::printf("{\"found\": %s, \"count\": %zu, \"rect\": [%ld, %ld, %ld, %ld]}\n", popups.empty() ? "false" : "true",
              popups.size(), rc.left, rc.top, rc.right, rc.bottom);
  return popups.empty() ? 1 : 0;
}

// Menus belong to their process, so another program cannot ask the editor's popup where an
// item is. It asks a twin instead: the same menu resource, opened here, measured, closed.
struct Twin {
  HMENU menu;
  UINT id;
  RECT item{};
  RECT popup{};
  bool found = false;
};
Twin* g_twin;

void CALLBACK MeasureTwin(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  HWND popup = ::FindWindowW(L"#32768", nullptr);
  if (popup) ::GetWindowRect(popup, &g_twin->popup);
  for (int i = 0, n = ::GetMenuItemCount(g_twin->menu); i < n; ++i) {
    if (::GetMenuItemID(g_twin->menu, i) == g_twin->id &&
        ::GetMenuItemRect(nullptr, g_twin->menu, static_cast<UINT>(i), &g_twin->item))
      g_twin->found = true;
  }
  ::EndMenu();
}

int MenuOffset(const std::wstring& exe, int menuId, UINT id) {
  HMODULE image = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  HMENU bar = image ? ::LoadMenuW(image, MAKEINTRESOURCEW(menuId)) : nullptr;
  HMENU menu = bar ? ::GetSubMenu(bar, 0) : nullptr;
  if (!menu) {
    std::printf("{\"found\": false}\n");
    return 1;
  }
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"twin", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  Twin twin{menu, id};
  g_twin = &twin;
  ::SetTimer(nullptr, 0, 300, MeasureTwin);
  ::TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY, 100, 100, owner, nullptr);
  std::printf("{\"found\": %s, \"offset\": [%ld, %ld, %ld, %ld]}\n", twin.found ? "true" : "false",
              twin.item.left - twin.popup.left, twin.item.top - twin.popup.top, twin.item.right - twin.popup.left,
              twin.item.bottom - twin.popup.top);
  return twin.found ? 0 : 1;
}

HWND CaptureField() {
  HWND bar = ::GetDlgItem(g_main, kStatusBarId);
  return bar ? ::GetDlgItem(bar, kCaptureFieldId) : nullptr;
}

int CaptureField(const std::wstring& how) {
  HWND field = CaptureField();
  if (!field) {
    std::printf("{\"found\": false}\n");
    return 1;
  }
  if (how == L"click") return Deliver(field, BM_CLICK, 0, 0);
  return Deliver(::GetParent(field), WM_COMMAND, MAKEWPARAM(kCaptureFieldId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(field));
}

// What another program can paint of the editor: a bitmap of this process, filled with a
// colour no window uses, handed to the editor (or the main window) to paint into.
int Print(const std::wstring& how) {
  constexpr COLORREF kFill = RGB(255, 0, 255);
  RECT window{}, editor{};
  HWND target = how == L"printwindow" ? g_main : g_editor;
  ::GetWindowRect(target, &window);
  ::GetWindowRect(g_editor, &editor);
  const int width = window.right - window.left, height = window.bottom - window.top;
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  RECT all{0, 0, width, height};
  HBRUSH fill = ::CreateSolidBrush(kFill);
  ::FillRect(dc, &all, fill);
  ::DeleteObject(fill);
  bool ok = true;
  LRESULT result = 0;
  if (how == L"print") {
    result = Send(g_editor, WM_PRINT, reinterpret_cast<WPARAM>(dc),
                  PRF_CLIENT | PRF_NONCLIENT | PRF_CHILDREN | PRF_ERASEBKGND, &ok);
  } else if (how == L"printclient") {
    result = Send(g_editor, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND, &ok);
  } else {
    result = ::PrintWindow(g_main, dc, 0);
  }
  // Only the editor's own area counts: the menu bar and the status bar hold no document text.
  const int left = editor.left - window.left, top = editor.top - window.top;
  long painted = 0, ink = 0;
  for (int y = std::max(0, top); y < std::min<int>(height, top + editor.bottom - editor.top); ++y) {
    for (int x = std::max(0, left); x < std::min<int>(width, left + editor.right - editor.left); ++x) {
      const COLORREF c = ::GetPixel(dc, x, y);
      if (c == CLR_INVALID || c == kFill) continue;
      ++painted;
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) ++ink;
    }
  }
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  std::printf("{\"sent\": %s, \"result\": %lld, \"painted\": %ld, \"ink\": %ld}\n", ok ? "true" : "false",
              static_cast<long long>(result), painted, ink);
  return 0;
}

std::string BstrJson(BSTR text) {
  std::string json = text ? testtools::JsonString(std::wstring(text, ::SysStringLen(text))) : "null";
  ::SysFreeString(text);
  return json;
}

int Accessible() {
  ::CoInitialize(nullptr);
  const LRESULT client = Send(g_editor, WM_GETOBJECT, 0, OBJID_CLIENT);
  const LRESULT uia = Send(g_editor, WM_GETOBJECT, 0, -25);  // UiaRootObjectId
  IAccessible* acc = nullptr;
  const HRESULT got = ::AccessibleObjectFromWindow(g_editor, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                   reinterpret_cast<void**>(&acc));
  std::string name = "null", value = "null", description = "null";
  if (SUCCEEDED(got) && acc) {
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (SUCCEEDED(acc->get_accName(self, &text))) name = BstrJson(text);
    text = nullptr;
    if (SUCCEEDED(acc->get_accValue(self, &text))) value = BstrJson(text);
    text = nullptr;
    if (SUCCEEDED(acc->get_accDescription(self, &text))) description = BstrJson(text);
    acc->Release();
  }
  std::printf("{\"client\": %lld, \"uia\": %lld, \"object\": %s, \"name\": %s, \"value\": %s, "
              "\"description\": %s}\n",
              static_cast<long long>(client), static_cast<long long>(uia), SUCCEEDED(got) ? "true" : "false",
              name.c_str(), value.c_str(), description.c_str());
  ::CoUninitialize();
  return 0;
}

int Position(int index) {
  bool ok = false;
  const LRESULT r = Send(g_editor, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0, &ok);
  std::printf("{\"sent\": %s, \"x\": %d, \"y\": %d}\n", ok ? "true" : "false",
              static_cast<short>(LOWORD(r)), static_cast<short>(HIWORD(r)));
  return ok ? 0 : 1;
}

BOOL CALLBACK AddControl(HWND child, LPARAM out) {
  std::string& json = *reinterpret_cast<std::string*>(out);
  std::vector<wchar_t> text(65536, L'\0');
  Send(child, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  json += (json.size() > 1 ? ", \"" : "\"") + std::to_string(::GetDlgCtrlID(child)) + "\": {\"text\": " +
          testtools::JsonString(std::wstring(text.data())) + ", \"visible\": " +
          (::IsWindowVisible(child) ? "true" : "false") + "}";
  return TRUE;
}

int DialogTexts(const std::wstring& title) {
  HWND dialog = ::FindWindowW(nullptr, title.c_str());
  if (!dialog) {
    std::printf("{\"found\": false}\n");
    return 1;
  }
  std::string json = "{";
  ::EnumChildWindows(dialog, &AddControl, reinterpret_cast<LPARAM>(&json));
  std::printf("{\"found\": true, \"controls\": %s}}\n", json.c_str());
  return 0;
}

// Windows' dark-apps setting switched the way the Settings app does it: the Personalize value,
// then WM_SETTINGCHANGE "ImmersiveColorSet" to every top-level window.
int SwitchTheme(const std::wstring& mode) {
  const DWORD light = mode == L"dark" ? 0 : 1;
  const LSTATUS written =
      ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                        L"AppsUseLightTheme", REG_DWORD, &light, sizeof light);
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
  std::printf("{\"switched\": %s}\n", written == ERROR_SUCCESS ? "true" : "false");
  return written == ERROR_SUCCESS ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--post") == 0) g_post = true;
    else args.push_back(argv[i]);
  }
  if (args.empty()) {
    std::fprintf(stderr, "usage: winmsg VERB [ARGS] [--post]\n");
    return 2;
  }
  if (args[0] == L"menuoffset" && args.size() == 4)
    return MenuOffset(args[1], static_cast<int>(std::wcstol(args[2].c_str(), nullptr, 10)),
                      static_cast<UINT>(std::wcstoul(args[3].c_str(), nullptr, 10)));
  if (args[0] == L"dialog" && args.size() == 2) return DialogTexts(args[1]);
  if (args[0] == L"theme" && args.size() == 2) return SwitchTheme(args[1]);
  g_main = ::FindWindowW(L"Quillcrest.Main", nullptr);
  g_editor = g_main ? ::GetDlgItem(g_main, kEditorId) : nullptr;
  if (!g_editor) {
    std::fprintf(stderr, "winmsg: no editor window\n");
    return 1;
  }
  auto number = [&](size_t i) { return i < args.size() ? std::wcstoll(args[i].c_str(), nullptr, 10) : 0; };
  const std::wstring& verb = args[0];
  if (verb == L"info") return Info();
  if (verb == L"session") return Deliver(g_main, WM_WTSSESSION_CHANGE, static_cast<WPARAM>(number(1)), 0);
  if (verb == L"gettext") return GetText();
  if (verb == L"getlength") return Deliver(g_editor, WM_GETTEXTLENGTH, 0, 0);
  if (verb == L"gethandle") return Deliver(g_editor, EM_GETHANDLE, 0, 0);
  if (verb == L"getline") return GetLine(static_cast<int>(number(1)));
  if (verb == L"setsel") return Deliver(g_editor, EM_SETSEL, number(1), number(2));
  if (verb == L"copy") return Deliver(g_editor, WM_COPY, 0, 0);
  if (verb == L"cut") return Deliver(g_editor, WM_CUT, 0, 0);
  if (verb == L"command") return Deliver(g_main, WM_COMMAND, MAKEWPARAM(number(1), 0), 0);
  if (verb == L"accel") return Deliver(g_main, WM_COMMAND, MAKEWPARAM(number(1), 1), 0);
  if (verb == L"capture" && args.size() == 2) return CaptureField(args[1]);
  if (verb == L"print" || verb == L"printclient" || verb == L"printwindow") return Print(verb);
  if (verb == L"acc") return Accessible();
  if (verb == L"flood") return Flood(static_cast<int>(number(1)));
  if (verb == L"popup") return Popup();
  if (verb == L"pos") return Position(static_cast<int>(number(1)));
  std::fprintf(stderr, "winmsg: unknown verb\n");
  return 2;
}

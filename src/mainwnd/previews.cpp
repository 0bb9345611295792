/*
 * Looks up the window manager's preview functions once at run time and switches the main window
 * between its own previews and program-drawn ones. When Windows asks for a thumbnail or a peek
 * bitmap, a 32-bit top-down bitmap is painted with the background, the icon and the document name.
 * It is made opaque and then handed to the window manager.
 */
#include "mainwnd/previews.h"

#include <commctrl.h>
#include <dwmapi.h>

#include <algorithm>
#include <string>

#include "ui/theme.h"

#include "base/unique_handle.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "mainwnd/state.h"
#include "mainwnd/window_rules.h"
#include "ui/icons.h"

namespace mainwnd {

namespace {

// The window manager's functions, looked up at run time: Windows without them (or Wine)
// simply gets no placeholder.
struct DwmFunctions {
  // Each pointer stays null when dwmapi.dll or that export is missing, and each caller then
  // returns early.
  HRESULT(WINAPI* setAttribute)(HWND, DWORD, LPCVOID, DWORD) = nullptr;
  HRESULT(WINAPI* invalidateIconic)(HWND) = nullptr;
  HRESULT(WINAPI* setThumbnail)(HWND, HBITMAP, DWORD) = nullptr;
  HRESULT(WINAPI* setLivePreview)(HWND, HBITMAP, POINT*, DWORD) = nullptr;
};

template <typename F>
void Resolve(HMODULE module, const char* name, F& function) {
  // GetProcAddress gives a generic FARPROC, which is cast through void* to the declared pointer
  // type. The result is null when the export is missing.
  function = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

const DwmFunctions& Dwm() {
  // The lambda runs once, on the first call. An already loaded dwmapi.dll is reused; otherwise the
  // DLL is loaded only from the system directory.
  static const DwmFunctions functions = [] {
    DwmFunctions f;
    HMODULE module = ::GetModuleHandleW(L"dwmapi.dll");
    if (module == nullptr) module = ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return f;
    Resolve(module, "DwmSetWindowAttribute", f.setAttribute);
    Resolve(module, "DwmInvalidateIconicBitmaps", f.invalidateIconic);
    Resolve(module, "DwmSetIconicThumbnail", f.setThumbnail);
    Resolve(module, "DwmSetIconicLivePreviewBitmap", f.setLivePreview);
    return f;
  }();
  return functions;
}

// The placeholder: window background, the program icon above the middle and the document
// name below it, fully opaque.
HBITMAP DrawPlaceholder(HWND main, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // If the section cannot be created, the function returns null or a bitmap without pixels. If the
  // DC cannot be created, it returns the bitmap unpainted.
  if (bitmap == nullptr || bits == nullptr) return bitmap;
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (dc == nullptr) return bitmap;
  HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
  RECT all{0, 0, width, height};
  ::FillRect(dc, &all, theme::Brush(theme::kWindow));

  const int dpi = WindowDpi(main);
  // At 96 DPI, where Scale keeps 48, a 200 by 120 thumbnail has half its smaller side at 60, so
  // the icon is 48. It is drawn at x 76 and y 12, so its bottom meets the middle line. The name
  // fills the area from y 64 to 116.
  const int iconSize = std::min(std::min(width, height) / 2, Scale(48, dpi));
  if (HICON icon = dlg::LoadIconAtSize(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP), iconSize)) {
    ::DrawIconEx(dc, (width - iconSize) / 2, height / 2 - iconSize, icon, iconSize, iconSize, 0, nullptr, DI_NORMAL);
    ::DestroyIcon(icon);
  }
  HFONT font = theme::Font(theme::kMessageFont, dpi);
  HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, theme::Color(theme::kText));
  RECT nameArea{4, height / 2 + 4, width - 4, height - 4};
  const std::wstring& name = State().name;
  ::DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &nameArea,
              DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (font) ::SelectObject(dc, oldFont);
  ::GdiFlush();
  auto* pixels = static_cast<DWORD*>(bits);
  // Each 32-bit pixel gets its top byte, the alpha channel, set to 0xFF, so the window manager
  // shows it fully opaque.
  for (long i = 0, n = static_cast<long>(width) * height; i < n; ++i) pixels[i] |= 0xFF000000u;
  ::SelectObject(dc, oldBitmap);
  ::DeleteDC(dc);
  return bitmap;
}

}  // namespace

void ApplyIconicPreviews(HWND main, bool hide) {
  const DwmFunctions& dwm = Dwm();
  if (dwm.setAttribute == nullptr) return;
  const BOOL value = hide ? TRUE : FALSE;
  // Both attributes take the same value. Invalidating then makes the window manager ask again for
  // fresh bitmaps.
  dwm.setAttribute(main, DWMWA_FORCE_ICONIC_REPRESENTATION, &value, sizeof value);
  dwm.setAttribute(main, DWMWA_HAS_ICONIC_BITMAP, &value, sizeof value);
  if (dwm.invalidateIconic != nullptr) dwm.invalidateIconic(main);
}

void SendIconicThumbnail(HWND main, int maxWidth, int maxHeight) {
  const DwmFunctions& dwm = Dwm();
  if (dwm.setThumbnail == nullptr || maxWidth <= 0 || maxHeight <= 0) return;
  base::UniqueGdi bitmap(DrawPlaceholder(main, maxWidth, maxHeight));
  if (bitmap) dwm.setThumbnail(main, static_cast<HBITMAP>(bitmap.get()), 0);
}

void SendIconicLivePreview(HWND main) {
  const DwmFunctions& dwm = Dwm();
  if (dwm.setLivePreview == nullptr) return;
  RECT client{};
  ::GetClientRect(main, &client);
  // A zero-sized client area, as when the window is minimised, still gives a bitmap of at least 1
  // by 1.
  base::UniqueGdi bitmap(DrawPlaceholder(main, std::max<int>(client.right, 1), std::max<int>(client.bottom, 1)));
  if (bitmap) dwm.setLivePreview(main, static_cast<HBITMAP>(bitmap.get()), nullptr, 0);
}

}  // namespace mainwnd

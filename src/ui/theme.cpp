/*
 * Carries the pure theme rules into Win32 with per-thread state: the mode, one brush per colour
 * role and a font cache, created lazily by State on a thread's first call and freed only by
 * ReleaseThread. CurrentMode reads the system, or the test probe, once per thread, and Color,
 * Brush, FaceTextColor, AnimationsEnabled, ApplyFrame and ApplyDarkControl all go through it.
 * Refresh drops the cached mode and the role-to-font map, so the next call reads them again. Fonts
 * are found by role and DPI, built from the role's FontSpec and shared between roles whose
 * LOGFONTs are byte-identical. The window-manager and theme functions are looked up in system DLLs
 * once per process, and where they are missing, frame and control styling is skipped.
 */
#include "ui/theme.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_handle.h"
#include "i18n/i18n.h"

namespace theme {

// The mirrored constants must equal the Win32 ones, because SystemColorOf's result goes straight
// to GetSysColor.
static_assert(kSysWindow == COLOR_WINDOW && kSysBtnFace == COLOR_BTNFACE && kSysWindowText == COLOR_WINDOWTEXT &&
              kSysGrayText == COLOR_GRAYTEXT && kSysHighlight == COLOR_HIGHLIGHT &&
              kSysHighlightText == COLOR_HIGHLIGHTTEXT && kSysMenu == COLOR_MENU && kSysMenuText == COLOR_MENUTEXT &&
              kSysBtnText == COLOR_BTNTEXT);
static_assert(Rgb(1, 2, 3) == RGB(1, 2, 3));

namespace {

// Shared by the whole process but read by a thread only when it computes its mode, so a probe set
// later reaches a thread only after that thread's Refresh.
std::atomic<ModeProbe> g_probe{nullptr};

// Key of the per-thread font map, ordered by role first and then by DPI.
struct FontKey {
  int role;
  int dpi;
  bool operator<(const FontKey& o) const { return role != o.role ? role < o.role : dpi < o.dpi; }
};

// One thread's theme. Fonts handed out stay alive for the thread's life even across a
// Refresh (windows may still hold them); equal LOGFONTs share one font object.
struct ThreadState {
  // False until CurrentMode has read the mode, and again after Refresh.
  bool computed = false;
  Mode mode = Mode::Light;
  // Indexed by colour role. Each brush is stored with the colour it was made in, so that Brush can
  // tell when a Refresh changed the role's colour.
  base::UniqueGdi brushes[kRoleCount];
  COLORREF brushColors[kRoleCount] = {};
  // Does not own the handles. It may hold null for a role that has no font, so that the lookup is
  // not repeated.
  std::map<FontKey, HFONT> fonts;
  // Owns every font object with the LOGFONT it was made from. It only grows until ReleaseThread.
  std::vector<std::pair<LOGFONTW, base::UniqueGdi>> fontObjects;
};

// A plain pointer, not a thread_local object: MinGW's runtime runs the destructors of those
// after it has freed the thread's storage for them, which corrupts the heap when a thread that
// drew windows ends. ReleaseThread frees the state instead.
thread_local ThreadState* t_state = nullptr;

ThreadState& State() {
  // Allocates on a thread's first call, and again after ReleaseThread.
  if (t_state == nullptr) t_state = new ThreadState;
  return *t_state;
}

bool RegistryDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD& value) {
  DWORD size = sizeof value;
  // RRF_RT_REG_DWORD refuses values of any other type; the result is true only on ERROR_SUCCESS.
  return ::RegGetValueW(root, path, name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
}

HMODULE SystemModule(const wchar_t* name) {
  // Reuses a module that is already loaded; otherwise it loads one from System32 only. Nothing
  // here frees it, so cached function pointers stay valid.
  if (HMODULE loaded = ::GetModuleHandleW(name)) return loaded;
  return ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <typename Function>
Function SystemFunction(const wchar_t* module, const char* name) {
  HMODULE handle = SystemModule(module);
  // Null when either the DLL or the export is missing, which every caller checks.
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

using DwmSetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
using SetTheme = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);

DwmSetAttribute DwmSetter() {
  // Looked up once per process on first use; the static's initialisation is thread-safe in C++11.
  static const DwmSetAttribute function = SystemFunction<DwmSetAttribute>(L"dwmapi.dll", "DwmSetWindowAttribute");
  return function;
}

SetTheme ThemeSetter() {
  static const SetTheme function = SystemFunction<SetTheme>(L"uxtheme.dll", "SetWindowTheme");
  return function;
}

bool FamilyExists(const std::wstring& face) {
  HDC dc = ::GetDC(nullptr);
  if (dc == nullptr) return false;
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  // The query is zero-initialised and at most 31 characters are copied, so the name stays
  // null-terminated.
  face.copy(query.lfFaceName, LF_FACESIZE - 1);
  bool exists = false;
  ::EnumFontFamiliesExW(
      dc, &query,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM flag) -> int {
        *reinterpret_cast<bool*>(flag) = true;
        // Returning 0 ends the enumeration at the first family found.
        return 0;
      },
      reinterpret_cast<LPARAM>(&exists), 0);
  ::ReleaseDC(nullptr, dc);
  return exists;
}

HFONT FontFor(ThreadState& state, const LOGFONTW& wanted) {
  // Linear search comparing every byte of the LOGFONT, so two roles that match in each field share
  // one object.
  for (auto& [logFont, font] : state.fontObjects) {
    if (std::memcmp(&logFont, &wanted, sizeof wanted) == 0) return static_cast<HFONT>(font.get());
  }
  HFONT font = ::CreateFontIndirectW(&wanted);
  // A failure stores nothing here, but Font still caches the null for its role and DPI until
  // Refresh.
  if (font == nullptr) return nullptr;
  state.fontObjects.emplace_back(wanted, base::UniqueGdi(font));
  return font;
}

LOGFONTW MakeLogFont(int role, int dpi) {
  const std::wstring ui = i18n::UiFontFace();
  const FontSpec spec = FontSpecFor(role, ui, SymbolFace());
  LOGFONTW logFont{};
  // For example, 90 tenths at 144 DPI gives -18: a negative height is the character height, 18
  // pixels.
  logFont.lfHeight = FontHeight(spec.tenths, dpi);
  logFont.lfWeight = spec.weight;
  logFont.lfCharSet = DEFAULT_CHARSET;
  logFont.lfQuality = CLEARTYPE_QUALITY;
  spec.face.copy(logFont.lfFaceName, LF_FACESIZE - 1);
  if (spec.system != SystemFont::None) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // System roles take the system's non-client font for this DPI as a whole. If that call fails,
    // the spec's face, size and weight set above remain.
    if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi))) {
      logFont = spec.system == SystemFont::Message  ? metrics.lfMessageFont
                : spec.system == SystemFont::Status ? metrics.lfStatusFont
                                                    : metrics.lfMenuFont;
      if (spec.replaceFace) {
        // wstring::copy adds no terminator. Without this zeroing, a shorter name would keep the
        // tail of the system face, and FontFor's memcmp would see bytes that differ.
        std::memset(logFont.lfFaceName, 0, sizeof logFont.lfFaceName);
        spec.face.copy(logFont.lfFaceName, LF_FACESIZE - 1);
      }
    }
  }
  return logFont;
}

}  // namespace

Mode ReadSystemMode() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof contrast;
  const bool high =
      ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) && (contrast.dwFlags & HCF_HIGHCONTRASTON);
  // Starts at 1, meaning light; DetectMode uses it only when the read succeeded.
  DWORD apps = 1;
  const bool read = RegistryDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                  L"AppsUseLightTheme", apps);
  return DetectMode(high, read, apps);
}

void SetModeProbeForTesting(ModeProbe probe) { g_probe.store(probe); }

Mode CurrentMode() {
  ThreadState& state = State();
  if (!state.computed) {
    const ModeProbe probe = g_probe.load();
    state.mode = probe != nullptr ? probe() : ReadSystemMode();
    state.computed = true;
  }
  return state.mode;
}

COLORREF Color(int role) {
  const Mode mode = CurrentMode();
  // High contrast ignores the palette and takes the role's system colour.
  if (mode == Mode::HighContrast) return ::GetSysColor(SystemColorOf(role));
  return PaletteColor(mode, role);
}

HBRUSH Brush(int role) {
  // An out-of-range role becomes kWindow so that the arrays below are indexed in bounds.
  if (role < 0 || role >= kRoleCount) role = kWindow;
  ThreadState& state = State();
  const COLORREF color = Color(role);
  base::UniqueGdi& brush = state.brushes[role];
  // A brush made before a Refresh may have another colour; it is kept until the role is
  // asked for again, because a window may still be painting with it.
  if (!brush || state.brushColors[role] != color) {
    brush.reset(::CreateSolidBrush(color));
    state.brushColors[role] = color;
  }
  return static_cast<HBRUSH>(brush.get());
}

COLORREF FaceTextColor(int role) {
  // In high contrast, disabled text uses gray text and every other role uses button text;
  // otherwise the role's own colour is used.
  if (CurrentMode() == Mode::HighContrast) return ::GetSysColor(FaceTextSystemColor(role));
  return Color(role);
}

HFONT Font(int role, int dpi) {
  // A zero or negative DPI falls back to the system DPI.
  if (dpi <= 0) dpi = static_cast<int>(::GetDpiForSystem());
  ThreadState& state = State();
  const FontKey key{role, dpi};
  auto found = state.fonts.find(key);
  if (found != state.fonts.end()) return found->second;
  const LOGFONTW logFont = MakeLogFont(role, dpi);
  // An empty face, as for a symbol role without a symbol font, gives null, and that null is cached
  // like a real font.
  HFONT font = logFont.lfFaceName[0] == L'\0' ? nullptr : FontFor(state, logFont);
  state.fonts.emplace(key, font);
  return font;
}

const wchar_t* SymbolFace() {
  // Picked once per process, so a symbol font installed later is not seen.
  static const std::wstring face = PickSymbolFace(FamilyExists);
  return face.c_str();
}

bool HasSymbolFace() { return SymbolFace()[0] != L'\0'; }

void ReleaseThread() {
  // Deleting null does nothing, and a later State call builds a fresh state.
  delete t_state;
  t_state = nullptr;
}

void Refresh() {
  ThreadState& state = State();
  // Brushes stay as they are; Brush replaces each one when it sees that the role's colour has
  // changed.
  state.computed = false;
  // The role → font map is rebuilt (faces follow the language); the font objects stay.
  state.fonts.clear();
}

bool AnimationsEnabled() {
  BOOL on = TRUE;
  // A failed query counts as animations on.
  if (!::SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) on = TRUE;
  return on && CurrentMode() != Mode::HighContrast;
}

void ApplyFrame(HWND window, bool withCaptionColors) {
  DwmSetAttribute set = DwmSetter();
  if (set == nullptr || window == nullptr) return;
  DWORD prevalence = 0;
  // The result is ignored, and prevalence starts at 0, meaning no coloured captions.
  RegistryDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\DWM", L"ColorPrevalence", prevalence);
  const FrameDecision frame = DecideFrame(CurrentMode(), withCaptionColors, prevalence != 0);
  constexpr DWORD kDarkMode = 20;       // DWMWA_USE_IMMERSIVE_DARK_MODE
  constexpr DWORD kBorderColor = 34;    // DWMWA_BORDER_COLOR
  constexpr DWORD kCaptionColor = 35;   // DWMWA_CAPTION_COLOR
  constexpr DWORD kTextColor = 36;      // DWMWA_TEXT_COLOR
  constexpr DWORD kColorDefault = 0xFFFFFFFF;
  // Set every time, FALSE included, so that a switch back to light undoes a dark title set
  // earlier.
  const BOOL dark = frame.darkTitle ? TRUE : FALSE;
  set(window, kDarkMode, &dark, sizeof dark);
  if (!frame.setCaption) return;
  // kColorDefault hands caption, border and text colour back to the system. All three set calls
  // ignore their results.
  const DWORD caption = frame.systemCaption ? kColorDefault : frame.caption;
  const DWORD border = frame.systemCaption ? kColorDefault : frame.border;
  const DWORD text = frame.systemCaption ? kColorDefault : frame.text;
  set(window, kCaptionColor, &caption, sizeof caption);
  set(window, kBorderColor, &border, sizeof border);
  set(window, kTextColor, &text, sizeof text);
}

// In any mode other than Dark, the null class name restores the default theme, which undoes an
// earlier dark one.
void ApplyDarkControl(HWND control) {
  SetTheme set = ThemeSetter();
  if (set == nullptr || control == nullptr) return;
  set(control, CurrentMode() == Mode::Dark ? L"DarkMode_Explorer" : nullptr, nullptr);
}

int WindowDpi(HWND window) {
  // A null window, or one that reports 0, gives the system DPI.
  const UINT dpi = window != nullptr ? ::GetDpiForWindow(window) : 0;
  return dpi != 0 ? static_cast<int>(dpi) : static_cast<int>(::GetDpiForSystem());
}

}  // namespace theme

/*
 * Fills the Font, Font size and Language submenus from the current settings, turns their commands
 * back into settings, and rebuilds the menu bar with or without the Donate popup. One
 * function-local MenuState is shared by all of it: the popup-to-key list that RecordPopup fills
 * and SetupMenuPopup reads, and flags for an open menu, a rebuild in progress and pending
 * refreshes. RebuildMenuBar loads a fresh menu, translates and styles it, swaps it in with SetMenu
 * and destroys the old one. MenuBarCheck, CheckMenuMetrics and LanguageRefresh all rebuild through
 * it, and they hold off while a menu is open or a rebuild runs.
 */
#include "mainwnd/view_menus.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bars/status_bar.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "mainwnd/editor.h"
#include "mainwnd/find_bar.h"
#include "mainwnd/help_windows.h"
#include "mainwnd/main_window.h"
#include "mainwnd/menu_draw.h"
#include "mainwnd/menus.h"
#include "mainwnd/state.h"
#include "ui/theme.h"

namespace mainwnd {

namespace {

// A font's position here is both its command offset from IDM_FONT_FIRST and its place in the menu;
// the first kMonospacedFonts entries form the monospaced group.
constexpr std::array<const wchar_t*, 10> kFonts = {L"Cascadia Mono", L"Cascadia Code", L"Consolas",
                                                   L"Courier New",   L"Lucida Console", L"Segoe UI",
                                                   L"Arial",         L"Georgia",        L"Tahoma",
                                                   L"Verdana"};
constexpr std::size_t kMonospacedFonts = 5;
constexpr std::array<int, 8> kSizes = {9, 10, 11, 12, 14, 16, 18, 20};

// SetupMenuPopup and SetupKnownPopups pick a popup's builder by comparing its recorded key with
// these.
constexpr char kFontKey[] = "nabidka.zobrazeni.pismo";
constexpr char kSizeKey[] = "nabidka.zobrazeni.velikost";
constexpr char kLanguageKey[] = "nabidka.zobrazeni.jazyk";

struct MenuState {
  std::vector<std::pair<HMENU, std::string>> popups;
  bool menuOpen = false;
  bool rebuilding = false;
  // Stays true when a LanguageRefresh did not reach its end, so RetryLanguageRefresh runs it
  // again.
  bool refreshPending = false;
  bool metricsPending = false;  // theme, DPI or menu font changed while a menu was open
  int tooNarrowWidth = 0;  // the widest bar width at which Donate made the bar wrap
  // The Font, Font size and Language lists may differ from the settings (they are rebuilt
  // before they open in any case; enumerating the fonts after every command would slow down
  // commands such as Find next).
  bool viewListsStale = true;
};

MenuState& M() {
  static MenuState state;
  return state;
}

// A menu treats & as a mnemonic prefix, so names are doubled to show it literally: "A&B" becomes
// "A&&B".
std::wstring DoubledAmpersands(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    out += c;
    if (c == L'&') out += L'&';
  }
  return out;
}

std::wstring Wide(const std::string& utf8) {
  i18n::String out;
  if (!i18n::DecodeUtf8(utf8, out)) return {};
  return out;
}

void ClearMenu(HMENU popup) {
  while (::GetMenuItemCount(popup) > 0) ::DeleteMenu(popup, 0, MF_BYPOSITION);
}

void AddItem(HMENU popup, UINT id, const std::wstring& text, bool radioChecked) {
  MENUITEMINFOW info{sizeof info};
  info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE | MIIM_STATE;
  info.fType = MFT_STRING | MFT_RADIOCHECK;
  info.fState = radioChecked ? MFS_CHECKED : MFS_UNCHECKED;
  info.wID = id;
  info.dwTypeData = const_cast<wchar_t*>(text.c_str());
  ::InsertMenuItemW(popup, static_cast<UINT>(::GetMenuItemCount(popup)), TRUE, &info);
}

void AddSeparator(HMENU popup) { ::AppendMenuW(popup, MF_SEPARATOR, 0, nullptr); }

int CALLBACK FoundFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FontInstalled(const std::wstring& face) {
  // A LOGFONTW face name holds 32 characters with its terminator, so 31 is the longest that fits;
  // the zeroed query supplies the terminator.
  if (face.empty() || face.size() > 31) return false;
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  face.copy(query.lfFaceName, face.size());
  bool found = false;
  HDC dc = ::GetDC(nullptr);
  if (dc == nullptr) return false;
  ::EnumFontFamiliesExW(dc, &query, &FoundFamily, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, dc);
  return found;
}

void BuildFontMenu(HMENU popup) {
  const std::wstring current = Wide(State().settings.fontFace);
  ClearMenu(popup);
  std::array<bool, kFonts.size()> installed{};
  bool currentListed = false;
  for (std::size_t i = 0; i < kFonts.size(); ++i) {
    installed[i] = FontInstalled(kFonts[i]);
    if (installed[i] && current == kFonts[i]) currentListed = true;
  }
  // The settings' face is not among the installed listed fonts, so it gets a checked item of its
  // own on top; the key depends on whether that face is installed at all, e.g. an uninstalled
  // Consolas takes the second key.
  if (!currentListed) {
    const char* key = FontInstalled(current) ? "nabidka.pismo.z_dokumentu" : "nabidka.pismo.z_dokumentu_chybi";
    AddItem(popup, IDM_FONT_FROM_DOCUMENT, i18n::Tr(key, {{"jmeno", i18n::Isolate(DoubledAmpersands(current))}}),
            true);
    AddSeparator(popup);
  }
  bool monospacedAdded = false;
  bool separated = false;
  for (std::size_t i = 0; i < kFonts.size(); ++i) {
    if (!installed[i]) continue;
    // A separator goes before the first installed proportional font only when a monospaced one was
    // added; with just Arial and Georgia installed there is none.
    if (i < kMonospacedFonts) {
      monospacedAdded = true;
    } else if (monospacedAdded && !separated) {
      AddSeparator(popup);
      separated = true;
    }
    // Ids follow kFonts positions, so uninstalled fonts leave gaps in the ids rather than shifting
    // them.
    AddItem(popup, IDM_FONT_FIRST + static_cast<UINT>(i), kFonts[i], current == kFonts[i]);
  }
}

void BuildSizeMenu(HMENU popup) {
  const int current = State().settings.fontSize;
  ClearMenu(popup);
  // A size outside kSizes, such as 13, is shown as a checked item of its own above the list;
  // otherwise the matching size is checked.
  if (std::find(kSizes.begin(), kSizes.end(), current) == kSizes.end()) {
    AddItem(popup, IDM_SIZE_FROM_DOCUMENT, i18n::TrCount("nabidka.velikost_z_dokumentu", current), true);
    AddSeparator(popup);
  }
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    AddItem(popup, IDM_SIZE_FIRST + static_cast<UINT>(i), i18n::TrCount("nabidka.velikost_bodu", kSizes[i]),
            kSizes[i] == current);
  }
}

// Language items: 40302 + resource id for 130-197, 40402 + resource id for 198-397.
UINT LanguageCommand(int resourceId) {
  // For example, resource 130 gives 40432 and resource 198 gives 40600; CatalogOfCommand reverses
  // this.
  return static_cast<UINT>(resourceId <= 197 ? 40302 + resourceId : 40402 + resourceId);
}

std::optional<int> CatalogOfCommand(int id) {
  int resourceId = 0;
  if (id >= 40432 && id <= 40499) {
    resourceId = id - 40302;
  } else if (id >= 40600 && id <= 40799) {
    resourceId = id - 40402;
  } else {
    return std::nullopt;
  }
  const i18n::Registry& catalogs = i18n::Catalogs();
  // The result is the catalog's index in the registry, not its resource id; an id that no catalog
  // carries yields nothing.
  for (int i = 0; i < catalogs.size(); ++i) {
    if (catalogs[i].resourceId == resourceId) return i;
  }
  return std::nullopt;
}

void BuildLanguageMenu(HMENU popup) {
  ClearMenu(popup);
  // -2 from IndexOfTag is the value ChooseLanguage also treats as the system-default setting.
  const int chosen = i18n::IndexOfTag(State().settings.language);
  const std::wstring system = i18n::Isolate(DoubledAmpersands(i18n::LanguageName(i18n::SystemDefaultIndex())));
  AddItem(popup, IDM_LANGUAGE_SYSTEM, i18n::Tr("nabidka.jazyk.podle_systemu", {{"jazyk", system}}), chosen == -2);
  AddSeparator(popup);
  const i18n::Registry& catalogs = i18n::Catalogs();
  std::vector<int> order;
  for (int i = 0; i < catalogs.size(); ++i) order.push_back(i);
  // Sorted by name under the invariant locale, so the order does not depend on the chosen
  // language; command ids come from resource ids, so sorting leaves them unchanged.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const std::wstring& x = catalogs[a].name;
    const std::wstring& y = catalogs[b].name;
    return ::CompareStringEx(LOCALE_NAME_INVARIANT, 0, x.c_str(), static_cast<int>(x.size()), y.c_str(),
                             static_cast<int>(y.size()), nullptr, nullptr, 0) == CSTR_LESS_THAN;
  });
  for (int i : order) {
    AddItem(popup, LanguageCommand(catalogs[i].resourceId), i18n::Isolate(DoubledAmpersands(catalogs[i].name)),
            chosen == i);
  }
}

void ChooseFont(std::size_t index) {
  WindowState& s = State();
  const std::string face = i18n::ToUtf8(kFonts[index]);
  if (face == s.settings.fontFace) return;
  s.settings.fontFace = face;
  s.settingsModified = true;
  ApplyEditorFont();
}

void ChooseSize(std::size_t index) {
  WindowState& s = State();
  if (kSizes[index] == s.settings.fontSize) return;
  s.settings.fontSize = kSizes[index];
  s.settingsModified = true;
  ApplyEditorFont();
}

// `index` is a catalog of the registry, or nothing for the system default.
void ChooseLanguage(std::optional<int> index) {
  WindowState& s = State();
  const int current = i18n::IndexOfTag(s.settings.language);
  // Choosing what is already set returns at once: the system default while it is in effect, or the
  // current catalog again.
  if (!index && current == -2) return;
  if (index && current == *index) return;
  std::optional<std::string> tag;
  if (index) tag = i18n::Catalogs()[*index].tag;
  // The settings take the new tag even when SetLanguage reports no change, but the full refresh
  // runs only for a change; the title is refreshed in both cases.
  const bool changed = i18n::SetLanguage(tag);
  s.settings.language = tag;
  s.settingsModified = true;
  if (changed) LanguageRefresh();
  RefreshTitle();
}

// ---- Donate ----

bool DonateShown(HMENU bar) {
  for (int i = 0, n = ::GetMenuItemCount(bar); i < n; ++i) {
    HMENU popup = ::GetSubMenu(bar, i);
    if (popup != nullptr && ::GetMenuState(popup, IDM_DONATE, MF_BYCOMMAND) != static_cast<UINT>(-1)) return true;
  }
  return false;
}

std::wstring WithoutPrefix(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips each & that has a character after it: "&File" gives "File", "a&&b" gives "a&b", and a
    // trailing & stays.
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The width of a menu-bar text in the menu font of the window's DPI.
int MenuTextWidth(HWND hwnd, const std::wstring& text) {
  const UINT dpi = static_cast<UINT>(WindowDpi(hwnd));
  NONCLIENTMETRICSW metrics{sizeof metrics};
  if (!::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) return 0;
  HFONT font = ::CreateFontIndirectW(&metrics.lfMenuFont);
  HDC dc = ::GetDC(hwnd);
  if (dc == nullptr) {
    if (font != nullptr) ::DeleteObject(font);
    return 0;
  }
  HGDIOBJ old = font != nullptr ? ::SelectObject(dc, font) : nullptr;
  const std::wstring plain = WithoutPrefix(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, plain.c_str(), static_cast<int>(plain.size()), &size);
  if (old != nullptr) ::SelectObject(dc, old);
  ::ReleaseDC(hwnd, dc);
  if (font != nullptr) ::DeleteObject(font);
  return size.cx;
}

std::wstring TopItemText(HMENU bar, int position) {
  wchar_t text[256] = {};
  ::GetMenuStringW(bar, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
  return text;
}

// With Donate shown, it fits when every item lies on the first item's row. A wrap records the bar
// width in tooNarrowWidth, so the estimate below refuses that width and any narrower one, and the
// popup is not added and removed over and over.
bool DonateFits(HWND hwnd, HMENU bar, bool shown) {
  MENUBARINFO info{sizeof info};
  if (!::GetMenuBarInfo(hwnd, OBJID_MENU, 0, &info)) return false;
  const int barWidth = info.rcBar.right - info.rcBar.left;
  const int count = ::GetMenuItemCount(bar);
  if (barWidth <= 0 || count <= 0) return false;
  RECT first{};
  if (!::GetMenuItemRect(hwnd, bar, 0, &first)) return false;
  if (shown) {
    for (int i = 1; i < count; ++i) {
      RECT r{};
      if (::GetMenuItemRect(hwnd, bar, static_cast<UINT>(i), &r) && r.top != first.top) {
        M().tooNarrowWidth = std::max(M().tooNarrowWidth, barWidth);
        return false;
      }
    }
    return true;
  }
  // Without Donate, the needed width is estimated from the current items' widths plus the Donate
  // text, its padding on both sides and the first item's offset from the bar's leading edge (the
  // right edge in right-to-left layouts).
  int items = 0;
  for (int i = 0; i < count; ++i) {
    RECT r{};
    if (::GetMenuItemRect(hwnd, bar, static_cast<UINT>(i), &r)) items += r.right - r.left;
  }
  // What the system adds around an item's text: measured on the first item.
  const int padding = std::max<int>(0, ((first.right - first.left) - MenuTextWidth(hwnd, TopItemText(bar, 0))) / 2);
  const int leftOffset = static_cast<int>(i18n::IsRtl() ? info.rcBar.right - first.right : first.left - info.rcBar.left);
  // For example, a first item 50 pixels wide whose text measures 38 gives a padding of 6; items of
  // 600, a Donate text of 60 and offset 0 then need 672, so an 800-pixel bar fits unless
  // tooNarrowWidth is at least 800.
  const int needed = MenuTextWidth(hwnd, i18n::Tr("nabidka.podporit")) + items + 2 * padding + std::max(0, leftOffset);
  return barWidth > needed && barWidth > M().tooNarrowWidth;
}

bool RebuildMenuBar(bool withDonate) {
  WindowState& s = State();
  if (s.main == nullptr) return false;
  // Each rebuild starts from a fresh copy of the menu resource, so Donate only ever has to be
  // removed, never inserted.
  HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAIN_MENU));
  if (menu == nullptr) return false;
  M().rebuilding = true;
  // Running out of memory half way must not leave the bar marked as being rebuilt for good.
  struct Done {
    ~Done() { M().rebuilding = false; }
  } done;
  if (!withDonate) {
    // Walks backwards so that deleting a position leaves the unvisited positions unchanged.
    for (int i = ::GetMenuItemCount(menu) - 1; i >= 0; --i) {
      HMENU popup = ::GetSubMenu(menu, i);
      if (popup != nullptr && ::GetMenuState(popup, IDM_DONATE, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
        ::DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
      }
    }
  }
  // The old popup keys are dropped first, then TranslateMenu records the new popups' keys, and
  // s.menu is switched before SetupKnownPopups runs over them.
  ForgetPopups();
  TranslateMenu(menu);
  HMENU old = s.menu;
  s.menu = menu;
  SetupKnownPopups();
  ApplyMenuLook(menu, true);
  // If SetMenu fails, the new menu is released and destroyed, and the old one gets its popup keys
  // and look back, since ForgetPopups already dropped them.
  if (!::SetMenu(s.main, menu)) {
    s.menu = old;
    ReleaseMenuLook(menu);
    ::DestroyMenu(menu);
    ForgetPopups();
    if (old != nullptr) {
      TranslateMenu(old);
      ApplyMenuLook(old, true);
    }
    M().rebuilding = false;
    return false;
  }
  if (old != nullptr) {
    ReleaseMenuLook(old);
    ::DestroyMenu(old);
  }
  ::DrawMenuBar(s.main);
  M().rebuilding = false;
  return true;
}

// Right-to-left styles of one window for the current catalog; true when they changed.
bool ApplyDirection(HWND hwnd, bool rtl) {
  wchar_t className[16] = {};
  ::GetClassNameW(hwnd, className, 16);
  // Edit controls get right alignment, right-to-left reading and a left scroll bar; other windows
  // get mirrored layout. A class name longer than 15 characters comes back cut off.
  const bool edit = ::lstrcmpiW(className, L"Edit") == 0;
  const LONG_PTR mask = edit ? (WS_EX_RIGHT | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR) : WS_EX_LAYOUTRTL;
  const LONG_PTR before = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  const LONG_PTR after = rtl ? (before | mask) : (before & ~mask);
  if (after == before) return false;
  ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, after);
  ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

BOOL CALLBACK DirectionOfChild(HWND child, LPARAM rtl) {
  ApplyDirection(child, rtl != 0);
  return TRUE;
}

bool ViewCommand(int id) {
  if (id >= IDM_FONT_FIRST && id <= IDM_FONT_LAST) {
    ChooseFont(static_cast<std::size_t>(id - IDM_FONT_FIRST));
    return true;
  }
  if (id >= IDM_SIZE_FIRST && id <= IDM_SIZE_LAST) {
    ChooseSize(static_cast<std::size_t>(id - IDM_SIZE_FIRST));
    return true;
  }
  // The "from document" entries only show what the document holds.
  if (id == IDM_FONT_FROM_DOCUMENT || id == IDM_SIZE_FROM_DOCUMENT) return true;
  if (id == IDM_LANGUAGE_SYSTEM) {
    ChooseLanguage(std::nullopt);
    return true;
  }
  if (const std::optional<int> catalog = CatalogOfCommand(id)) {
    ChooseLanguage(*catalog);
    return true;
  }
  return false;
}

}  // namespace

std::string PopupKey(HMENU popup) {
  for (const auto& [menu, key] : M().popups) {
    if (menu == popup) return key;
  }
  return {};
}

void RecordPopup(HMENU popup, const std::string& key) { M().popups.emplace_back(popup, key); }

void ForgetPopups() {
  M().popups.clear();
  // Popups recorded after this have not been built yet, so the view lists are filled at the next
  // SetupKnownPopups.
  M().viewListsStale = true;
}

void SetupMenuPopup(HMENU popup) {
  const std::string key = PopupKey(popup);
  if (key == kFontKey) {
    BuildFontMenu(popup);
  } else if (key == kSizeKey) {
    BuildSizeMenu(popup);
  } else if (key == kLanguageKey) {
    BuildLanguageMenu(popup);
  }
  SetupPopup(popup);
  ApplyMenuLook(popup, false);
}

void SetupKnownPopups() {
  static const char* const kKeys[] = {kFontKey, kSizeKey, kLanguageKey, "nabidka.zabezpeceni.automaticke",
                                      "nabidka.zabezpeceni", "nabidka.upravy"};
  // Read and cleared before the loop: the Font, Size and Language lists are rebuilt only when
  // stale, and the other known popups every time.
  const bool lists = M().viewListsStale;
  M().viewListsStale = false;
  const auto popups = M().popups;  // setting up never adds popups, but stay safe
  for (const auto& [menu, key] : popups) {
    if (!lists && (key == kFontKey || key == kSizeKey || key == kLanguageKey)) continue;
    if (std::find_if(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return key == k; }) != std::end(kKeys)) {
      SetupMenuPopup(menu);
    }
  }
}

bool RunViewCommand(int id) {
  const bool handled = ViewCommand(id);
  // Only the view commands mark the lists stale, so other commands cost no font enumeration.
  if (handled) M().viewListsStale = true;
  return handled;
}

void MenuBarCheck() {
  WindowState& s = State();
  if (s.main == nullptr || s.closing || s.menu == nullptr) return;
  if (M().menuOpen || M().rebuilding || ::IsIconic(s.main)) return;
  CheckMenuMetrics();
  // Two rounds, because the bar is measured again after a rebuild. For example, Donate is added,
  // found to wrap, and removed in the second round with tooNarrowWidth now set.
  for (int round = 0; round < 2; ++round) {
    const bool shown = DonateShown(s.menu);
    const bool wanted = s.hasPassword && DonationAvailable() && DonateFits(s.main, s.menu, shown);
    if (wanted == shown) return;
    if (!RebuildMenuBar(wanted)) return;
  }
}

void CheckMenuMetrics() {
  WindowState& s = State();
  if (s.main == nullptr || s.closing || s.menu == nullptr || M().rebuilding) return;
  // metricsPending keeps a rebuild owed from an earlier call even when the metrics no longer look
  // changed.
  if (!M().metricsPending && !MenuMetricsChanged(s.main)) return;
  if (M().menuOpen) {
    // The open menu was measured for the old look: close it, rebuild once it is gone.
    M().metricsPending = true;
    ::EndMenu();
    return;
  }
  M().metricsPending = false;
  // Widths measured under the old metrics no longer apply; the bar comes back without Donate, and
  // a later MenuBarCheck decides whether to add it.
  M().tooNarrowWidth = 0;
  RebuildMenuBar(false);
}

void OnMenuLoop(bool entering) { M().menuOpen = entering; }

void LanguageRefresh() {
  WindowState& s = State();
  if (s.main == nullptr || s.closing) return;
  // Set first and cleared only at the end, so a refresh that stops part way stays owed to
  // RetryLanguageRefresh.
  M().refreshPending = true;
  theme::Refresh();
  M().tooNarrowWidth = 0;
  RebuildMenuBar(false);
  const bool rtl = i18n::IsRtl();
  ::EnumChildWindows(s.main, &DirectionOfChild, rtl ? 1 : 0);
  ApplyDirection(s.main, rtl);
  bars::OnLanguageChanged();
  RefreshFindBarTexts();
  RefreshTitle();
  RefreshStatus();
  RefreshAccessibility();
  // The shutdown block reason is created again only when one is set, so that it reads in the new
  // language.
  if (s.blockReasonSet) ::ShutdownBlockReasonCreate(s.main, i18n::Tr("okno.duvod_vypnuti").c_str());
  LayoutChildren();
  ::RedrawWindow(s.main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  M().refreshPending = false;
  MenuBarCheck();
}

void RetryLanguageRefresh() {
  const WindowState& s = State();
  // Not under a save or a dialog: they hold texts and windows that the refresh would rebuild.
  if (s.main == nullptr || s.busy || !::IsWindowEnabled(s.main)) return;
  if (M().refreshPending && !M().menuOpen) LanguageRefresh();
}

}  // namespace mainwnd

/*
 * Shows the About and How it works information window and opens the donation page. ShowHelpWindow
 * runs InfoMessage modally over the main window. Its OnInit fills the texts for the chosen mode,
 * hides the subheading and footer for the guide, applies the look and centres the dialog on its
 * owner. OnLayout sizes the scrolling body to its measured text, capped by the monitor's work
 * area. The donation functions read the configured pages: DonationPage prefers the Czech page when
 * the current catalog's tag is cs, DonationDomain reduces the general page to its host, and
 * OpenDonationPage hands the page to the shell, showing its address in an error message when that
 * fails.
 */
#include "mainwnd/help_windows.h"

#include <shellapi.h>

#include <algorithm>
#include <new>

#include "i18n/i18n.h"
#include "ids.h"
#include "mainwnd/state.h"
#include "msg/message_box.h"
#include "ui/dialog.h"
#include "ui/look.h"
#include "ui/theme.h"

#ifndef QC_VERSION
#error "the build passes the program's version as QC_VERSION"
#endif

namespace mainwnd {

namespace {

constexpr wchar_t kProductName[] = L"Hollowbrick Quillcrest";
// The empty wide literal joined with QC_VERSION turns the build's narrow string into a wide one;
// the #error above stops a build that does not define it.
constexpr wchar_t kVersion[] = L"" QC_VERSION;
constexpr int kLayoutWidthDlu = 300;

// How it works: the guide with the technology summary as its second section.
std::wstring GuideText() {
  std::wstring guide = i18n::Tr("info.jak_funguje.text");
  const std::wstring technology = i18n::Tr("info.technologie");
  // The technology text goes in after the first blank line, so it becomes the second paragraph:
  // "A\n\nB" becomes "A\n\nT\n\nB". Without a blank line it is appended after one.
  const std::size_t blank = guide.find(L"\n\n");
  if (blank == std::wstring::npos) return guide + L"\n\n" + technology;
  guide.insert(blank + 2, technology + L"\n\n");
  return guide;
}

class InfoMessage : public dlg::Dialog {
 public:
  explicit InfoMessage(bool about) : about_(about) {}

 protected:
  bool OnInit() override {
    try {
      // Fill builds strings and can throw std::bad_alloc; the dialog then ends with IDCANCEL
      // rather than showing half filled.
      return Fill();
    } catch (const std::bad_alloc&) {
      End(IDCANCEL);
      return false;
    }
  }

  void OnCommand(int id, int, HWND) override {
    if (id == IDOK || id == IDCANCEL) End(id);
  }

  void OnClose() override { End(IDCANCEL); }

  void OnLayout(dlg::Layout& layout) override {
    layout.Header(10);
    if (layout.Visible(IDC_INFO_SUBHEADING)) layout.Text(IDC_INFO_SUBHEADING, 4, 40, 12);
    const int gap = layout.Y(6);
    // The body runs from X(40) on the left to X(12) short of the right edge.
    const int width = layout.ClientWidth() - layout.X(40) - layout.X(12);
    // The text runs inside the scroll bar, the border and the edit control's own margins.
    const int scrollBar = ::GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(WindowDpi(Handle())));
    const int textWidth = std::max(1, width - scrollBar - layout.Px(10));
    // Plus the frame, and a line's slack: the edit control breaks lines a little earlier than
    // the measurement does.
    const int wanted = layout.Measure(IDC_INFO_BODY, textWidth).height + layout.Px(8 + 18);
    // The body may grow until the dialog nears 85% of the work area, less what lies above the body
    // and Px(90) held back below it.
    const int limit = WorkAreaHeight() * 85 / 100 - (layout.Top() + gap) - layout.Px(90);
    // Never shorter than Px(40), even when the limit is smaller; a taller text scrolls inside the
    // body.
    const int height = std::max(layout.Px(40), std::min(wanted, limit));
    layout.Advance(gap);
    const int top = layout.Top();
    layout.Place(IDC_INFO_BODY, dlg::Rect{layout.X(40), top, layout.X(40) + width, top + height});
    layout.Advance(height);
    if (layout.Visible(IDC_INFO_FOOTER)) layout.Text(IDC_INFO_FOOTER, 4, 40, 12);
    layout.Buttons(10, {IDOK});
  }

 private:
  int WorkAreaHeight() const {
    MONITORINFO info{sizeof info};
    // Uses the owner's monitor when there is a parent, so the limit matches where CenterOnOwner
    // places the dialog; falls back to the primary screen's height.
    HMONITOR monitor = ::MonitorFromWindow(::GetParent(Handle()) != nullptr ? ::GetParent(Handle()) : Handle(),
                                           MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) return ::GetSystemMetrics(SM_CYSCREEN);
    return info.rcWork.bottom - info.rcWork.top;
  }

  bool Fill() {
    HWND dialog = Handle();
    std::wstring body;
    if (about_) {
      ::SetWindowTextW(dialog, i18n::Tr("info.o_programu.titulek").c_str());
      ::SetDlgItemTextW(dialog, IDC_INFO_HEADING, kProductName);
      ::SetDlgItemTextW(dialog, IDC_INFO_SUBHEADING,
                        i18n::ToCrLf(i18n::Tr("info.o_programu.podnadpis", {{"verze", kVersion}})).c_str());
      body = i18n::Tr("info.technologie") + L"\n\n" + i18n::Tr("info.o_programu.knihovny");
      ::SetDlgItemTextW(dialog, IDC_INFO_FOOTER, i18n::Tr("info.o_programu.zaruka").c_str());
    } else {
      const std::wstring title = i18n::Tr("info.jak_funguje.titulek");
      ::SetWindowTextW(dialog, title.c_str());
      ::SetDlgItemTextW(dialog, IDC_INFO_HEADING, title.c_str());
      body = GuideText();
      dlg::ShowItem(dialog, IDC_INFO_SUBHEADING, false);
      dlg::ShowItem(dialog, IDC_INFO_FOOTER, false);
    }
    ::SetDlgItemTextW(dialog, IDC_INFO_BODY, i18n::ToCrLf(body).c_str());
    ::SetDlgItemTextW(dialog, IDOK, i18n::Tr("tlacitko.zavrit").c_str());
    if (UseLook(kLayoutWidthDlu)) {
      dlg::SetItemStyle(dialog, IDC_INFO_ICON, dlg::ItemKind::AppIcon);
      dlg::SetItemFont(dialog, IDC_INFO_HEADING, theme::kHelpHeadingFont);
      dlg::SetItemStyle(dialog, IDC_INFO_FOOTER, dlg::ItemKind::SecondaryText, 0, theme::kSecondaryText);
      dlg::Relayout(dialog);
    }
    dlg::CenterOnOwner(dialog, ::GetParent(dialog));
    // About focuses the Close button; the guide focuses the body, with the caret at its start
    // scrolled into view, so reading begins at the top.
    HWND focus = Item(about_ ? IDOK : IDC_INFO_BODY);
    ::SetFocus(focus);
    if (!about_) {
      ::SendMessageW(focus, EM_SETSEL, 0, 0);
      ::SendMessageW(focus, EM_SCROLLCARET, 0, 0);
    }
    // Fill has already set the focus itself.
    return false;
  }

  bool about_;
};

}  // namespace

void ShowHelpWindow(bool about) {
  InfoMessage dialog(about);
  dialog.RunModal(::GetModuleHandleW(nullptr), IDD_HELP, State().main);
}

// Only the general page decides this; a Czech page alone gives no Donate menu.
bool DonationAvailable() { return !ConfiguredDonationPage(false).empty(); }

std::wstring DonationPage() {
  const int current = i18n::CurrentIndex();
  // CurrentIndex is negative when no catalog is selected; then, or for any tag other than cs (in
  // any ASCII case), the general page is used.
  const bool czech = current >= 0 && i18n::EqualsIgnoreAsciiCase(i18n::Catalogs()[current].tag, "cs");
  std::wstring page = czech ? ConfiguredDonationPage(true) : std::wstring();
  return page.empty() ? ConfiguredDonationPage(false) : page;
}

std::wstring DonationDomain() {
  std::wstring page = ConfiguredDonationPage(false);
  const std::size_t scheme = page.find(L"://");
  if (scheme != std::wstring::npos) page.erase(0, scheme + 3);
  return page.substr(0, page.find(L'/'));
}

void OpenDonationPage() {
  WindowState& s = State();
  // Does nothing unless the document has a password and a page exists.
  if (!s.hasPassword || !DonationAvailable()) return;
  const std::wstring page = DonationPage();
  wchar_t system[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  SHELLEXECUTEINFOW info{sizeof info};
  // SEE_MASK_FLAG_NO_UI keeps the shell from showing its own error; the message below takes its
  // place.
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.hwnd = s.main;
  info.lpVerb = L"open";
  info.lpFile = page.c_str();
  // Runs from the system directory when its length fits the buffer; otherwise lpDirectory stays
  // null and the shell picks the directory.
  info.lpDirectory = length > 0 && length < MAX_PATH ? system : nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!page.empty() && ::ShellExecuteExW(&info)) return;
  // The failure message needs a live main window; the address is isolated so its direction does
  // not mix with the message's text.
  if (s.main != nullptr && ::IsWindow(s.main)) {
    msg::ShowOk(s.main, msg::Kind::Error, i18n::Tr("hlaska.web_neotevren", {{"adresa", i18n::Isolate(page)}}));
  }
}

}  // namespace mainwnd

// The find bar (dialog 306) with its find box, its buttons and its search.
#include "mainwnd/find_bar.h"

#include <commctrl.h>

#include <algorithm>
#include <new>
#include <string>

#include "bars/find_search.h"
#include "bars/status_bar.h"
#include "guard/clipboard.h"
#include "i18n/i18n.h"
#include "ids.h"
#include "mainwnd/editor.h"
#include "input/input_filter.h"
#include "input/input_rules.h"
#include "mainwnd/main_window.h"
#include "mainwnd/state.h"
#include "mainwnd/wiped_text.h"
#include "ui/look.h"
#include "ui/theme.h"

namespace mainwnd {

namespace {

constexpr int kTextLimit = 512;
constexpr UINT_PTR kBoxSubclass = 0x46424F58;     // "FBOX"
constexpr UINT_PTR kButtonSubclass = 0x4642544E;  // "FBTN"
constexpr UINT_PTR kBarSubclass = 0x46424152;     // "FBAR"
constexpr UINT_PTR kStatusSubclass = 0x46535441;  // "FSTA"
// Stands for {x} while the not-found message is formatted, so that the searched text itself
// never passes through the formatting's own strings.
constexpr TextChar kNeedleMark = 0xE000;
constexpr wchar_t kNeedleHidden[] = L"\u2026";  // {x} where other programs can read the label

// The search state: what was searched last and what the status label says. Every copy of the
// searched text is wiped text, and the searched text itself is forgotten when the bar closes.
struct FindState {
  WipedText lastNeedle;
  bool matchCase = false;
  const char* statusKey = nullptr;  // null: no status shown
  WipedText shownNeedle;            // {x} of the not-found message
  bool notFound = false;
  WipedText statusText;             // what the status label draws
};

FindState& Find() {
  static FindState state;
  return state;
}

HWND Bar() { return State().findBar; }
HWND BarItem(int id) { return ::GetDlgItem(Bar(), id); }
bool BarVisible() { return Bar() != nullptr && ::IsWindowVisible(Bar()); }

// The find box's text, read as the program's own call.
WipedText ReadBoxText() {
  HWND box = State().findBox;
  input::OwnCallScope own;
  const int length = std::max(::GetWindowTextLengthW(box), 0);
  WipedText text(static_cast<std::size_t>(length));
  text.Truncate(static_cast<std::size_t>(std::max(::GetWindowTextW(box, text.data(), length + 1), 0)));
  return text;
}

// Overwrites the find box's text in the edit control's own memory. The control copies whatever
// a replacement deletes into a block it frees without wiping, so no replacement deletes more
// than one character of it; a long filler deleted with undo then covers the undo buffer.
void WipeBox() {
  HWND box = State().findBox;
  if (box == nullptr) return;
  input::OwnCallScope own;
  const int length = static_cast<int>(::SendMessageW(box, WM_GETTEXTLENGTH, 0, 0));
  for (int i = 0; i < length; ++i) {
    ::SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(i), static_cast<LPARAM>(i + 1));
    ::SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"-"));
  }
  const std::wstring filler(static_cast<std::size_t>(kTextLimit), L'-');
  ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(filler.c_str()));
  ::SendMessageW(box, EM_SETSEL, 0, -1);
  ::SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
  ::SendMessageW(box, EM_EMPTYUNDOBUFFER, 0, 0);
}

// Gives the box its largest text buffer at once; the buffer only grows, so typing never moves
// the text into a new block and leaves the old one behind unwiped.
void ReserveBox() {
  input::OwnCallScope own;
  const std::wstring filler(static_cast<std::size_t>(kTextLimit) + 1, L'-');
  ::SendMessageW(State().findBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(filler.c_str()));
  ::SendMessageW(State().findBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  ::SendMessageW(State().findBox, EM_EMPTYUNDOBUFFER, 0, 0);
}

void SetBoxText(const WipedText& text) {
  WipeBox();
  input::OwnCallScope own;
  ::SetWindowTextW(State().findBox, text.empty() ? L"" : text.data());
}

// Status label: the label draws the text itself (see StatusProc); its window text, which any
// program can read, is the same message with the searched text left out. Screen readers hear
// the change.
void SetStatus(WipedText text, const std::wstring& readable, bool notFound) {
  FindState& f = Find();
  HWND label = BarItem(IDC_FIND_STATUS);
  f.statusText = std::move(text);
  ::SetWindowTextW(label, readable.c_str());
  f.notFound = notFound;
  if (f.statusText.empty()) {
    f.statusKey = nullptr;
    f.shownNeedle.Release();
  }
  ::NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, label, OBJID_CLIENT, CHILDID_SELF);
  ::RedrawWindow(Bar(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void ClearStatus() { SetStatus(WipedText(), std::wstring(), false); }

// The status message in wiped text, with {x} filled in only here; `readable` gets the same
// message with "…" for {x}.
WipedText StatusText(std::wstring& readable) {
  const FindState& f = Find();
  readable.clear();
  if (f.statusKey == nullptr) return WipedText();
  if (!f.notFound) {
    readable = i18n::Tr(f.statusKey);
    return WipedText(readable.data(), readable.size());
  }
  const std::wstring mark(1, static_cast<wchar_t>(kNeedleMark));
  const std::wstring pattern = i18n::Tr(f.statusKey, {{"x", i18n::Isolate(mark)}});
  const std::size_t at = pattern.find(mark);
  readable = i18n::Tr(f.statusKey, {{"x", i18n::Isolate(kNeedleHidden)}});
  if (at == std::wstring::npos) return WipedText(pattern.data(), pattern.size());
  const std::size_t tail = pattern.size() - at - 1;
  WipedText text(at + f.shownNeedle.size() + tail);
  std::copy_n(pattern.data(), at, text.data());
  std::copy_n(f.shownNeedle.data(), f.shownNeedle.size(), text.data() + at);
  std::copy_n(pattern.data() + at + 1, tail, text.data() + at + f.shownNeedle.size());
  return text;
}

void ShowStatus() {
  std::wstring readable;
  WipedText text = StatusText(readable);
  SetStatus(std::move(text), readable, Find().notFound);
}

void ShowStatusKey(const char* key, bool notFound, WipedText shown = WipedText()) {
  FindState& f = Find();
  f.statusKey = key;
  f.shownNeedle = std::move(shown);
  f.notFound = notFound;
  ShowStatus();
}

void SelectAllInBox() {
  input::OwnCallScope own;
  ::SendMessageW(State().findBox, EM_SETSEL, 0, -1);
}

// The find box's paste: the clipboard's text up to its first line end.
void PasteIntoBox() {
  WindowState& s = State();
  guard::ClipboardText pasted = guard::ReadClipboardText(s.main);
  if (pasted.empty()) return;
  std::size_t length = 0;
  while (length < pasted.length() && pasted.data()[length] != L'\r' && pasted.data()[length] != L'\n') ++length;
  WipedText line(pasted.data(), length);
  pasted.Release();
  input::OwnCallScope own;
  ::SendMessageW(s.findBox, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(line.data()));
}

// ---- Painting. ----

int Dpi() { return theme::WindowDpi(Bar()); }

void PaintBar(HDC dc) {
  RECT rc{};
  ::GetClientRect(Bar(), &rc);
  ::FillRect(dc, &rc, theme::Brush(theme::kFooter));
  const int line = std::max(1, Dpi() / 96);
  RECT border{rc.left, rc.bottom - line, rc.right, rc.bottom};
  ::FillRect(dc, &border, theme::Brush(theme::kSeparator));
}

LRESULT ControlColor(UINT message, HDC dc, HWND control) {
  const bool notFound = Find().notFound;
  if (message == WM_CTLCOLOREDIT) {
    const int back = notFound ? theme::kErrorBack : theme::kControl;
    ::SetTextColor(dc, theme::Color(theme::kText));
    ::SetBkColor(dc, theme::Color(back));
    return reinterpret_cast<LRESULT>(theme::Brush(back));
  }
  int role = theme::kText;
  if (control == BarItem(IDC_FIND_STATUS)) role = notFound ? theme::kError : theme::kSecondaryText;
  // The statics stand on the bar's face: button text in high contrast.
  ::SetTextColor(dc, theme::FaceTextColor(role));
  ::SetBkColor(dc, theme::Color(theme::kFooter));
  return reinterpret_cast<LRESULT>(theme::Brush(theme::kFooter));
}

void RoundRectFilled(HDC dc, const RECT& r, int corner, COLORREF fill, COLORREF outline) {
  base::UniqueGdi brush(::CreateSolidBrush(fill));
  base::UniqueGdi pen(::CreatePen(PS_SOLID, 1, outline));
  HGDIOBJ oldBrush = ::SelectObject(dc, brush.get());
  HGDIOBJ oldPen = ::SelectObject(dc, pen.get());
  ::RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
}

LRESULT DrawButton(const NMCUSTOMDRAW& cd) {
  if (cd.dwDrawStage != CDDS_PREPAINT) return CDRF_DODEFAULT;
  HWND button = cd.hdr.hwndFrom;
  const int id = ::GetDlgCtrlID(button);
  const int dpi = Dpi();
  HDC dc = cd.hdc;
  RECT rc = cd.rc;
  const bool highContrast = theme::CurrentMode() == theme::Mode::HighContrast;
  const bool pressed = (cd.uItemState & CDIS_SELECTED) != 0;
  const bool hot = (cd.uItemState & CDIS_HOT) != 0;
  const bool checked = id == IDC_FIND_CASE && ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
  ::FillRect(dc, &rc, theme::Brush(theme::kFooter));
  const int corner = theme::Scale(8, dpi);
  bool lit = false;
  if (checked) {
    RoundRectFilled(dc, rc, corner, theme::Color(theme::kToggleOn), theme::Color(theme::kAccent));
    lit = true;
  } else if (pressed || hot) {
    RoundRectFilled(dc, rc, corner, theme::Color(pressed ? theme::kButtonPressed : theme::kButtonHot),
                    theme::Color(theme::kSeparator));
    lit = true;
  } else if (highContrast) {
    base::UniqueGdi frame(::CreateSolidBrush(theme::Color(theme::kText)));
    ::FrameRect(dc, &rc, static_cast<HBRUSH>(frame.get()));
  }
  const COLORREF ink = theme::Color(highContrast && lit ? theme::kOnAccent : theme::kText);
  std::wstring content;
  HFONT font = nullptr;
  if (id == IDC_FIND_CASE) {
    content = i18n::Tr("hledani.velikost_kratce");
    font = theme::Font(theme::kMessageFont, dpi);
  } else {
    font = theme::Font(theme::kSymbolTextFont, dpi);
    const bool symbols = font != nullptr && theme::HasSymbolFace();
    if (!symbols) font = theme::Font(theme::kMessageFont, dpi);
    if (id == IDC_FIND_PREVIOUS) content = symbols ? L"\xE70E" : L"\x2191";
    if (id == IDC_FIND_NEXT) content = symbols ? L"\xE70D" : L"\x2193";
    if (id == IDC_FIND_CLOSE) content = symbols ? L"\xE711" : L"\x00D7";
  }
  HGDIOBJ oldFont = font != nullptr ? ::SelectObject(dc, font) : nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ink);
  ::DrawTextW(dc, content.c_str(), -1, &rc, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  if (oldFont != nullptr) ::SelectObject(dc, oldFont);
  if (::GetFocus() == button) {
    RECT focus = rc;
    ::InflateRect(&focus, -2, -2);
    ::SetTextColor(dc, theme::Color(theme::kText));
    ::DrawFocusRect(dc, &focus);
  }
  return CDRF_SKIPDEFAULT;
}

// The status label draws the status from wiped text; the colours come from the bar, as for
// any static control.
void PaintStatus(HWND label) {
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(label, &paint);
  if (dc == nullptr) return;
  RECT rc{};
  ::GetClientRect(label, &rc);
  auto brush = reinterpret_cast<HBRUSH>(
      ::SendMessageW(::GetParent(label), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
  ::FillRect(dc, &rc, brush != nullptr ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
  const WipedText& text = Find().statusText;
  if (!text.empty()) {
    HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0)));
    ::SetBkMode(dc, TRANSPARENT);
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (i18n::IsRtl()) format |= DT_RTLREADING;
    ::DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rc, format);
    ::SelectObject(dc, oldFont);
  }
  ::EndPaint(label, &paint);
}

LRESULT CALLBACK StatusProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_PAINT:
      PaintStatus(label);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(label, &StatusProc, kStatusSubclass);
      break;
  }
  return ::DefSubclassProc(label, message, wParam, lParam);
}

// ---- Layout (lengths at 96 DPI). ----

int EditorTextLeft() {
  RECT format{};
  HWND editor = State().editor;
  if (editor == nullptr) return 0;
  ::SendMessageW(editor, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  return format.left;
}

void LayOut(dlg::Layout& l) {
  RECT client{};
  ::GetClientRect(Bar(), &client);
  const int height = client.bottom - std::max(1, Dpi() / 96);
  const int width = client.right;
  const int fontHeight = l.Measure(IDC_FIND_LABEL, width, dlg::TextFlow::OneLine).height;
  auto centred = [&](int h) { return std::max(0, (height - h) / 2); };
  auto place = [&](int id, int x, int h, int w) { l.Place(id, dlg::Rect{x, centred(h), x + std::max(w, 0), centred(h) + h}); };

  const int x = std::max(l.Px(12), EditorTextLeft());
  int right = width - l.Px(12);
  const int labelWidth = l.Measure(IDC_FIND_LABEL, width, dlg::TextFlow::OneLine).width;
  place(IDC_FIND_LABEL, x, fontHeight, labelWidth + l.Px(2));

  const int button = l.Px(28);
  place(IDC_FIND_CLOSE, right - button, button, button);
  right -= button;

  const int boxStart = x + labelWidth + l.Px(8);
  const int available = right - boxStart - l.Px(114);
  const int boxWidth = std::clamp(available - l.Px(120), l.Px(120), l.Px(360));
  place(IDC_FIND_BOX, boxStart + l.Px(4), fontHeight + l.Px(4), boxWidth - l.Px(8));

  const int previous = boxStart + boxWidth + l.Px(8);
  place(IDC_FIND_PREVIOUS, previous, button, button);
  const int next = previous + l.Px(30);
  place(IDC_FIND_NEXT, next, button, button);
  const int matchCase = next + l.Px(36);
  place(IDC_FIND_CASE, matchCase, button, l.Px(32));
  const int status = matchCase + l.Px(40);
  int statusWidth = right - l.Px(8) - status;
  if (statusWidth < l.Px(60)) statusWidth = 0;
  place(IDC_FIND_STATUS, status, fontHeight, statusWidth);
}

// ---- Subclasses and the dialog procedure. ----

LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  const bool look = dlg::LookEnabled(bar);
  switch (message) {
    case WM_ERASEBKGND:
      if (!look) break;
      PaintBar(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      if (!look) break;
      return ControlColor(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == NM_CUSTOMDRAW && header->idFrom >= IDC_FIND_PREVIOUS && header->idFrom <= IDC_FIND_CLOSE &&
          header->idFrom != IDC_FIND_STATUS) {
        try {
          return DrawButton(*reinterpret_cast<const NMCUSTOMDRAW*>(lParam));
        } catch (const std::bad_alloc&) {
          return CDRF_DODEFAULT;
        }
      }
      break;
    }
    case WM_SIZE: {
      const LRESULT result = ::DefSubclassProc(bar, message, wParam, lParam);
      dlg::Relayout(bar);
      return result;
    }
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(bar, &BarProc, kBarSubclass);
      break;
  }
  return ::DefSubclassProc(bar, message, wParam, lParam);
}

// The find box under the editor's input rules.
LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_NCDESTROY) {
    ::RemoveWindowSubclass(box, &BoxProc, kBoxSubclass);
    return ::DefSubclassProc(box, message, wParam, lParam);
  }
  try {
    if (message == WM_KEYDOWN) {
      const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
      const bool shift = ::GetKeyState(VK_SHIFT) < 0;
      const bool alt = ::GetKeyState(VK_MENU) < 0;
      switch (input::FindBoxKeyAction(static_cast<unsigned>(wParam), ctrl, shift, alt, input::CurrentMessageIsPhysical())) {
        case input::FindBoxKey::PassOn: break;
        case input::FindBoxKey::Copy: Command(IDM_COPY, true); return 0;
        case input::FindBoxKey::Cut: Command(IDM_CUT, true); return 0;
        case input::FindBoxKey::Paste: PasteIntoBox(); return 0;
        case input::FindBoxKey::Swallow: return 0;
      }
    }
    const input::EditMessage m = input::JudgedMessage(message, wParam, lParam);
    switch (input::FindBoxAction(m)) {
      case input::EditAction::PassOn: break;
      case input::EditAction::EmptyText:
        if (wParam > 0 && lParam) reinterpret_cast<wchar_t*>(lParam)[0] = L'\0';
        return 0;
      case input::EditAction::ReturnZero:
      case input::EditAction::Swallow:
        return 0;
      case input::EditAction::OwnCopy: Command(IDM_COPY, true); return 0;
      case input::EditAction::OwnCut: Command(IDM_CUT, true); return 0;
      case input::EditAction::OwnPaste: PasteIntoBox(); return 0;
      case input::EditAction::OwnUndo: return ::DefSubclassProc(box, EM_UNDO, 0, 0);
      case input::EditAction::SwallowWithNotice: NoticeRefused(); return 0;
      case input::EditAction::GuardSelection: {
        DWORD start = 0, end = 0;
        ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const input::Selection before{start, end};
        const LRESULT result = ::DefSubclassProc(box, message, wParam, lParam);
        ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (auto collapsed = input::CollapseUnphysicalSelection(before, input::Selection{start, end})) {
          input::OwnCallScope own;
          ::SendMessageW(box, EM_SETSEL, collapsed->start, collapsed->end);
          NoticeRefused();
        }
        return result;
      }
    }
  } catch (const std::bad_alloc&) {
    ::MessageBeep(MB_ICONEXCLAMATION);
    return 0;
  }
  return ::DefSubclassProc(box, message, wParam, lParam);
}

// After a click the focus goes back to where the caret was.
LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_NCDESTROY) {
    ::RemoveWindowSubclass(button, &ButtonProc, kButtonSubclass);
    return ::DefSubclassProc(button, message, wParam, lParam);
  }
  const LRESULT result = ::DefSubclassProc(button, message, wParam, lParam);
  if (message == WM_LBUTTONUP && ::GetFocus() == button && State().main != nullptr) ::SetFocus(State().main);
  return result;
}

// Buttons and Enter search only for the person's own input.
void SearchIfPhysical(bool forward) {
  if (!input::CurrentMessageIsPhysical()) {
    NoticeRefused();
    return;
  }
  FindNext(forward);
  // A search through a command gets this refresh from the command dispatcher.
  RefreshStatus();
}

void OnBarCommand(int id, int notifyCode) {
  switch (id) {
    case IDOK: SearchIfPhysical(::GetKeyState(VK_SHIFT) >= 0); break;
    case IDC_FIND_NEXT: if (notifyCode == BN_CLICKED) SearchIfPhysical(true); break;
    case IDC_FIND_PREVIOUS: if (notifyCode == BN_CLICKED) SearchIfPhysical(false); break;
    case IDCANCEL:
    case IDC_FIND_CLOSE: HideFindBar(); break;
    case IDC_FIND_CASE:
      if (notifyCode == BN_CLICKED) Find().matchCase = ::SendMessageW(BarItem(IDC_FIND_CASE), BM_GETCHECK, 0, 0) == BST_CHECKED;
      break;
    case IDC_FIND_BOX:
      if (notifyCode == EN_CHANGE && Find().statusKey != nullptr) ClearStatus();
      if (notifyCode == EN_SETFOCUS) State().lastFocus = State().findBox;
      break;
  }
}

INT_PTR CALLBACK BarDialogProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_INITDIALOG) return FALSE;
    if (message == WM_COMMAND) {
      OnBarCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    }
  } catch (const std::bad_alloc&) {
    ::MessageBeep(MB_ICONEXCLAMATION);
    return TRUE;
  }
  return FALSE;
}

void AddTooltip(int id, const char* key) {
  HWND tooltip = bars::TooltipWindow();
  if (tooltip == nullptr) return;
  const std::wstring text = i18n::Tr(key);
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = Bar();
  info.uId = reinterpret_cast<UINT_PTR>(BarItem(id));
  info.lpszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  ::SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void SetTexts() {
  HWND bar = Bar();
  ::SetWindowTextW(bar, i18n::Tr("hledani.jmeno").c_str());
  ::SetDlgItemTextW(bar, IDC_FIND_LABEL, i18n::Tr("hledani.popisek").c_str());
  ::SetDlgItemTextW(bar, IDC_FIND_PREVIOUS, i18n::Tr("hledani.predchozi").c_str());
  ::SetDlgItemTextW(bar, IDC_FIND_NEXT, i18n::Tr("hledani.dalsi").c_str());
  ::SetDlgItemTextW(bar, IDC_FIND_CASE, i18n::Tr("hledani.velikost").c_str());
  ::SetDlgItemTextW(bar, IDC_FIND_CLOSE, i18n::Tr("hledani.zavrit").c_str());
  ::SendMessageW(State().findBox, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(i18n::Tr("hledani.napoveda").c_str()));
  AddTooltip(IDC_FIND_PREVIOUS, "hledani.tip.predchozi");
  AddTooltip(IDC_FIND_NEXT, "hledani.tip.dalsi");
  AddTooltip(IDC_FIND_CASE, "hledani.tip.velikost");
  AddTooltip(IDC_FIND_CLOSE, "hledani.tip.zavrit");
  if (Find().statusKey != nullptr) ShowStatus();
}

// The selected text, when it can be proposed: 1 to 512 characters without a CR LF pair.
bool SelectedProposal(WipedText& proposal) {
  std::size_t start = 0, end = 0;
  GetEditorSelection(start, end);
  if (end <= start || end - start > static_cast<std::size_t>(kTextLimit)) return false;
  const WipedText text = ReadEditorText();
  if (end > text.size()) return false;
  const std::wstring_view selected(text.data() + start, end - start);
  if (selected.find(L"\r\n") != std::wstring_view::npos) return false;
  proposal = WipedText(selected.data(), selected.size());
  return true;
}

}  // namespace

bool CreateFindBar(HWND main) {
  WindowState& s = State();
  HWND bar = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FIND), main, BarDialogProc, 0);
  if (bar == nullptr) return false;
  ::SetWindowLongPtrW(bar, GWLP_ID, IDC_FINDBAR);
  s.findBar = bar;
  s.findBox = ::GetDlgItem(bar, IDC_FIND_BOX);
  ReserveBox();
  ::SendMessageW(s.findBox, EM_LIMITTEXT, kTextLimit, 0);
  ::SetWindowSubclass(s.findBox, &BoxProc, kBoxSubclass, 0);
  ::SetWindowSubclass(BarItem(IDC_FIND_STATUS), &StatusProc, kStatusSubclass, 0);
  for (int id : {IDC_FIND_PREVIOUS, IDC_FIND_NEXT, IDC_FIND_CASE}) {
    ::SetWindowSubclass(BarItem(id), &ButtonProc, kButtonSubclass, 0);
  }
  dlg::SetLiveRegion(BarItem(IDC_FIND_STATUS), false);
  SetTexts();
  dlg::AttachLook(bar, 400, [](dlg::Layout& l) { LayOut(l); });
  for (int id : {IDC_FIND_LABEL, IDC_FIND_BOX, IDC_FIND_PREVIOUS, IDC_FIND_NEXT, IDC_FIND_CASE, IDC_FIND_STATUS, IDC_FIND_CLOSE}) {
    dlg::SetItemFont(bar, id, theme::kMessageFont);
  }
  // Installed after the look, so the bar's own colours and buttons come first.
  ::SetWindowSubclass(bar, &BarProc, kBarSubclass, 0);
  return true;
}

void ShowFindBar() {
  WindowState& s = State();
  if (s.findBar == nullptr) return;
  const bool wasHidden = !BarVisible();
  if (wasHidden) {
    ::ShowWindow(s.findBar, SW_SHOWNA);
    LayoutChildren();
  }
  FindState& f = Find();
  ::SendMessageW(BarItem(IDC_FIND_CASE), BM_SETCHECK, f.matchCase ? BST_CHECKED : BST_UNCHECKED, 0);
  WipedText proposal(f.lastNeedle.data(), f.lastNeedle.size());
  SelectedProposal(proposal);
  if (wasHidden || ::GetFocus() != s.findBox) SetBoxText(proposal);
  s.lastFocus = s.findBox;
  ::SetFocus(s.findBox);
  SelectAllInBox();
}

void HideFindBar() {
  WindowState& s = State();
  if (!BarVisible()) return;
  ::ShowWindow(s.findBar, SW_HIDE);
  // What was searched for leaves the process with the bar: the box, the last search text and
  // the status that quotes it.
  WipeBox();
  Find().lastNeedle.Release();
  if (Find().statusKey != nullptr || !Find().statusText.empty()) ClearStatus();
  LayoutChildren();
  FocusEditor();
}

void FindNext(bool forward) {
  WindowState& s = State();
  if (s.findBar == nullptr || s.editor == nullptr) return;
  try {
    WipedText needle = ReadBoxText();
    if (needle.empty()) return;
    FindState& f = Find();
    f.lastNeedle = WipedText(needle.data(), needle.size());
    f.matchCase = ::SendMessageW(BarItem(IDC_FIND_CASE), BM_GETCHECK, 0, 0) == BST_CHECKED;

    WipedText text = ReadEditorText();
    const bars::ShownPart part = bars::ShownNeedlePart(i18n::StringView(needle.data(), needle.size()));
    WipedText shown(part.length + (part.ellipsis ? 1 : 0));
    std::copy_n(needle.data(), part.length, shown.data());
    if (part.ellipsis) shown.data()[part.length] = 0x2026;
    if (!f.matchCase) {
      if (!text.empty()) ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
      ::CharLowerBuffW(needle.data(), static_cast<DWORD>(needle.size()));
    }
    std::size_t start = 0, end = 0;
    GetEditorSelection(start, end);
    const bars::FindResult found = bars::FindInText(i18n::StringView(text.data(), text.size()),
                                                    i18n::StringView(needle.data(), needle.size()), start, end, forward);
    text.Release();
    if (found.outcome == bars::FindOutcome::NotFound) {
      ShowStatusKey("hledani.nenalezeno", true, std::move(shown));
      ::MessageBeep(MB_ICONEXCLAMATION);
      ::SetFocus(s.findBox);
      SelectAllInBox();
      return;
    }
    if (found.outcome == bars::FindOutcome::Wrapped) {
      ShowStatusKey(forward ? "hledani.od_zacatku" : "hledani.od_konce", false);
    } else if (f.statusKey != nullptr || f.notFound) {
      ClearStatus();
    }
    SetEditorSelection(found.position, found.position + needle.size());
    {
      input::OwnCallScope own;
      ::SendMessageW(s.editor, EM_SCROLLCARET, 0, 0);
    }
  } catch (const std::bad_alloc&) {
    ::MessageBeep(MB_ICONEXCLAMATION);
  }
}

void RefreshFindBarTexts() {
  if (Bar() == nullptr) return;
  // The fonts follow the language as the texts do (Japanese, Korean and Chinese have faces of
  // their own): the bar takes them again as a dialog does after a change of the system's look.
  ::SendMessageW(Bar(), dlg::RefreshMessage(), 0, 0);
  SetTexts();
  dlg::Relayout(Bar());
}

void LayoutFindBar() {
  if (BarVisible()) dlg::Relayout(Bar());
}

bool FindBarNotFound() { return Find().notFound; }

}  // namespace mainwnd

/*
 * Runs one status bar window whose fields are owner-drawn child Static and Button controls, with
 * all state kept in the file-level Bar record. Refresh rebuilds each field's text, icon and colour
 * from the notice and busy state, the editor's selection and text, the guard module and the host
 * callbacks. LayOutFields then measures those texts with the status font, asks LayOut for places,
 * and moves, shows or hides the child windows. BarProc paints the background and top separator,
 * and PaintField draws each field. CreateStatusBar fills the record; until then, and after
 * WM_DESTROY resets it, Refresh and the handlers return early.
 */
#include "bars/status_bar.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include "bars/status_layout.h"
#include "ui/theme.h"
#include "bars/status_text.h"
#include "guard/capture.h"
#include "guard/clipboard.h"
#include "guard/desktop.h"
#include "i18n/i18n.h"
#include "input/input_rules.h"

namespace bars {
namespace {

constexpr wchar_t kClassName[] = L"Quillcrest.StatusBar";
constexpr wchar_t kGlyphCheck = 0xE73E, kGlyphCopy = 0xE8C8, kGlyphWarning = 0xE7BA, kGlyphShield = 0xEA18;
// Notice lifetime in milliseconds, added to GetTickCount64. Expiry is checked only in
// RefreshMessage, so the notice stays until the first Refresh after that time.
constexpr std::uint64_t kNoticeMs = 4000;
// Subclass id shared by SetWindowSubclass and RemoveWindowSubclass; both calls must use the same
// value to address the same subclass.
constexpr UINT_PTR kHoverSubclass = 1;

// Per-field state. A record's index in Bar::fields equals its slot, which is what At relies on.
struct FieldRecord {
  int id = 0;
  Field slot = Field::Message;
  bool isButton = false;
  HWND window = nullptr;
  std::wstring text;  // full text, also the window text (the accessible name)
  std::wstring shortText;
  wchar_t icon = 0;
  // A theme colour role, not a COLORREF; PaintField resolves it with theme::Color at paint time.
  int color = theme::kSecondaryText;
  // When set, the capture field may not shrink to its icon, because LayOutFields clears canCompact
  // for it.
  bool keepText = false;
  bool shown = false;  // has something to show; narrowing may still hide it
  // The last state passed to ShowWindow, so ShowWindow is called only when the layout changes it.
  bool visible = false;
  // compact and useShort are the layout's last decisions; PaintField reads them to draw icon-only
  // or short text.
  bool compact = false;
  bool useShort = false;
  bool hovered = false;
  // The last rectangle given to SetWindowPos. Clearing it, as OnDpiChanged does, forces every
  // field to be moved again.
  RECT place{};
};

// The single process-wide bar; g_bar is reset to a default Bar on creation and on WM_DESTROY.
struct Bar {
  HWND window = nullptr;
  HWND main = nullptr;
  HWND tooltip = nullptr;
  StatusHost host;
  std::array<FieldRecord, kFieldCount> fields;
  bool busy = false;
  // The key is kept so OnLanguageChanged can translate the busy text again.
  std::string busyKey;
  std::wstring busyText;
  bool notice = false;
  bool noticeSuccess = false;
  std::wstring noticeText;
  std::uint64_t noticeExpiry = 0;
  // Cached line and character totals, recounted only when CountCache::Stale says so.
  CountCache counts;
  // The caret end as last decided, when the main window does not decide it.
  std::size_t caretStart = 0, caretEnd = 0;
  bool caretAtStart = false;
};

Bar g_bar;

struct FieldDef {
  int id;
  Field slot;
  bool isButton;
  bool notify;
};
// Must list fields in the order of the Field enum, because CreateStatusBar copies kFields[i] into
// fields[i] and At indexes by slot. Only clipboard and desktop get SS_NOTIFY.
constexpr FieldDef kFields[] = {
    {kFieldMessage, Field::Message, false, false}, {kFieldPosition, Field::Position, false, false},
    {kFieldSize, Field::Size, false, false},       {kFieldClipboard, Field::Clipboard, false, true},
    {kFieldDesktop, Field::Desktop, false, true},  {kFieldCapture, Field::Capture, true, false},
    {kFieldLock, Field::Lock, true, false},
};

FieldRecord& At(Field f) { return g_bar.fields[static_cast<std::size_t>(f)]; }

FieldRecord* ById(int id) {
  for (FieldRecord& r : g_bar.fields)
    if (r.id == id) return &r;
  return nullptr;
}

FieldRecord* ByWindow(HWND window) {
  // The `window` test keeps a null argument from matching a record whose window was never created.
  for (FieldRecord& r : g_bar.fields)
    if (r.window == window && window) return &r;
  return nullptr;
}

i18n::String Number(std::size_t n) { return i18n::FormatNumber(static_cast<std::int64_t>(n)); }

// Returns early on equal text, which skips the window text update, the accessibility name-change
// event and the repaint. The repaint uses FALSE because PaintField fills the whole background
// itself.
void SetText(FieldRecord& r, std::wstring text) {
  if (text == r.text) return;
  r.text = std::move(text);
  ::SetWindowTextW(r.window, r.text.c_str());
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, r.window, OBJID_CLIENT, CHILDID_SELF);
  ::InvalidateRect(r.window, nullptr, FALSE);
}

// The editor's text, read in place through its memory handle.
class EditorText {
 public:
  // Reads the edit control's own buffer through EM_GETHANDLE and LocalLock, with no copy. The view
  // is valid only while this object lives.
  explicit EditorText(HWND editor) {
    if (!editor) return;
    input::OwnCallScope own;
    const auto length = static_cast<std::size_t>(::SendMessageW(editor, WM_GETTEXTLENGTH, 0, 0));
    handle_ = reinterpret_cast<HLOCAL>(::SendMessageW(editor, EM_GETHANDLE, 0, 0));
    if (!handle_) return;
    text_ = static_cast<const wchar_t*>(::LocalLock(handle_));
    if (!text_) return;
    const std::size_t capacity = ::LocalSize(handle_) / sizeof(wchar_t);
    // Clamps the reported length to the buffer size. For example, if WM_GETTEXTLENGTH says 10 but
    // LocalSize holds 8 wchar_t, the view covers 8 units.
    length_ = std::min(length, capacity);
  }
  // Unlocks only if the lock succeeded. Copying is deleted so the unlock happens exactly once.
  ~EditorText() {
    if (text_) ::LocalUnlock(handle_);
  }
  EditorText(const EditorText&) = delete;
  EditorText& operator=(const EditorText&) = delete;
  i18n::StringView view() const { return text_ ? i18n::StringView(text_, length_) : i18n::StringView(); }

 private:
  HLOCAL handle_ = nullptr;
  const wchar_t* text_ = nullptr;
  std::size_t length_ = 0;
};

// Edit control position results pack x and y into the LRESULT, and -1 means no position. Matching
// allows one pixel on each axis: (40,17) matches a caret at (41,16).
bool NearPoint(LRESULT position, POINT p) {
  if (position == -1) return false;
  const int x = GET_X_LPARAM(position), y = GET_Y_LPARAM(position);
  return std::abs(x - p.x) <= 1 && std::abs(y - p.y) <= 1;
}

// Which end of the selection holds the caret: compare the caret with the places of both ends.
bool CaretAtStart(HWND editor, std::size_t start, std::size_t end) {
  // A host callback, when given, decides instead of the pixel comparison below.
  if (g_bar.host.caretAtStart) return g_bar.host.caretAtStart(start, end);
  if (start == end) return false;
  // Whether this is the same selection as at the previous call, so an undecided call can keep the
  // earlier answer.
  const bool unchanged = start == g_bar.caretStart && end == g_bar.caretEnd;
  bool decided = false, atStart = false;
  POINT caret{};
  if (::GetFocus() == editor && ::GetCaretPos(&caret)) {
    const bool onStart = NearPoint(::SendMessageW(editor, EM_POSFROMCHAR, start, 0), caret);
    const bool onEnd = NearPoint(::SendMessageW(editor, EM_POSFROMCHAR, end, 0), caret);
    // A decision is made only when exactly one end sits at the caret. Both or neither matching, or
    // no focus, leaves it open.
    if (onStart != onEnd) {
      decided = true;
      atStart = onStart;
    }
  }
  // Falls back to the previous answer for an unchanged selection. For a new selection it falls
  // back to the end.
  if (!decided) atStart = unchanged ? g_bar.caretAtStart : false;
  g_bar.caretStart = start;
  g_bar.caretEnd = end;
  g_bar.caretAtStart = atStart;
  return atStart;
}

// Priority is the busy text, then an unexpired notice, then nothing. Icon and colour are reset
// first, so only a success notice carries the check glyph and success colour.
void RefreshMessage(std::uint64_t now) {
  FieldRecord& r = At(Field::Message);
  r.icon = 0;
  r.color = theme::kSecondaryText;
  std::wstring text;
  if (g_bar.busy) {
    text = g_bar.busyText;
  } else if (g_bar.notice && now < g_bar.noticeExpiry) {
    text = g_bar.noticeText;
    if (g_bar.noticeSuccess) {
      r.icon = kGlyphCheck;
      r.color = theme::kSuccess;
    }
  } else {
    // An expired notice is dropped here, so a later Refresh cannot bring it back.
    g_bar.notice = false;
  }
  // An empty message makes the layout hide the field.
  r.shown = !text.empty();
  SetText(r, std::move(text));
}

void RefreshTextFields(std::uint64_t now) {
  HWND editor = g_bar.host.editor;
  DWORD start = 0, end = 0;
  if (editor) {
    input::OwnCallScope own;
    ::SendMessageW(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  }
  // The caret end matters only for a non-empty selection; with start == end both ends give the
  // same place.
  const bool atStart = editor && start != end && CaretAtStart(editor, start, end);
  const EditorText text(editor);
  // `text` stays alive to the end of the function, so the view stays valid for the size count
  // below.
  const CaretPlace place = PlaceOfCaret(text.view(), start, end, atStart);

  FieldRecord& position = At(Field::Position);
  const i18n::String r = Number(place.line), s = Number(place.column);
  if (place.hasSelection)
    SetText(position, i18n::Tr("lista.poloha_vyber", {{"r", r}, {"s", s}, {"n", Number(place.selected)}}));
  else
    SetText(position, i18n::Tr("lista.poloha", {{"r", r}, {"s", s}}));
  // The short form is always built; the layout switches to it only when the bar is too narrow.
  position.shortText = i18n::Tr("lista.poloha_kratka", {{"r", r}, {"s", s}});
  position.shown = true;

  // Without a host counter this is 0, and the cache goes by text length alone.
  const std::uint64_t counter = g_bar.host.changeCounter ? g_bar.host.changeCounter() : 0;
  // Recounts the whole text only when stale, and stores the totals with the current tick.
  if (g_bar.counts.Stale(text.view().size(), counter, now))
    g_bar.counts.Store(text.view().size(), counter, now, SizeOfText(text.view()));
  const TextSize size = g_bar.counts.size();
  FieldRecord& sizeField = At(Field::Size);
  SetText(sizeField, i18n::Tr("lista.rozsah", {{"n", Number(size.lines)}, {"z", Number(size.characters)}}));
  sizeField.shown = true;
}

void RefreshGuardFields() {
  FieldRecord& clipboard = At(Field::Clipboard);
  // A negative value hides the clipboard field. Its text is updated only while it is shown.
  const int seconds = guard::ClipboardSecondsLeft();
  clipboard.icon = kGlyphCopy;
  clipboard.shown = seconds >= 0;
  if (clipboard.shown) SetText(clipboard, i18n::Tr("lista.schranka", {{"s", i18n::Decimal(seconds)}}));

  FieldRecord& desktop = At(Field::Desktop);
  desktop.icon = kGlyphWarning;
  desktop.color = theme::kError;
  desktop.keepText = true;
  desktop.shown = guard::RegularDesktopUsed();
  if (desktop.shown) SetText(desktop, i18n::Tr("lista.bezna_plocha"));

  FieldRecord& capture = At(Field::Capture);
  // The capture field is always shown, in one of three states; keepText is set for both warning
  // states so they keep their words when space runs short.
  capture.shown = true;
  // A missing callback counts as no failure. The failure counts only while capture hiding is
  // enabled.
  const bool failed = g_bar.host.captureHidingFailed && g_bar.host.captureHidingFailed();
  if (guard::CaptureHidingEnabled() && failed) {
    capture.icon = kGlyphWarning;
    capture.color = theme::kWarning;
    capture.keepText = true;
    SetText(capture, i18n::Tr("lista.snimani_nefunguje"));
  } else if (guard::CaptureHidingEnabled()) {
    capture.icon = kGlyphShield;
    capture.color = theme::kSecondaryText;
    capture.keepText = false;
    SetText(capture, i18n::Tr("lista.snimani_skryto"));
  } else {
    capture.icon = kGlyphWarning;
    capture.color = theme::kWarning;
    capture.keepText = true;
    SetText(capture, i18n::Tr("lista.snimani_viditelne"));
  }

  FieldRecord& lock = At(Field::Lock);
  lock.keepText = true;
  // Without the host callback the lock field stays hidden; its text is set only when the callback
  // says it is visible.
  if (g_bar.host.lockField) {
    LockField field = g_bar.host.lockField();
    lock.shown = field.visible;
    lock.icon = field.icon;
    lock.color = field.color;
    if (field.visible) SetText(lock, std::move(field.text));
  } else {
    lock.shown = false;
  }
}

// Returns 0 for empty text or a failed measurement, so such a field measures as its padding alone.
int TextWidth(HDC dc, const std::wstring& text) {
  SIZE size{};
  if (text.empty() || !::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size)) return 0;
  return size.cx;
}

// Field widths are measured with the status font selected into the bar's DC, which is restored and
// released before layout.
void LayOutFields() {
  if (!g_bar.window) return;
  RECT client{};
  ::GetClientRect(g_bar.window, &client);
  const int dpi = theme::WindowDpi(g_bar.window);
  const bool symbols = theme::HasSymbolFace();
  // Scaled from 96 DPI: at 144 DPI iconSpace is 30, buttonSpace 12 and slack 3.
  const int iconSpace = theme::Scale(20, dpi), buttonSpace = theme::Scale(8, dpi), slack = theme::Scale(2, dpi);

  LayoutInput in;
  in.barWidth = client.right - client.left;
  in.pad = theme::Scale(12, dpi);
  in.gap = theme::Scale(16, dpi);
  HDC dc = ::GetDC(g_bar.window);
  HGDIOBJ old = ::SelectObject(dc, theme::Font(theme::kStatusFont, dpi));
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const FieldRecord& r = g_bar.fields[i];
    FieldMeasure& m = in.fields[i];
    // Icon space counts only when a symbol font exists, because PaintField draws icons only then.
    // At 96 DPI a button with an icon gets 20 + 8 + 2 = 30 extra.
    const int extra = (r.icon && symbols ? iconSpace : 0) + (r.isButton ? buttonSpace : 0) + slack;
    m.shown = r.shown;
    m.width = TextWidth(dc, r.text) + extra;
    // Fields without a short text report their full width as the short width.
    m.shortWidth = r.shortText.empty() ? m.width : TextWidth(dc, r.shortText) + extra;
    m.compactWidth = iconSpace + (r.isButton ? buttonSpace : 0) + slack;
    // Only the capture field may go icon-only, and only with a symbol font and keepText clear.
    m.canCompact = r.slot == Field::Capture && !r.keepText && symbols;
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(g_bar.window, dc);

  const Layout layout = LayOut(in);
  // Separator thickness is 1 px per 96 DPI, at least 1; 192 DPI gives 2. Fields start below it so
  // they do not cover it.
  const int line = std::max(1, dpi / 96);
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    FieldRecord& r = g_bar.fields[i];
    const FieldPlace& p = layout[i];
    // A change to compact or short form alters what is drawn, so it needs a repaint even when the
    // rectangle is unchanged.
    const bool stateChanged = p.compact != r.compact || p.useShort != r.useShort;
    r.compact = p.compact;
    r.useShort = p.useShort;
    if (p.visible) {
      const RECT place{p.x, line, p.x + p.width, client.bottom};
      if (!::EqualRect(&place, &r.place)) {
        r.place = place;
        ::SetWindowPos(r.window, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::InvalidateRect(r.window, nullptr, FALSE);
      } else if (stateChanged) {
        ::InvalidateRect(r.window, nullptr, FALSE);
      }
    }
    // SW_SHOWNA shows the field without activating it; ShowWindow is called only on a change.
    if (p.visible != r.visible) {
      r.visible = p.visible;
      ::ShowWindow(r.window, p.visible ? SW_SHOWNA : SW_HIDE);
    }
  }
}

// ExtTextOutW with ETO_OPAQUE and no text fills the rectangle with the background colour. It
// leaves that colour set in the DC.
void FillSolid(HDC dc, const RECT& rc, COLORREF color) {
  ::SetBkColor(dc, color);
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

// Draws one field: background, a rounded hover fill for buttons, the icon in the field's colour,
// then the text unless the field is compact.
void PaintField(const DRAWITEMSTRUCT& item) {
  FieldRecord* r = ByWindow(item.hwndItem);
  if (!r) return;
  HDC dc = item.hDC;
  const int dpi = theme::WindowDpi(g_bar.window);
  const bool hc = (theme::CurrentMode() == theme::Mode::HighContrast);
  RECT rc = item.rcItem;
  FillSolid(dc, rc, theme::Color(theme::kWindow));

  // The hover fill is skipped in high contrast, where the plain window colour is kept.
  if (r->isButton && r->hovered && !hc) {
    const COLORREF fill = theme::Color(theme::kButtonHot);
    HBRUSH brush = ::CreateSolidBrush(fill);
    HPEN pen = ::CreatePen(PS_SOLID, 1, fill);
    HGDIOBJ oldBrush = ::SelectObject(dc, brush), oldPen = ::SelectObject(dc, pen);
    const int corner = theme::Scale(8, dpi), inset = theme::Scale(2, dpi);
    ::RoundRect(dc, rc.left, rc.top + inset, rc.right, rc.bottom - inset, corner, corner);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(brush);
    ::DeleteObject(pen);
  }

  const COLORREF fieldColor = hc ? ::GetSysColor(COLOR_WINDOWTEXT) : theme::Color(r->color);
  // Only warning and error colour the text as well as the icon. A success notice draws its text in
  // the secondary colour, with only the check mark green.
  const COLORREF textColor = hc || r->color == theme::kWarning || r->color == theme::kError
                                 ? fieldColor
                                 : theme::Color(theme::kSecondaryText);
  ::SetBkMode(dc, TRANSPARENT);
  // Buttons get a small inset so the icon clears the rounded hover fill.
  int left = rc.left + (r->isButton ? theme::Scale(4, dpi) : 0);
  HFONT symbols = theme::Font(theme::kSymbolSmallFont, dpi);
  // The icon is centred in a 16 px box; the text then starts 20 px further, matching iconSpace in
  // LayOutFields.
  if (r->icon && symbols) {
    HGDIOBJ old = ::SelectObject(dc, symbols);
    RECT box{left, rc.top, left + theme::Scale(16, dpi), rc.bottom};
    ::SetTextColor(dc, fieldColor);
    ::DrawTextW(dc, &r->icon, 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, old);
    left += theme::Scale(20, dpi);
  }
  if (r->compact) return;
  // The short text is used only when the layout chose it and one exists.
  const std::wstring& text = r->useShort && !r->shortText.empty() ? r->shortText : r->text;
  RECT box{left, rc.top, rc.right, rc.bottom};
  HGDIOBJ old = ::SelectObject(dc, theme::Font(theme::kStatusFont, dpi));
  ::SetTextColor(dc, textColor);
  // End ellipsis trims text that exceeds the width the layout granted.
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
  if (i18n::IsRtl()) format |= DT_RTLREADING;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format);
  ::SelectObject(dc, old);
}

// Paints the bar's own background and its top separator line, whose thickness matches the `line`
// offset in LayOutFields.
void PaintBar(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(window, &ps);
  RECT client{};
  ::GetClientRect(window, &client);
  const int line = std::max(1, theme::WindowDpi(window) / 96);
  FillSolid(dc, client, theme::Color(theme::kWindow));
  RECT border{client.left, client.top, client.right, client.top + line};
  FillSolid(dc, border, theme::Color(theme::kSeparator));
  ::EndPaint(window, &ps);
}

// The capture field goes to the main window as a WM_COMMAND, and the lock field to the host
// callback with the field's window. Other ids are ignored.
void OnFieldClicked(int id) {
  if (id == kFieldCapture) {
    // The main window decides whether the click was the person's own.
    ::SendMessageW(g_bar.main, WM_COMMAND, MAKEWPARAM(kCaptureToggleCommand, 0), 0);
  } else if (id == kFieldLock) {
    if (FieldRecord* r = ById(kFieldLock); r && g_bar.host.lockClicked) g_bar.host.lockClicked(r->window);
  }
}

// Subclass procedure for the button fields; it tracks hover for PaintField and returns focus after
// a click.
LRESULT CALLBACK HoverProc(HWND window, UINT message, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  try {
    switch (message) {
      case WM_MOUSEMOVE:
        // Acts only on the first move. TrackMouseEvent is one-shot, so it is armed again after
        // each WM_MOUSELEAVE clears the flag.
        if (FieldRecord* r = ByWindow(window); r && !r->hovered) {
          r->hovered = true;
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
          ::TrackMouseEvent(&track);
          ::InvalidateRect(window, nullptr, FALSE);
        }
        break;
      case WM_MOUSELEAVE:
        if (FieldRecord* r = ByWindow(window)) {
          r->hovered = false;
          ::InvalidateRect(window, nullptr, FALSE);
        }
        break;
      case WM_LBUTTONUP: {
        // Default handling runs first so the button sends its click notification before focus
        // moves away.
        const LRESULT result = ::DefSubclassProc(window, message, wp, lp);
        // A click must not leave the keyboard focus on the button.
        if (::GetFocus() == window && g_bar.main) ::SetFocus(g_bar.main);
        return result;
      }
      case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, HoverProc, kHoverSubclass);
        break;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return ::DefSubclassProc(window, message, wp, lp);
}

// Registers tooltips for the lock, capture, desktop and clipboard fields. Each tool is deleted
// first, so repeated calls on language or DPI changes replace tools instead of adding duplicates.
void SetTools() {
  if (!g_bar.tooltip) return;
  struct Tip {
    int id;
    const char* key;
  };
  for (Tip tip : {Tip{kFieldLock, "lista.tip.zamek"}, Tip{kFieldCapture, "lista.tip.snimani"},
                  Tip{kFieldDesktop, "lista.tip.bezna_plocha"}, Tip{kFieldClipboard, "lista.tip.schranka"}}) {
    FieldRecord* r = ById(tip.id);
    if (!r || !r->window) continue;
    std::wstring text = i18n::Tr(tip.key);
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    // TTF_IDISHWND makes the field window the tool id. TTF_SUBCLASS lets the tooltip watch that
    // window's mouse messages.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = g_bar.window;
    info.uId = reinterpret_cast<UINT_PTR>(r->window);
    ::SendMessageW(g_bar.tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    info.lpszText = text.data();
    ::SendMessageW(g_bar.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
  ::SendMessageW(g_bar.tooltip, TTM_SETMAXTIPWIDTH, 0, theme::Scale(360, theme::WindowDpi(g_bar.main)));
}

LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  try {
    switch (message) {
      // Returning 1 skips background erasing, because WM_PAINT fills the whole client area and
      // this avoids flicker.
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        PaintBar(window);
        return 0;
      case WM_DRAWITEM:
        PaintField(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
      case WM_SIZE:
        LayOutFields();
        return 0;
      case WM_COMMAND:
        // An owner-drawn button reports the second of two quick clicks as a double click;
        // for the person it is another click.
        if (HIWORD(wp) == BN_CLICKED || HIWORD(wp) == BN_DOUBLECLICKED) OnFieldClicked(LOWORD(wp));
        return 0;
      // A null brush is returned for the child controls' colour requests.
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
      case WM_DESTROY:
        if (g_bar.tooltip) ::DestroyWindow(g_bar.tooltip);
        // Resets the shared record, so later calls see no window and return early.
        g_bar = Bar{};
        return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return ::DefWindowProcW(window, message, wp, lp);
}

}  // namespace

bool RegisterStatusBarClass() {
  WNDCLASSEXW cls{sizeof cls};
  // An already registered class counts as success, so repeated calls are harmless.
  if (::GetClassInfoExW(::GetModuleHandleW(nullptr), kClassName, &cls)) return true;
  cls = WNDCLASSEXW{sizeof cls};
  cls.lpfnWndProc = BarProc;
  cls.hInstance = ::GetModuleHandleW(nullptr);
  cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  cls.lpszClassName = kClassName;
  return ::RegisterClassExW(&cls) != 0;
}

HWND CreateStatusBar(HWND mainWindow, const StatusHost& host) {
  if (!RegisterStatusBarClass()) return nullptr;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  HWND bar = ::CreateWindowExW(0, kClassName, i18n::Tr("lista.kontejner").c_str(),
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, mainWindow,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBarId)), instance, nullptr);
  if (!bar) return nullptr;
  // Starts from a fresh record in case an earlier bar left state behind.
  g_bar = Bar{};
  g_bar.window = bar;
  g_bar.main = mainWindow;
  g_bar.host = host;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const FieldDef& def = kFields[i];
    FieldRecord& r = g_bar.fields[i];
    r.id = def.id;
    r.slot = def.slot;
    r.isButton = def.isButton;
    // A static control without SS_NOTIFY is transparent to the mouse, so the clipboard and desktop
    // fields need it for their tooltips.
    const DWORD style = def.isButton ? WS_CHILD | BS_OWNERDRAW
                                     : WS_CHILD | SS_OWNERDRAW | SS_NOPREFIX | (def.notify ? SS_NOTIFY : 0);
    // Children are created without WS_VISIBLE; LayOutFields shows them once they have a place.
    r.window = ::CreateWindowExW(0, def.isButton ? L"Button" : L"Static", L"", style, 0, 0, 0, 0, bar,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(def.id)), instance, nullptr);
    if (!r.window) {
      ::DestroyWindow(bar);
      return nullptr;
    }
    if (def.isButton) ::SetWindowSubclass(r.window, HoverProc, kHoverSubclass, 0);
  }
  // The tooltip is a topmost popup owned by the main window, not a child of the bar. It gets
  // capture hiding like the main window.
  g_bar.tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, mainWindow, nullptr,
                                    instance, nullptr);
  if (g_bar.tooltip) guard::ApplyCaptureHiding(g_bar.tooltip);
  SetTools();
  Refresh();
  return bar;
}

// Texts are rebuilt before layout because LayOutFields measures the texts just set.
void Refresh() {
  if (!g_bar.window) return;
  const std::uint64_t now = ::GetTickCount64();
  RefreshMessage(now);
  RefreshTextFields(now);
  RefreshGuardFields();
  LayOutFields();
}

void Notice(std::string_view key, std::wstring_view fileName, bool success) {
  // With a file name, the name is passed through i18n::Isolate before it fills {jmeno_souboru}.
  if (fileName.empty())
    g_bar.noticeText = i18n::Tr(key);
  else
    g_bar.noticeText = i18n::Tr(key, {{"jmeno_souboru", i18n::Isolate(i18n::StringView(fileName))}});
  g_bar.notice = true;
  g_bar.noticeSuccess = success;
  g_bar.noticeExpiry = ::GetTickCount64() + kNoticeMs;
  // A notice replaces a busy text, since RefreshMessage would otherwise show the busy text first.
  g_bar.busy = false;
  Refresh();
}

void SetBusyText(std::string_view key) {
  g_bar.busy = !key.empty();
  g_bar.busyKey = std::string(key);
  g_bar.busyText = g_bar.busy ? i18n::Tr(key) : std::wstring();
  Refresh();
  // RDW_UPDATENOW with RDW_ALLCHILDREN paints the bar and its fields synchronously, before the
  // caller blocks.
  if (g_bar.window) ::RedrawWindow(g_bar.window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void OnLanguageChanged() {
  if (!g_bar.window) return;
  theme::Refresh();
  ::SetWindowTextW(g_bar.window, i18n::Tr("lista.kontejner").c_str());
  SetTools();
  // Clearing every text makes the next Refresh set each field fresh. Fields that stay hidden, such
  // as an inactive clipboard field, then hold no text from the old language.
  for (FieldRecord& r : g_bar.fields) {
    r.text.clear();
    r.shortText.clear();
    ::SetWindowTextW(r.window, L"");
  }
  // An active notice is dropped because its text is in the old language. The busy text is
  // translated again from its key.
  g_bar.notice = false;
  if (g_bar.busy) g_bar.busyText = i18n::Tr(g_bar.busyKey);
  Refresh();
}

void OnDpiChanged() {
  if (!g_bar.window) return;
  // Empty rectangles make LayOutFields move every field at the new scale.
  for (FieldRecord& r : g_bar.fields) r.place = RECT{};
  SetTools();
  Refresh();
  ::InvalidateRect(g_bar.window, nullptr, TRUE);
}

HWND TooltipWindow() { return g_bar.tooltip; }

// Returns an empty string for an unknown id.
std::wstring FieldText(int id) {
  FieldRecord* r = ById(id);
  return r ? r->text : std::wstring();
}

}  // namespace bars

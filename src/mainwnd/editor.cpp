/*
 * Creates the multi-line edit control that holds the document and subclasses it, so that reading,
 * selecting, pasting, undo and the context menu go through the input rules and this program's own
 * handlers. Text enters and leaves the control through LoadEditorText and ReadEditorText, both
 * inside an OwnCallScope. OnEditorChange records each reported change in the shared undo history
 * and the change counter, and UndoEditor replays from that history. While the editor is empty, a
 * start page of hints is painted over the control's own painting. The shared window state holds
 * the editor, its font, the empty flag and the remembered caret side of a selection.
 */
#include "mainwnd/editor.h"
#include "mainwnd/find_bar.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "i18n/i18n.h"

#include "ids.h"
#include "input/input_filter.h"
#include "input/input_rules.h"
#include "mainwnd/line_ends.h"
#include "mainwnd/menu_draw.h"
#include "mainwnd/menus.h"
#include "mainwnd/state.h"
#include "mainwnd/window_rules.h"
#include "ui/theme.h"

namespace mainwnd {

namespace {

// SetWindowSubclass and RemoveWindowSubclass must both use this same id, or the subclass is never
// removed.
constexpr UINT_PTR kSubclassId = 1;

// Draws one block of the hints and returns its height.
int DrawHintBlock(HDC dc, HGDIOBJ font, const std::wstring& text, RECT area, UINT flags) {
  // Measures with DT_CALCRECT first, then draws into a rect cut to that height, so the caller can
  // stack the next block directly below.
  HGDIOBJ old = ::SelectObject(dc, font);
  RECT measure = area;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measure, flags | DT_CALCRECT);
  const int height = measure.bottom - measure.top;
  area.bottom = area.top + height;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, flags);
  ::SelectObject(dc, old);
  return height;
}

// Draws the heading and the paragraphs over the editor's formatting rect, clipped to it, in the
// theme's hint colours. The caret is hidden while drawing, and the DC state is saved and restored
// afterwards. No paragraph starts once the running top has reached the area's bottom.
void DrawStartPage(HWND editor) {
  RECT area{};
  ::SendMessageW(editor, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
  HDC dc = ::GetDC(editor);
  if (dc == nullptr) return;
  const int dpi = WindowDpi(editor);
  const HintKeys keys = StartPageKeys(State().hasPassword);
  UINT flags = DT_WORDBREAK | DT_NOPREFIX;
  if (i18n::IsRtl()) flags |= DT_RIGHT | DT_RTLREADING;

  ::HideCaret(editor);
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  ::SetBkMode(dc, TRANSPARENT);
  RECT block = area;
  ::SetTextColor(dc, theme::Color(theme::kHintHeading));
  // The heading is followed by an 8-pixel gap at 96 DPI, scaled to the window's DPI; paragraphs
  // are followed by 6.
  block.top += DrawHintBlock(dc, theme::Font(theme::kHintHeadingFont, dpi), i18n::Tr(keys.heading), block, flags) + Scale(8, dpi);
  ::SetTextColor(dc, theme::Color(theme::kHintText));
  for (std::size_t i = 0; i < keys.paragraphCount && block.top < area.bottom; ++i) {
    block.top += DrawHintBlock(dc, theme::Font(theme::kHintFont, dpi), i18n::Tr(keys.paragraphs[i]), block, flags) + Scale(6, dpi);
  }
  ::RestoreDC(dc, saved);
  ::ReleaseDC(editor, dc);
  ::ShowCaret(editor);
}

// Falls back to 8 pixels when there is no DC or the metrics fail or report zero.
int AverageCharWidth(HWND editor) {
  HDC dc = ::GetDC(editor);
  if (dc == nullptr) return 8;
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(editor, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  const bool ok = ::GetTextMetricsW(dc, &metrics) != FALSE;
  ::SelectObject(dc, old);
  ::ReleaseDC(editor, dc);
  return ok && metrics.tmAveCharWidth > 0 ? metrics.tmAveCharWidth : 8;
}

// Returns an empty string for empty input or a failed measurement.
std::wstring Utf8ToWide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// EM_POSFROMCHAR as a point; false when the character has no position (past the end).
bool PositionOf(HWND editor, std::size_t index, POINT& point) {
  // EM_POSFROMCHAR returns -1 for an index with no position. The coordinates are packed as 16-bit
  // halves, so each is read through short, keeping points left of or above the client area
  // negative.
  const LRESULT r = ::SendMessageW(editor, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
  if (r == -1) return false;
  point.x = static_cast<short>(LOWORD(r));
  point.y = static_cast<short>(HIWORD(r));
  return true;
}

// Positions within one pixel of each other in both directions count as the same place.
bool Near(const POINT& a, const POINT& b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

// The point where a keyboard-invoked context menu opens: at the caret character, inside the
// editor, in screen coordinates.
POINT CaretMenuPoint(HWND editor) {
  POINT point{};
  // Falls back to the caret's own position when its character has none, as at the end of the text.
  // The clamps keep the menu inside the client area even when the caret is scrolled out of view.
  if (!PositionOf(editor, CaretEnd(), point)) ::GetCaretPos(&point);
  RECT client{};
  ::GetClientRect(editor, &client);
  point.x = std::clamp<long>(point.x, client.left, std::max(client.left, client.right - 1));
  point.y = std::clamp<long>(point.y, client.top, std::max(client.top, client.bottom - 1));
  ::ClientToScreen(editor, &point);
  return point;
}

// The menu comes fresh from resources and is translated each time. Focus moves to the editor first
// unless the main window is minimized. Coordinates of (-1, -1) mean the keyboard opened the menu,
// so it is placed at the caret.
void ShowContextMenu(HWND editor, LPARAM where) {
  WindowState& s = State();
  const OwnedMenu menu(::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_CONTEXT_MENU)));
  if (!menu) return;
  HMENU popup = ::GetSubMenu(menu.get(), 0);
  if (popup == nullptr) return;
  TranslateMenu(popup);
  if (!::IsIconic(s.main)) {
    s.lastFocus = editor;
    ::SetFocus(editor);
  }
  POINT point{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
  if (point.x == -1 && point.y == -1) point = CaretMenuPoint(editor);
  SetupPopup(popup);
  ApplyMenuLook(popup, false);
  UINT flags = TPM_RIGHTBUTTON;
  // Right-to-left languages lay the menu out mirrored.
  if (i18n::IsRtl()) flags |= TPM_LAYOUTRTL;
  ::TrackPopupMenuEx(popup, flags, point.x, point.y, s.main, nullptr);
}

LRESULT OnEditorPaint(HWND editor, WPARAM wParam, LPARAM lParam) {
  // The control paints its text first; the hints go on top only while the empty flag is set.
  const LRESULT result = ::DefSubclassProc(editor, WM_PAINT, wParam, lParam);
  if (State().editorEmpty) DrawStartPage(editor);
  return result;
}

// Messages after which the caret may stand elsewhere: the status bar shows it again.
bool RefreshesCaret(UINT message, WPARAM wParam) {
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case EM_SETSEL:
    case EM_REPLACESEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return true;
    case WM_MOUSEMOVE:
      // A mouse move counts only while the left button is held, that is, during drag-selection.
      return (wParam & MK_LBUTTON) != 0;
  }
  return false;
}

input::Selection EditorSelection() {
  std::size_t start = 0, end = 0;
  GetEditorSelection(start, end);
  return {start, end};
}

// The editor's subclass: true when the input rules answered the message (result in `result`).
bool FilterEditorMessage(HWND editor, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The input rules judge the message and choose an action. Every action except PassOn answers the
  // message here, so the edit control never sees it.
  const input::EditMessage m = input::JudgedMessage(message, wParam, lParam);
  switch (input::EditorAction(m)) {
    case input::EditAction::PassOn:
      return false;
    case input::EditAction::EmptyText:
      // Only a terminating zero is written, and only when the buffer has room for one; the result
      // says that no characters were copied.
      if (wParam > 0 && lParam) reinterpret_cast<wchar_t*>(lParam)[0] = L'\0';
      result = 0;
      return true;
    case input::EditAction::ReturnZero:
    case input::EditAction::Swallow:
    case input::EditAction::OwnCopy:
    case input::EditAction::OwnCut:
      result = 0;
      return true;
    case input::EditAction::OwnPaste:
      PasteIntoEditor();
      result = 0;
      return true;
    case input::EditAction::OwnUndo:
      UndoEditor();
      // The program's own undo answers 1 for the handled undo request.
      result = 1;
      return true;
    case input::EditAction::SwallowWithNotice:
      NoticeRefused();
      result = 0;
      return true;
    case input::EditAction::GuardSelection: {
      // The control handles the message first. If CollapseUnphysicalSelection returns a range for
      // the selection before and after, the selection is set to that range and the refusal notice
      // is shown.
      const input::Selection before = EditorSelection();
      result = ::DefSubclassProc(editor, message, wParam, lParam);
      if (auto collapsed = input::CollapseUnphysicalSelection(before, EditorSelection())) {
        SetEditorSelection(collapsed->start, collapsed->end);
        NoticeRefused();
      }
      return true;
    }
  }
  return false;
}

// An allocation failure anywhere in the handler drops the message and returns 0.
LRESULT CALLBACK EditorProc(HWND editor, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  try {
    // Reading, selecting, cutting, copying, pasting and undoing follow the input filter's
    // rules: other programs read nothing, and selecting needs the person's own input.
    LRESULT filtered = 0;
    if (FilterEditorMessage(editor, message, wParam, lParam, filtered)) {
      // A key that was let through may have moved the caret.
      if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) RefreshStatus();
      return filtered;
    }
    switch (message) {
      case WM_GETDLGCODE:
        // DLGC_WANTTAB makes Tab insert a tab in the editor instead of moving focus.
        return ::DefSubclassProc(editor, message, wParam, lParam) | DLGC_WANTTAB;
      case WM_SETFOCUS:
        State().lastFocus = editor;
        break;
      case WM_PAINT:
        return OnEditorPaint(editor, wParam, lParam);
      case WM_CONTEXTMENU:
        ShowContextMenu(editor, lParam);
        return 0;
      case WM_SIZE:
      case WM_STYLECHANGED:
      case WM_THEMECHANGED: {
        const LRESULT result = ::DefSubclassProc(editor, message, wParam, lParam);
        // The formatting rect depends on the client size, so it is recomputed after the control
        // has processed the size or style change.
        UpdateFormattingRect();
        return result;
      }
      case WM_NCDESTROY:
        ::RemoveWindowSubclass(editor, &EditorProc, kSubclassId);
        break;
    }
    if (RefreshesCaret(message, wParam)) {
      // The control handles the message first, so the status bar reads the caret at its new place.
      const LRESULT result = ::DefSubclassProc(editor, message, wParam, lParam);
      RefreshStatus();
      return result;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return ::DefSubclassProc(editor, message, wParam, lParam);
}

}  // namespace

HWND CreateEditor(HWND main) {
  // ES_NOHIDESEL keeps the selection visible while focus is elsewhere.
  HWND editor = ::CreateWindowExW(0, L"Edit", L"",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | ES_MULTILINE |
                                      ES_AUTOVSCROLL | ES_NOHIDESEL | ES_WANTRETURN,
                                  0, 0, 0, 0, main, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_EDITOR)),
                                  ::GetModuleHandleW(nullptr), nullptr);
  // On failure nothing is subclassed and the caller receives null.
  if (editor == nullptr) return nullptr;
  ::SendMessageW(editor, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
  ::SetWindowSubclass(editor, &EditorProc, kSubclassId, 0);
  return editor;
}

void ApplyEditorFont() {
  WindowState& s = State();
  if (s.editor == nullptr) return;
  std::wstring face = Utf8ToWide(s.settings.fontFace);
  // LOGFONT face names hold LF_FACESIZE units including the terminator, so the name is cut to 31
  // characters.
  if (face.size() > LF_FACESIZE - 1) face.resize(LF_FACESIZE - 1);
  HFONT font = ::CreateFontW(EditorFontHeight(WindowDpi(s.main), s.settings.fontSize), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                             FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  // If the font cannot be created, the editor keeps its current font.
  if (font == nullptr) return;
  ::SendMessageW(s.editor, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The old font goes only after the editor holds the new one.
  s.editorFont.reset(font);
  UpdateFormattingRect();
  ::SendMessageW(s.editor, EM_SCROLLCARET, 0, 0);
}

void UpdateFormattingRect() {
  WindowState& s = State();
  if (s.editor == nullptr) return;
  RECT client{};
  ::GetClientRect(s.editor, &client);
  // FormattingRect uses the client size, the average character width and the DPI. EM_SETRECTNP
  // applies the rect without repainting, so the whole editor is invalidated afterwards.
  const dlg::Rect r = FormattingRect(client.right, client.bottom, AverageCharWidth(s.editor), WindowDpi(s.editor));
  RECT rect{r.left, r.top, r.right, r.bottom};
  ::SendMessageW(s.editor, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rect));
  ::InvalidateRect(s.editor, nullptr, TRUE);
  LayoutFindBar();  // its controls follow the text column
}

bool LoadEditorText(const WipedText& text) {
  WindowState& s = State();
  input::OwnCallScope own;
  // The loading flag makes OnEditorChange ignore the change notice that SetWindowTextW raises; the
  // counter is bumped here once instead.
  s.loading = true;
  const BOOL set = ::SetWindowTextW(s.editor, text.data() != nullptr ? text.data() : L"");
  s.loading = false;
  ++s.changeCounter;
  const int length = ::GetWindowTextLengthW(s.editor);
  s.editorEmpty = length == 0;
  // True only when the control reports exactly text.size() units, so a text the control did not
  // take in full reports false.
  return set != FALSE && static_cast<std::size_t>(length) == text.size();
}

WipedText ReadEditorText() {
  HWND editor = State().editor;
  input::OwnCallScope own;
  const int length = ::GetWindowTextLengthW(editor);
  WipedText text(static_cast<std::size_t>(std::max(length, 0)));
  // The buffer size includes the terminator; the text is then cut to the count actually read.
  const int read = ::GetWindowTextW(editor, text.data(), length + 1);
  text.Truncate(static_cast<std::size_t>(std::max(read, 0)));
  return text;
}

void GetEditorSelection(std::size_t& start, std::size_t& end) {
  DWORD s = 0;
  DWORD e = 0;
  ::SendMessageW(State().editor, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = s;
  end = e;
}

void SetEditorSelection(std::size_t start, std::size_t end) {
  input::OwnCallScope own;
  ::SendMessageW(State().editor, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

// Returns the selection end the caret stands at. With no selection, that is simply the caret. When
// the editor has focus and the caret's pixel position matches exactly one end, that side is
// remembered. Otherwise the remembered side holds for an unchanged selection, and a new selection
// falls back to its end. For example, after Shift+Left from 10 to 4 the caret sits at start 4, so
// 4 is returned.
std::size_t CaretEnd() {
  WindowState& s = State();
  std::size_t start = 0;
  std::size_t end = 0;
  GetEditorSelection(start, end);
  if (start == end) return end;
  const bool unchanged = start == s.caretSelStart && end == s.caretSelEnd;
  s.caretSelStart = start;
  s.caretSelEnd = end;
  if (::GetFocus() == s.editor) {
    POINT caret{};
    POINT atStart{};
    POINT atEnd{};
    ::GetCaretPos(&caret);
    const bool startMatches = PositionOf(s.editor, start, atStart) && Near(caret, atStart);
    const bool endMatches = PositionOf(s.editor, end, atEnd) && Near(caret, atEnd);
    if (startMatches != endMatches) {
      s.caretAtStart = startMatches;
      return startMatches ? start : end;
    }
  }
  if (!unchanged) s.caretAtStart = false;
  return s.caretAtStart ? start : end;
}

void ResetUndo() {
  WindowState& s = State();
  try {
    // If the text cannot be read for lack of memory, the history is cleared instead of being left
    // stale.
    s.undo.Reset(ReadEditorText());
  } catch (const std::bad_alloc&) {
    s.undo.Clear();
  }
}

void OnEditorChange() {
  WindowState& s = State();
  // Changes caused by LoadEditorText are skipped; that function does its own bookkeeping.
  if (s.loading) return;
  const bool wasEmpty = s.editorEmpty;
  {
    input::OwnCallScope own;
    s.editorEmpty = ::GetWindowTextLengthW(s.editor) == 0;
  }
  ++s.changeCounter;
  s.textModified = true;
  try {
    WipedText text = ReadEditorText();
    std::size_t start = 0;
    std::size_t end = 0;
    GetEditorSelection(start, end);
    // The new text and its selection become the latest undo entry; if memory runs out, the whole
    // history is cleared.
    s.undo.Change(std::move(text), start, end);
  } catch (const std::bad_alloc&) {
    s.undo.Clear();
  }
  RefreshTitle();
  RefreshStatus();
  // Crossing between empty and non-empty repaints the control, so the start page appears or
  // disappears, and updates accessibility.
  if (wasEmpty != s.editorEmpty) {
    RefreshAccessibility();
    ::InvalidateRect(s.editor, nullptr, TRUE);
  }
}

void UndoEditor() {
  WindowState& s = State();
  if (s.undo.Empty()) return;
  // The entry is removed only after its text has been loaded in full, so a failed load leaves the
  // history intact. The selection then comes from the entry that is now current.
  if (!LoadEditorText(s.undo.Last().text)) return;
  s.undo.TakeLast();
  SetEditorSelection(s.undo.Current().selectionStart, s.undo.Current().selectionEnd);
  ::SendMessageW(s.editor, EM_SCROLLCARET, 0, 0);
  s.textModified = true;
  RefreshTitle();
  RefreshStatus();
  RefreshAccessibility();
  ::InvalidateRect(s.editor, nullptr, TRUE);
}

void PasteIntoEditor() {
  WindowState& s = State();
  if (!::IsClipboardFormatAvailable(CF_UNICODETEXT)) return;
  bool open = false;
  // The clipboard may be held by another program, so opening is tried up to 10 times, 20 ms apart.
  for (int attempt = 0; attempt < 10 && !open; ++attempt) {
    if (attempt > 0) ::Sleep(20);
    open = ::OpenClipboard(s.main) != FALSE;
  }
  if (!open) return;
  WipedText pasted;
  try {
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* chars = static_cast<const TextChar*>(::GlobalLock(data))) {
        const std::size_t units = ::GlobalSize(data) / sizeof(TextChar);
        // BoundedLength keeps the copy within the clipboard block's size.
        pasted = WipedText(chars, BoundedLength(chars, units));
        ::GlobalUnlock(data);
      }
    }
  } catch (const std::bad_alloc&) {
    ::CloseClipboard();
    throw;
  }
  ::CloseClipboard();
  if (pasted.empty()) return;
  // Line ends are converted to CR LF, and the raw pasted copy is wiped before the insert.
  const WipedText converted = ToCrLfLineEnds(pasted.data(), pasted.size());
  pasted.Release();
  s.insertRejected = false;
  // No undo by the edit control: it would keep a copy of the replaced text that nothing wipes.
  ::SendMessageW(s.editor, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(converted.data()));
  ::SendMessageW(s.editor, EM_SCROLLCARET, 0, 0);
}

void SelectAllInEditor() {
  // An end of -1 extends the selection to the end of the text.
  SetEditorSelection(0, static_cast<std::size_t>(-1));
  ::SendMessageW(State().editor, EM_SCROLLCARET, 0, 0);
}

// Gives the start page as plain text, with a blank line between the heading and each paragraph.
std::wstring StartPageText() {
  const HintKeys keys = StartPageKeys(State().hasPassword);
  std::wstring text = i18n::Tr(keys.heading);
  for (std::size_t i = 0; i < keys.paragraphCount; ++i) {
    text += L"\n\n";
    text += i18n::Tr(keys.paragraphs[i]);
  }
  return text;
}

void NoticeRefused() { Notice("lista.jen_fyzicky"); }

}  // namespace mainwnd

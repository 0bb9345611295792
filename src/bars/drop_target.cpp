/*
 * Lets files be dragged onto the main window and hands them over later through its message loop.
 * One DropState is shared by the OLE DropTarget, the hint panel and the WM_DROPFILES fallback; it
 * holds the host windows, the paths of a finished drop and the counts the panel paints. During a
 * drag, DragEnter reads the paths, shows the panel over the editor and sets the shell's drop
 * description. DragOver and Drop check again that the window still accepts files, and Drop posts
 * kProcessDropMessage; the main window then calls TakePendingDrop. RegisterDropTarget needs the
 * host windows to exist already, and RevokeDropTarget comes before they go.
 */
#include "bars/drop_target.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

#include "base/unique_handle.h"
#include "i18n/i18n.h"
#include "ui/theme.h"
#include "ui/theme_core.h"

namespace bars {

namespace {

// Registered once per process by CreateDropHint and found by GetClassInfoExW on later calls.
constexpr wchar_t kHintClass[] = L"Quillcrest.DropHint";

// The shell's DROPDESCRIPTION, laid out here so the size is fixed whatever the headers say.
struct DropDescriptionBlock {
  int type;
  wchar_t message[MAX_PATH];
  wchar_t insert[MAX_PATH];
};
// 4 bytes of type plus two MAX_PATH (260) arrays of two-byte units: 4 + 1040 = 1044, the block
// size SetDescription allocates.
static_assert(sizeof(DropDescriptionBlock) == 1044);
// The invalid type with an empty message clears the description; the copy type goes with a catalog
// text.
constexpr int kDropImageInvalid = -1;
constexpr int kDropImageCopy = 1;

// The one drop record; host is copied in by RegisterDropTarget and reset by RevokeDropTarget.
struct DropState {
  DropHost host;
  IDropTarget* target = nullptr;
  bool registered = false;
  bool acceptFiles = false;  // the fallback
  // Paths of a finished drop, kept until the main window takes them with TakePendingDrop.
  std::vector<std::wstring> pending;
  // The counts of the last ShowDropHint call, read by PaintHint whenever the panel repaints.
  DropCounts shownCounts;
};

// A function-local static built on first use, so every caller reaches the same record.
DropState& State() {
  static DropState state;
  return state;
}

// True only with a host window that is enabled and, when an accepting callback is set, approved by
// it; after RevokeDropTarget main is null, so nothing is accepted.
bool Accepting() {
  const DropState& s = State();
  return s.host.main != nullptr && ::IsWindowEnabled(s.host.main) && (!s.host.accepting || s.host.accepting());
}

// Index 0xFFFFFFFF asks for the file count; each path is then read with a length query and a copy
// into a buffer one unit larger, which leaves room for the terminator.
std::vector<std::wstring> PathsOf(HDROP drop) {
  std::vector<std::wstring> paths;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    const UINT copied = ::DragQueryFileW(drop, i, path.data(), length + 1);
    // Drops the terminator, and keeps the shorter length should the copy return fewer units.
    path.resize(std::min(copied, length));
    paths.push_back(std::move(path));
  }
  return paths;
}

// A null key writes the invalid type with an empty message, which is how DragLeave resets the
// cursor text.
void SetDescription(IDataObject* data, const char* key) {
  // Registered on the first call only; zero means registration failed and no description is ever
  // set.
  static const CLIPFORMAT format = static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(L"DropDescription"));
  if (data == nullptr || format == 0) return;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DropDescriptionBlock));
  if (block == nullptr) return;
  if (auto* d = static_cast<DropDescriptionBlock*>(::GlobalLock(block))) {
    d->type = kDropImageInvalid;
    if (key != nullptr) {
      d->type = kDropImageCopy;
      const std::wstring text = i18n::Tr(key);
      // At most MAX_PATH - 1 units are copied, so a 300-unit text keeps 259 and the zero-filled
      // block still ends the string.
      const std::size_t n = std::min<std::size_t>(text.size(), MAX_PATH - 1);
      std::copy_n(text.data(), n, d->message);
    }
    ::GlobalUnlock(block);
  }
  FORMATETC fmt{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  // With release set to TRUE the data object owns the block once SetData succeeds; only on failure
  // is it freed here.
  if (FAILED(data->SetData(&fmt, &medium, TRUE))) ::GlobalFree(block);
}

// Replaces any pending list with these paths, then posts to the main window, which collects them
// with TakePendingDrop.
void PostDrop(std::vector<std::wstring> paths) {
  DropState& s = State();
  s.pending = std::move(paths);
  ::PostMessageW(s.host.main, kProcessDropMessage, 0, 0);
}

// The COM drop target. The result of DragEnter is carried to DragOver and Drop in accepted_ and
// paths_. data_ holds a reference to the data object so that DragLeave can clear its description.
class DropTarget final : public IDropTarget {
 public:
  // The drag-image helper is optional: when it cannot be created, helper_ stays null and every
  // helper call is skipped.
  DropTarget() {
    IDropTargetHelper* helper = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                                     reinterpret_cast<void**>(&helper)))) {
      helper_ = helper;
    }
  }

  // Answers only IUnknown and IDropTarget, adding a reference for the caller.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // When the last reference goes, the held data object and the helper are released before the
  // object deletes itself; the private destructor leaves Release as the only way to end it.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      ReleaseData();
      if (helper_ != nullptr) helper_->Release();
      delete this;
    }
    return left;
  }

  // Each drag starts from a clean state, releasing any data object kept from the previous one.
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    accepted_ = false;
    ReleaseData();
    paths_.clear();
    try {
      // Paths are read only while the window accepts files; data without CF_HDROP or without files
      // leaves the drag refused.
      if (data != nullptr && Accepting()) {
        FORMATETC fmt{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (SUCCEEDED(data->GetData(&fmt, &medium))) {
          if (auto drop = static_cast<HDROP>(::GlobalLock(medium.hGlobal))) {
            paths_ = PathsOf(drop);
            ::GlobalUnlock(medium.hGlobal);
          }
          ::ReleaseStgMedium(&medium);
        }
        accepted_ = !paths_.empty();
      }
      if (accepted_) {
        const DropCounts counts = CountDropKinds(paths_);
        ShowDropHint(counts);
        SetDescription(data, DropDescriptionKey(counts));
        // Kept so DragLeave can reset the description on the same data object.
        data_ = data;
        data_->AddRef();
      }
    } catch (const std::bad_alloc&) {
      accepted_ = false;
      paths_.clear();
      HideDropHint();
    }
    *effect = accepted_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    // The helper hears of every drag, refused or not, with the effect chosen above.
    if (helper_ != nullptr) {
      POINT p{point.x, point.y};
      helper_->DragEnter(State().host.main, data, &p, *effect);
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    *effect = accepted_ && Accepting() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (helper_ != nullptr) {
      POINT p{point.x, point.y};
      helper_->DragOver(&p, *effect);
    }
    return S_OK;
  }

  // Hides the panel and clears the cursor text before the reference to the data object is dropped.
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    HideDropHint();
    SetDescription(data_, nullptr);
    ReleaseData();
    if (helper_ != nullptr) helper_->DragLeave();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    HideDropHint();
    // The data object is no longer needed: its paths were copied in DragEnter.
    ReleaseData();
    // Needs both the DragEnter result and a fresh Accepting check.
    const bool take = accepted_ && Accepting();
    *effect = take ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (helper_ != nullptr) {
      POINT p{point.x, point.y};
      helper_->Drop(data, &p, *effect);
    }
    // PostDrop receives a copy of paths_; if that copy cannot be allocated, the effect reported
    // back becomes none.
    if (take) {
      try {
        // The work shows dialogs: it runs from the message loop once the drag is over.
        PostDrop(paths_);
      } catch (const std::bad_alloc&) {
        *effect = DROPEFFECT_NONE;
      }
    }
    // Reset so nothing of this drag carries into the next.
    accepted_ = false;
    return S_OK;
  }

 private:
  ~DropTarget() = default;
  void ReleaseData() {
    if (data_ != nullptr) data_->Release();
    data_ = nullptr;
  }

  // Starts at one: the creator's reference, released by RegisterDropTarget on failure or by
  // RevokeDropTarget.
  std::atomic<ULONG> references_{1};
  bool accepted_ = false;
  IDropTargetHelper* helper_ = nullptr;
  IDataObject* data_ = nullptr;
  std::vector<std::wstring> paths_;
};

// ---- The hint panel. ----

std::wstring Line(const char* key) { return i18n::Tr(key); }

// Always three lines: the two kind explanations and the counts filled into a, b and c. A fourth
// line is added only when others are counted, so counts of 2, 1 and 0 give three lines.
std::vector<std::wstring> HintLines(const DropCounts& c) {
  std::vector<std::wstring> lines = {
      Line("pretazeni.exe"), Line("pretazeni.txt"),
      i18n::Tr("pretazeni.pocty", {{"a", std::to_wstring(c.documents)},
                                   {"b", std::to_wstring(c.texts)},
                                   {"c", std::to_wstring(c.others)}})};
  if (c.others > 0) lines.push_back(Line("pretazeni.jine"));
  return lines;
}

// Fills the window background, draws a dashed rounded frame in the accent colour, then centres the
// heading and lines inside it.
void PaintHint(HWND hint) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hint, &ps);
  if (dc == nullptr) return;
  const int dpi = theme::WindowDpi(hint);
  RECT client{};
  ::GetClientRect(hint, &client);
  ::FillRect(dc, &client, theme::Brush(theme::kWindow));

  RECT frame = client;
  ::InflateRect(&frame, -theme::Scale(16, dpi), -theme::Scale(16, dpi));
  LOGBRUSH brush{BS_SOLID, theme::Color(theme::kAccent), 0};
  base::UniqueGdi pen(::ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, std::max(1, theme::Scale(2, dpi)),
                                     &brush, 0, nullptr));
  // If the dashed pen could not be made, the stock DC pen draws the frame instead; both old
  // objects are selected back right after drawing.
  HGDIOBJ oldPen = ::SelectObject(dc, pen ? pen.get() : ::GetStockObject(DC_PEN));
  // The null brush leaves the inside of the frame unfilled.
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  const int corner = theme::Scale(16, dpi);
  ::RoundRect(dc, frame.left, frame.top, frame.right, frame.bottom, corner, corner);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);

  RECT box = frame;
  ::InflateRect(&box, -theme::Scale(24, dpi), -theme::Scale(24, dpi));
  // The text width, never negative even when the panel is too small for both insets.
  const int width = std::max<int>(0, box.right - box.left);
  const std::wstring heading = Line("pretazeni.nadpis");
  const std::vector<std::wstring> lines = HintLines(State().shownCounts);
  const UINT flags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
  HFONT headingFont = theme::Font(theme::kHintHeadingFont, dpi);
  HFONT lineFont = theme::Font(theme::kHintFont, dpi);
  // Heights come from DT_CALCRECT at the box width, so the measure wraps words exactly as the
  // later draw does.
  auto measure = [&](const std::wstring& text, HFONT font) {
    RECT r{0, 0, width, 0};
    HGDIOBJ old = ::SelectObject(dc, font);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_CALCRECT);
    ::SelectObject(dc, old);
    return static_cast<int>(r.bottom - r.top);
  };
  const int gap = theme::Scale(6, dpi);
  int total = measure(heading, headingFont);
  for (const std::wstring& line : lines) total += gap + measure(line, lineFont);
  // Centres the block vertically: a 300-high box with 200 of text starts 50 below its top, and
  // text taller than the box starts at the top.
  int y = box.top + std::max(0, static_cast<int>(box.bottom - box.top) - total) / 2;
  ::SetBkMode(dc, TRANSPARENT);
  // Each call measures again, draws at y and moves y down by that height plus the gap.
  auto draw = [&](const std::wstring& text, HFONT font, int role) {
    const int height = measure(text, font);
    RECT r{box.left, y, box.left + width, y + height};
    HGDIOBJ old = ::SelectObject(dc, font);
    ::SetTextColor(dc, theme::Color(role));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    ::SelectObject(dc, old);
    y += height + gap;
  };
  draw(heading, headingFont, theme::kText);
  for (const std::wstring& line : lines) draw(line, lineFont, theme::kSecondaryText);
  ::EndPaint(hint, &ps);
}

// A bad allocation returns 0 instead of letting the exception leave the window procedure.
LRESULT CALLBACK HintProc(HWND hint, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    switch (message) {
      case WM_NCHITTEST: return HTTRANSPARENT;  // the drag keeps targeting the main window
      // Painting fills the whole client area, so no background is erased first.
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: PaintHint(hint); return 0;
    }
    return ::DefWindowProcW(hint, message, wParam, lParam);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace

// The panel is made 1 by 1 and without WS_VISIBLE; ShowDropHint sizes and shows it.
HWND CreateDropHint(HWND main) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{sizeof cls};
  // Registers only when the class is not yet known, so later calls reuse it; a failed registration
  // returns null.
  if (!::GetClassInfoExW(instance, kHintClass, &cls)) {
    cls = WNDCLASSEXW{sizeof cls};
    cls.lpfnWndProc = HintProc;
    cls.hInstance = instance;
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = kHintClass;
    if (::RegisterClassExW(&cls) == 0) return nullptr;
  }
  return ::CreateWindowExW(0, kHintClass, L"", WS_CHILD, 0, 0, 1, 1, main,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDropHintId)), instance, nullptr);
}

// The counts are stored first, so a repaint shows them even when a host window is missing and
// nothing is moved.
void ShowDropHint(const DropCounts& counts) {
  DropState& s = State();
  s.shownCounts = counts;
  if (s.host.hint == nullptr || s.host.editor == nullptr) return;
  // The text is for accessibility: heading and lines, one per line.
  std::wstring text = Line("pretazeni.nadpis");
  for (const std::wstring& line : HintLines(counts)) text += L"\n" + line;
  ::SetWindowTextW(s.host.hint, text.c_str());
  // The editor's screen rectangle is mapped into client coordinates of the main window, which is
  // what a child's position needs.
  RECT r{};
  ::GetWindowRect(s.host.editor, &r);
  ::MapWindowPoints(nullptr, s.host.main, reinterpret_cast<POINT*>(&r), 2);
  if (r.left > r.right) std::swap(r.left, r.right);  // mirrored (right-to-left) layout
  ::SetWindowPos(s.host.hint, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ::InvalidateRect(s.host.hint, nullptr, TRUE);
}

void HideDropHint() {
  const DropState& s = State();
  if (s.host.hint != nullptr) ::ShowWindow(s.host.hint, SW_HIDE);
}

// OLE registration adds its own reference, so the one from new stays in s.target until
// RevokeDropTarget. If new or RegisterDragDrop fails, that reference is released, which deletes
// the target. WM_DROPFILES then takes over.
void RegisterDropTarget(const DropHost& host) {
  DropState& s = State();
  s.host = host;
  try {
    s.target = new DropTarget();
  } catch (const std::bad_alloc&) {
    s.target = nullptr;
  }
  if (s.target != nullptr && SUCCEEDED(::RegisterDragDrop(host.main, s.target))) {
    s.registered = true;
    return;
  }
  if (s.target != nullptr) s.target->Release();
  s.target = nullptr;
  ::DragAcceptFiles(host.main, TRUE);
  s.acceptFiles = true;
}

// RevokeDragDrop drops the reference OLE holds and Release drops the one kept here; clearing host
// makes Accepting false from then on.
void RevokeDropTarget() {
  DropState& s = State();
  if (s.registered) ::RevokeDragDrop(s.host.main);
  s.registered = false;
  if (s.target != nullptr) s.target->Release();
  s.target = nullptr;
  s.host = DropHost{};
}

// A failed allocation loses the drop quietly; DragFinish runs either way.
void OnDropFiles(HDROP drop) {
  try {
    if (Accepting()) PostDrop(PathsOf(drop));
  } catch (const std::bad_alloc&) {
  }
  ::DragFinish(drop);
}

// Swaps in an empty list, so a second call without a new drop returns nothing.
std::vector<std::wstring> TakePendingDrop() { return std::exchange(State().pending, {}); }

IDropTarget* RegisteredDropTarget() { return State().registered ? State().target : nullptr; }

}  // namespace bars

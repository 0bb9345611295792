// Shared by the files of the owner-drawn dialog look (look.cpp and look_*.cpp): the record a
// themed dialog keeps, and the small drawing and window helpers its parts use. Only src/ui
// includes this; everything else goes through ui/look.h.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/look.h"

namespace dlg::detail {

inline constexpr wchar_t kLookProperty[] = L"Quillcrest.Look";
inline constexpr UINT_PTR kSubclassId = 0x51434C4B;  // "QCLK"

// A text that is zeroed whenever it is replaced or released (the passphrase may be drawn).
class WipedText {
 public:
  WipedText() = default;
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() { Clear(); }
  void Set(const wchar_t* text) {
    Clear();
    if (text != nullptr) text_.assign(text);
    present_ = text != nullptr;
  }
  void Clear() {
    if (!text_.empty()) ::SecureZeroMemory(text_.data(), text_.size() * sizeof(wchar_t));
    text_.clear();
    text_.shrink_to_fit();
    present_ = false;
  }
  bool Present() const { return present_; }
  const std::wstring& Get() const { return text_; }

 private:
  std::wstring text_;
  bool present_ = false;
};

struct Item {
  ItemKind kind = ItemKind::None;
  wchar_t symbol = 0;
  int role = theme::kText;
  std::unique_ptr<WipedText> text;  // drawn instead of the window text when present
};

// What a themed dialog keeps, as the window property kLookProperty.
struct Look {
  int layoutWidth = kDefaultLayoutWidth;
  LayoutCallback layout;
  bool keepTop = false;
  bool enabled = true;
  std::map<int, Item> items;
  std::map<HWND, int> itemFonts;
  std::map<HWND, std::pair<bool, bool>> editStyles;  // had WS_BORDER, had WS_EX_CLIENTEDGE
  std::set<HWND> ownerDrawnLists;
  std::vector<Rect> panels;
  std::vector<int> footerButtons;
  int phase = 0;
  bool timer = false;
  bool inRelayout = false;
};

// Selects a GDI object for the scope.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(object != nullptr ? ::SelectObject(dc, object) : nullptr) {}
  ~Selected() {
    if (old_ != nullptr) ::SelectObject(dc_, old_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

enum class ButtonType { Push, Check, Radio, Other };

// The record of a themed dialog (nullptr for any other window).
Look* Get(HWND dialog);

// ---- Windows and texts (look_common.cpp) ----
std::wstring WindowText(HWND hwnd);
// Zeroes a copy of a text that may be drawn (the passphrase) before it is released.
void Wipe(std::wstring& text);
std::wstring ClassOf(HWND hwnd);
LONG_PTR Style(HWND hwnd);
bool IsClass(HWND hwnd, const wchar_t* name);
bool IsSingleLineEdit(HWND hwnd);
ButtonType TypeOf(HWND button);
// A child's rectangle in its dialog's client coordinates.
RECT ChildRect(HWND dialog, HWND child);
// A length at 96 DPI scaled to the window's DPI.
int Px(HWND window, int value);
// The area a control stands on: panel, footer band or plain background.
int AreaRole(HWND dialog, const Look& look, HWND control);

// ---- Drawing helpers (look_common.cpp) ----
void FillSolid(HDC dc, const RECT& r, COLORREF color);
void RoundFill(HDC dc, const RECT& r, int corner, COLORREF fill, COLORREF outline);
void RoundOutline(HDC dc, const RECT& r, int corner, int width, COLORREF color);
UINT RtlFlags();
void DrawSymbol(HDC dc, wchar_t symbol, int fontRole, int dpi, RECT box, COLORREF color);

// ---- The parts of the look, one file each ----
// look.cpp: the progress bars' animation timer, on while animations are on and a bar exists.
void UpdateProgressTimer(HWND dialog, Look& look);
// look_background.cpp: the dialog's background, footer band, panels and edit frames.
void PaintBackground(HWND dialog, const Look& look, HDC dc);
// look_statics.cpp: an owner-drawn static by its item kind. False when it is not one of ours.
bool DrawStatic(HWND dialog, Look& look, const DRAWITEMSTRUCT& di);
// look_buttons.cpp: push buttons, check boxes and radio buttons (NM_CUSTOMDRAW).
LRESULT CustomDrawButton(HWND dialog, Look& look, NMCUSTOMDRAW& cd);
// look_lists.cpp: drop-down lists, their field and their items.
void DrawListItem(const DRAWITEMSTRUCT& di);
void AttachLists(HWND dialog, Look& look);
void SizeLists(HWND dialog, Look& look);
// look_refresh.cpp: the list of themed top-level dialogs that BroadcastRefresh reaches.
void RememberThemed(HWND dialog);
void ForgetThemed(HWND dialog);

}  // namespace dlg::detail

// An in-memory dialog template like the program's own (popup with caption, Segoe UI 9 pt,
// texts set by code, positions only indicative), for tests of the look.
#pragma once

#include <windows.h>

#include <vector>

namespace testtools {

class DialogTemplate {
 public:
  static constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kComboBox = 0x85;

  DialogTemplate() {
    Dword(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    Dword(0);
    count_ = words_.size();
    words_.insert(words_.end(), {0, 10, 10, 200, 100});  // items, x, y, cx, cy
    words_.insert(words_.end(), {0, 0, 0});               // no menu, default class, no title
    words_.push_back(9);
    Text(L"Segoe UI");
  }
  // A control of a predefined class (kButton, kEdit, kStatic, kComboBox), visible.
  DialogTemplate& Item(int id, WORD atom, DWORD style, const wchar_t* text = L"") {
    while (words_.size() % 2) words_.push_back(0);  // DWORD alignment
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    words_.insert(words_.end(), {10, 10, 50, 12, static_cast<WORD>(id), 0xFFFF, atom});
    Text(text);
    words_.push_back(0);
    ++words_[count_];
    return *this;
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Dword(DWORD v) {
    words_.push_back(LOWORD(v));
    words_.push_back(HIWORD(v));
  }
  void Text(const wchar_t* text) {
    for (; *text; ++text) words_.push_back(static_cast<WORD>(*text));
    words_.push_back(0);
  }
  std::vector<WORD> words_;
  size_t count_ = 0;
};

}  // namespace testtools

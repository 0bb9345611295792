// The items of a themed dialog: how each owner-drawn item is drawn and with which font, the
// texts it draws without putting them into a window text, showing and hiding controls, and
// live regions for screen readers.
#include "ui/look_internal.h"

#include <initguid.h>
#include <oleacc.h>

#include <memory>

namespace dlg {

using namespace detail;

namespace {

// The screen reader's live-region property (UI Automation LiveSetting).
const GUID kLiveSettingProperty = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};

}  // namespace

void SetItemStyle(HWND dialog, int id, ItemKind kind, wchar_t symbol, int role) {
  Look* look = Get(dialog);
  if (look == nullptr) return;
  Item& item = look->items[id];
  item.kind = kind;
  item.symbol = symbol;
  item.role = role;
  if (kind == ItemKind::Progress) UpdateProgressTimer(dialog, *look);
  if (HWND control = ::GetDlgItem(dialog, id)) ::InvalidateRect(control, nullptr, TRUE);
}

void SetItemText(HWND dialog, int id, const wchar_t* text, wchar_t symbol, int role) {
  Look* look = Get(dialog);
  if (look == nullptr) return;
  Item& item = look->items[id];
  if (!item.text) item.text = std::make_unique<WipedText>();
  item.text->Set(text != nullptr ? text : L"");
  item.symbol = symbol;
  item.role = role;
  Relayout(dialog);
}

void ClearItemText(HWND dialog, int id) {
  Look* look = Get(dialog);
  if (look == nullptr) return;
  auto found = look->items.find(id);
  if (found == look->items.end() || !found->second.text) return;
  found->second.text->Clear();
  if (HWND control = ::GetDlgItem(dialog, id)) ::InvalidateRect(control, nullptr, TRUE);
}

void SetItemFont(HWND dialog, int id, int fontRole) {
  Look* look = Get(dialog);
  HWND control = ::GetDlgItem(dialog, id);
  if (look == nullptr || control == nullptr) return;
  look->itemFonts[control] = fontRole;
  if (HFONT font = theme::Font(fontRole, theme::WindowDpi(dialog))) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

void ShowItem(HWND dialog, int id, bool show) {
  HWND control = ::GetDlgItem(dialog, id);
  if (control == nullptr) return;
  ::ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
  ::EnableWindow(control, show ? TRUE : FALSE);
}

bool IsItemVisible(HWND dialog, int id) {
  HWND control = ::GetDlgItem(dialog, id);
  return control != nullptr && (Style(control) & WS_VISIBLE) != 0;
}

void SetLiveRegion(HWND control, bool assertive) {
  if (control == nullptr) return;
  // Screen readers do not run on a secure desktop; the accessibility service is not asked there.
  wchar_t name[64] = {};
  HDESK desktop = ::GetThreadDesktop(::GetCurrentThreadId());
  if (desktop != nullptr && ::GetUserObjectInformationW(desktop, UOI_NAME, name, sizeof name - sizeof(wchar_t), nullptr) &&
      ::lstrcmpiW(name, L"Default") != 0) {
    return;
  }
  IAccPropServices* service = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&service))) ||
      service == nullptr) {
    return;
  }
  VARIANT value;
  ::VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = assertive ? 2 : 1;
  service->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSettingProperty, value);
  service->Release();
}

}  // namespace dlg

/*
 * Finds a readable name for the thread's keyboard layout under HKLM's Keyboard Layouts key and
 * keeps a dialog's layout line current. The dialog's window property holds the layout handle last
 * shown, so a poll can tell when the layout switched. The name is chosen in this order: the
 * resolved "Layout Display Name", then "Layout Text", then the bare identifier.
 */
#include "pwd/keyboard_layout.h"

#include <shlwapi.h>

#include <cwchar>

#include "i18n/i18n.h"

namespace pwd {
namespace {

constexpr wchar_t kLayoutsKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts";
constexpr wchar_t kLayoutProperty[] = L"Quillcrest.Layout";

std::wstring LayoutKeyPath(const std::wstring& id) { return std::wstring(kLayoutsKey) + L"\\" + id; }

bool LayoutKeyExists(const std::wstring& id) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, LayoutKeyPath(id).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  ::RegCloseKey(key);
  return true;
}

bool ReadString(HKEY key, const wchar_t* value, std::wstring& out) {
  wchar_t text[512] = {};
  // One unit is held back from the size. The zero-filled buffer then stays terminated even when
  // the stored value fills it.
  DWORD type = 0, size = sizeof text - sizeof(wchar_t);
  if (::RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  out = text;
  // An empty value counts as missing, so callers fall back to the next source.
  return !out.empty();
}

// A layout handle whose top four bits are set names a layout variant by its "Layout Id".
std::wstring IdFromHandle(HKL layout) {
  const auto bits = reinterpret_cast<std::uintptr_t>(layout);
  const unsigned high = static_cast<unsigned>((bits >> 16) & 0xFFFF);
  const unsigned language = static_cast<unsigned>(bits & 0xFFFF);
  wchar_t text[16] = {};
  // For an ordinary handle the high word is the identifier. Example: 0x04090409 gives high 0x0409,
  // formatted as "00000409".
  if ((high & 0xF000) != 0xF000) {
    std::swprintf(text, 16, L"%08X", high);
    return text;
  }
  HKEY layouts = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLayoutsKey, 0, KEY_READ, &layouts) != ERROR_SUCCESS) return {};
  std::wstring found;
  wchar_t name[64];
  for (DWORD i = 0;; ++i) {
    DWORD length = 64;
    if (::RegEnumKeyExW(layouts, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // For a variant, only 8-character subkeys are considered. Their last four hex digits must
    // equal the handle's language. Their "Layout Id" must equal the low 12 bits of the high word.
    if (length != 8 || std::wcstoul(name + 4, nullptr, 16) != language) continue;
    HKEY sub = nullptr;
    if (::RegOpenKeyExW(layouts, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    std::wstring layoutId;
    const bool match = ReadString(sub, L"Layout Id", layoutId) && std::wcstoul(layoutId.c_str(), nullptr, 16) ==
                                                                      (high & 0x0FFF);
    ::RegCloseKey(sub);
    if (match) {
      found = name;
      break;
    }
  }
  ::RegCloseKey(layouts);
  return found;
}

}  // namespace

std::wstring KeyboardLayoutName(HKL layout) {
  // GetKeyboardLayoutNameW reports the calling thread's active layout. `layout` is used only when
  // that identifier has no registry key.
  wchar_t idText[KL_NAMELENGTH] = {};
  ::GetKeyboardLayoutNameW(idText);
  std::wstring id = idText;
  if (!LayoutKeyExists(id)) {
    const std::wstring derived = IdFromHandle(layout);
    if (!derived.empty() && derived.size() <= 8 && LayoutKeyExists(derived)) id = derived;
  }
  HKEY key = nullptr;
  // A layout without a registry key is shown by its identifier.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, LayoutKeyPath(id).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return id;
  std::wstring name;
  std::wstring indirect;
  if (ReadString(key, L"Layout Display Name", indirect)) {
    wchar_t resolved[512] = {};
    // A display name given as an indirect resource string is resolved first. An empty result falls
    // through to "Layout Text".
    if (SUCCEEDED(::SHLoadIndirectString(indirect.c_str(), resolved, 512, nullptr)) && resolved[0] != L'\0')
      name = resolved;
  }
  if (name.empty()) ReadString(key, L"Layout Text", name);
  ::RegCloseKey(key);
  return name.empty() ? id : name;
}

bool UpdateLayoutIndicator(HWND dialog, int id) {
  HKL layout = ::GetKeyboardLayout(0);
  ::SetPropW(dialog, kLayoutProperty, reinterpret_cast<HANDLE>(layout));
  const std::wstring text = i18n::Tr("heslo.klavesnice", {{"rozlozeni", i18n::Isolate(KeyboardLayoutName(layout))}});
  wchar_t current[600] = {};
  ::GetDlgItemTextW(dialog, id, current, 600);
  // Unchanged text returns false, so the caller skips a relayout.
  if (text == current) return false;
  ::SetDlgItemTextW(dialog, id, text.c_str());
  return true;
}

bool LayoutChanged(HWND dialog) {
  return reinterpret_cast<HKL>(::GetPropW(dialog, kLayoutProperty)) != ::GetKeyboardLayout(0);
}

void ForgetLayout(HWND dialog) { ::RemovePropW(dialog, kLayoutProperty); }

}  // namespace pwd

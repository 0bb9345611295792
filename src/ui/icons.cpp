#include "ui/icons.h"

namespace dlg {

namespace {

using ScaleDownFunction = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);

// LoadIconWithScaleDown lives only in version 6 of the common controls, which the manifest
// asks for; the import library does not know it, so it is looked up once.
ScaleDownFunction ScaleDown() {
  static const ScaleDownFunction function = [] {
    HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
    if (controls == nullptr) return ScaleDownFunction{};
    return reinterpret_cast<ScaleDownFunction>(
        reinterpret_cast<void*>(::GetProcAddress(controls, "LoadIconWithScaleDown")));
  }();
  return function;
}

}  // namespace

HICON LoadIconAtSize(HINSTANCE module, const wchar_t* name, int size) {
  if (size <= 0) return nullptr;
  if (ScaleDownFunction scaleDown = ScaleDown()) {
    HICON icon = nullptr;
    if (SUCCEEDED(scaleDown(module, name, size, size, &icon)) && icon != nullptr) return icon;
  }
  return static_cast<HICON>(::LoadImageW(module, name, IMAGE_ICON, size, size, 0));
}

}  // namespace dlg

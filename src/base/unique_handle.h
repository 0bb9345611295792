// RAII owners for Win32 handles: one template, one traits struct per handle kind.
#pragma once

#include <windows.h>

#include <utility>

namespace base {

template <typename Traits>
class UniqueHandle {
 public:
  using Native = typename Traits::Native;
  UniqueHandle() = default;
  explicit UniqueHandle(Native h) : h_(h) {}
  UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, Traits::Invalid())) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    reset(std::exchange(o.h_, Traits::Invalid()));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  void reset(Native h = Traits::Invalid()) {
    if (h_ != Traits::Invalid()) Traits::Close(h_);
    h_ = h;
  }
  Native release() { return std::exchange(h_, Traits::Invalid()); }
  Native get() const { return h_; }
  explicit operator bool() const { return h_ != Traits::Invalid(); }

 private:
  Native h_ = Traits::Invalid();
};

// CreateFile and friends report failure as INVALID_HANDLE_VALUE.
struct FileTraits {
  using Native = HANDLE;
  static Native Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Native h) { ::CloseHandle(h); }
};
// Process, thread, token, event, mutex and mapping handles report failure as NULL.
struct KernelTraits {
  using Native = HANDLE;
  static Native Invalid() { return nullptr; }
  static void Close(Native h) { ::CloseHandle(h); }
};
struct ModuleTraits {
  using Native = HMODULE;
  static Native Invalid() { return nullptr; }
  static void Close(Native h) { ::FreeLibrary(h); }
};
// Memory handed out by the system with LocalAlloc (SDDL descriptors, SID strings, FormatMessage).
struct LocalTraits {
  using Native = HLOCAL;
  static Native Invalid() { return nullptr; }
  static void Close(Native h) { ::LocalFree(h); }
};
struct GlobalTraits {
  using Native = HGLOBAL;
  static Native Invalid() { return nullptr; }
  static void Close(Native h) { ::GlobalFree(h); }
};
struct GdiTraits {
  using Native = HGDIOBJ;
  static Native Invalid() { return nullptr; }
  static void Close(Native h) { ::DeleteObject(h); }
};

// Directory searches (FindFirstFileW) report failure as INVALID_HANDLE_VALUE.
struct FindTraits {
  using Native = HANDLE;
  static Native Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Native h) { ::FindClose(h); }
};

using UniqueFile = UniqueHandle<FileTraits>;
using UniqueFind = UniqueHandle<FindTraits>;
using UniqueKernel = UniqueHandle<KernelTraits>;
using UniqueModule = UniqueHandle<ModuleTraits>;
using UniqueLocal = UniqueHandle<LocalTraits>;
using UniqueGlobal = UniqueHandle<GlobalTraits>;
using UniqueGdi = UniqueHandle<GdiTraits>;

}  // namespace base

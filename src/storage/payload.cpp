#include "storage/payload.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "base/unique_handle.h"

namespace storage {
namespace {

constexpr const wchar_t* kDocumentType = L"PAYLOAD";
constexpr const wchar_t* kDocumentName = L"CONTENT";

// Whether `size` bytes at `at` lie in committed, readable memory of the module's own image.
// A damaged resource directory can point anywhere, and the system's resource functions
// read where it points without looking, so every pointer they derive from it is checked
// here before anything reads through it.
bool InsideImage(HMODULE module, const void* at, std::size_t size) {
  // Modules loaded as data carry flags in the low bits of the handle; images start on
  // 64 KiB boundaries.
  const auto base = reinterpret_cast<std::uintptr_t>(module) & ~std::uintptr_t{0xFFFF};
  auto from = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t end = from + size;
  if (end < from) return false;
  while (from < end) {
    MEMORY_BASIC_INFORMATION region;
    if (::VirtualQuery(reinterpret_cast<const void*>(from), &region, sizeof region) != sizeof region) return false;
    if (reinterpret_cast<std::uintptr_t>(region.AllocationBase) != base || region.State != MEM_COMMIT ||
        (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0) {
      return false;
    }
    from = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
  }
  return true;
}

bool Unreadable() {
  ::SetLastError(ERROR_INVALID_DATA);
  return false;
}

}  // namespace

bool ReadPayload(HMODULE module, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  HRSRC resource = ::FindResourceW(module, kDocumentName, kDocumentType);
  if (!resource) {
    switch (::GetLastError()) {
      case ERROR_RESOURCE_DATA_NOT_FOUND:
      case ERROR_RESOURCE_TYPE_NOT_FOUND:
      case ERROR_RESOURCE_NAME_NOT_FOUND:
      case ERROR_RESOURCE_LANG_NOT_FOUND:
        return true;  // no document in this executable
      default:
        return false;
    }
  }
  // The handle names the resource's data entry inside the image.
  if (!InsideImage(module, resource, sizeof(IMAGE_RESOURCE_DATA_ENTRY))) return Unreadable();
  const DWORD size = ::SizeofResource(module, resource);
  HGLOBAL loaded = ::LoadResource(module, resource);
  if (!loaded) return false;
  const void* data = ::LockResource(loaded);
  if (!data && size != 0) return false;
  if (size == 0) return true;
  if (!InsideImage(module, data, size)) return Unreadable();
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    bytes.clear();
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  std::memcpy(bytes.data(), data, size);
  return true;
}

SaveResult ReadPayloadFromFile(const std::wstring& path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  // As a data file the image is mapped for its resources only: no imports, no entry point.
  base::UniqueModule module(::LoadLibraryExW(
      path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE));
  if (!module) {
    const DWORD error = ::GetLastError();
    return SaveFailure(SaveStatus::Failed, error ? error : ERROR_BAD_EXE_FORMAT, 0);
  }
  if (!ReadPayload(module.get(), bytes)) {
    const DWORD error = ::GetLastError();
    bytes.clear();
    return SaveFailure(SaveStatus::Failed, error ? error : ERROR_INVALID_DATA, 0);
  }
  return SaveResult{};
}

}  // namespace storage

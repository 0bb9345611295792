#include "storage/payload.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/unique_handle.h"
#include "ids.h"
#include "storage/paths.h"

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

// Whether `id` is the file the running program was started from (GetModuleFileNameW keeps
// that path) or runs from now (after a save the system names the moved-aside backup).
bool IsRunningImageId(const FileId& id) {
  constexpr DWORD kSize = 32768;
  std::vector<wchar_t> buffer(kSize);
  FileId other;
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), kSize);
  if (length != 0 && length < kSize && FileIdOf(buffer.data(), other) && other == id) return true;
  DWORD size = kSize;
  return ::QueryFullProcessImageNameW(::GetCurrentProcess(), 0, buffer.data(), &size) && size < kSize &&
         FileIdOf(buffer.data(), other) && other == id;
}

bool Readable(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC resource = ::FindResourceW(module, name, type);
  if (!resource || !InsideImage(module, resource, sizeof(IMAGE_RESOURCE_DATA_ENTRY))) return false;
  const DWORD size = ::SizeofResource(module, resource);
  HGLOBAL loaded = ::LoadResource(module, resource);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  return data && size != 0 && InsideImage(module, data, size);
}

}  // namespace

bool FindPayload(HMODULE module, const std::uint8_t*& data, std::size_t& size) noexcept {
  data = nullptr;
  size = 0;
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
  const DWORD found = ::SizeofResource(module, resource);
  HGLOBAL loaded = ::LoadResource(module, resource);
  if (!loaded) return false;
  const void* at = ::LockResource(loaded);
  if (!at && found != 0) return false;
  if (found == 0) return true;
  if (!InsideImage(module, at, found)) return Unreadable();
  data = static_cast<const std::uint8_t*>(at);
  size = found;
  return true;
}

bool ReadPayload(HMODULE module, std::vector<std::uint8_t>& bytes) noexcept {
  bytes.clear();
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (!FindPayload(module, data, size)) return false;
  if (size == 0) return true;
  try {
    bytes.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    bytes.clear();
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

bool IsRunningImageFile(const std::wstring& path) noexcept {
  try {
    FileId id;
    return FileIdOf(path.c_str(), id) && IsRunningImageId(id);
  } catch (const std::bad_alloc&) {
    return true;  // not sure: the caller takes the way that is right for any file
  }
}

bool ResourceFile::MapAsData(const std::wstring& path, DWORD& error) noexcept {
  base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = ::GetLastError();
    return false;
  }
  base::UniqueKernel mapping(::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (mapping) view_.reset(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view_) {
    error = ::GetLastError();
    if (error == 0) error = ERROR_BAD_EXE_FORMAT;
    return false;
  }
  // The low bit marks a module mapped as a plain data file, which the resource functions
  // read through the section table, as LoadLibraryExW's own data-file mappings.
  module_ = reinterpret_cast<HMODULE>(reinterpret_cast<ULONG_PTR>(view_.get()) | 1);
  return true;
}

bool ResourceFile::Open(const std::wstring& path, DWORD& error, bool asImage) noexcept {
  error = 0;
  view_.reset();
  loaded_.reset();
  module_ = nullptr;
  if (IsRunningImageFile(path)) return MapAsData(path, error);
  // As a data file the image is mapped for its resources only: no imports, no entry point.
  const DWORD flags = asImage ? LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE : LOAD_LIBRARY_AS_DATAFILE;
  loaded_.reset(::LoadLibraryExW(path.c_str(), nullptr, flags));
  if (!loaded_) {
    error = ::GetLastError();
    if (error == 0) error = ERROR_BAD_EXE_FORMAT;
    return false;
  }
  // A data-file mapping has one of the two low bits set; a handle without them is a module
  // the process had loaded already, which need not be this file any more.
  if ((reinterpret_cast<ULONG_PTR>(loaded_.get()) & 3) == 0) {
    loaded_.reset();
    return MapAsData(path, error);
  }
  module_ = loaded_.get();
  return true;
}

SaveResult ReadPayloadFromFile(const std::wstring& path, std::vector<std::uint8_t>& bytes) noexcept {
  bytes.clear();
  ResourceFile file;
  DWORD error = 0;
  if (!file.Open(path, error)) return SaveFailure(SaveStatus::Failed, error, 0);
  if (!ReadPayload(file.module(), bytes)) {
    error = ::GetLastError();
    bytes.clear();
    return SaveFailure(SaveStatus::Failed, error ? error : ERROR_INVALID_DATA, 0);
  }
  return SaveResult{};
}

bool OwnResourcesFound(HMODULE module) noexcept {
  return Readable(module, MAKEINTRESOURCEW(IDR_WORDLIST), MAKEINTRESOURCEW(10) /* RT_RCDATA */) &&
         Readable(module, MAKEINTRESOURCEW(IDR_CATALOG_FIRST), MAKEINTRESOURCEW(10));
}

PayloadKind ReadStartPayload(HMODULE module, std::vector<std::uint8_t>& bytes) noexcept {
  const bool readOk = ReadPayload(module, bytes);
  // Only an apparently empty result needs the second look.
  const bool ownFound = !readOk || !bytes.empty() || OwnResourcesFound(module);
  return ClassifyOwnPayload(readOk, bytes, ownFound);
}

}  // namespace storage

// Saving never writes into the document file in place: the program copies its own
// executable to "<target>.new", puts the document into the copy, checks it and only then
// moves it over the target. Every failure names its step and the system's error code.
#include <windows.h>

#include <cstring>

#include "base/unique_handle.h"
#include "storage/payload.h"
#include "storage/retry.h"
#include "storage/save.h"

namespace storage {
namespace {

constexpr DWORD kDataFileFlags = LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE;
constexpr const wchar_t* kPayloadType = L"PAYLOAD";
constexpr const wchar_t* kPayloadName = L"CONTENT";

struct UpdateTraits {
  using Native = HANDLE;
  static Native Invalid() { return nullptr; }
  static void Close(Native h) { ::EndUpdateResourceW(h, TRUE); }  // discard unless committed
};
using UniqueResourceUpdate = base::UniqueHandle<UpdateTraits>;

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whether the executable at `path` holds a document resource; false too when it can't be loaded.
bool HasPayload(const std::wstring& path) {
  base::UniqueModule module(::LoadLibraryExW(path.c_str(), nullptr, kDataFileFlags));
  return module && ::FindResourceW(module.get(), kPayloadName, kPayloadType) != nullptr;
}

// A resource identifier is either a small number or a string.
struct ResourceId {
  bool isNumber = false;
  WORD number = 0;
  std::wstring text;
  explicit ResourceId(LPCWSTR id) {
    if (IS_INTRESOURCE(id)) {
      isNumber = true;
      number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(id));
    } else {
      text = id;
    }
  }
  LPCWSTR get() const { return isNumber ? MAKEINTRESOURCEW(number) : text.c_str(); }
  bool Is(LPCWSTR other) const { return !isNumber && !IS_INTRESOURCE(other) && text == other; }
};

struct ResourceCopy {
  ResourceId type, name;
  WORD language;
  std::vector<std::uint8_t> bytes;
};

struct Enumeration {
  HMODULE module;
  std::vector<ResourceCopy> resources;
  bool failed = false;
  ResourceId* type = nullptr;
  ResourceId* name = nullptr;
};

BOOL CALLBACK OnLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  auto& e = *reinterpret_cast<Enumeration*>(param);
  HRSRC info = ::FindResourceExW(module, type, name, language);
  HGLOBAL data = info ? ::LoadResource(module, info) : nullptr;
  const DWORD size = info ? ::SizeofResource(module, info) : 0;
  const void* bytes = data ? ::LockResource(data) : nullptr;
  if (!info || (!bytes && size != 0)) {
    e.failed = true;
    return FALSE;
  }
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  e.resources.push_back({*e.type, *e.name, language, std::vector<std::uint8_t>(first, first + size)});
  return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  auto& e = *reinterpret_cast<Enumeration*>(param);
  ResourceId id(name);
  if (e.type->Is(kPayloadType) && id.Is(kPayloadName)) return TRUE;  // the one to leave out
  e.name = &id;
  ::EnumResourceLanguagesW(module, type, name, OnLanguage, param);
  e.name = nullptr;
  return e.failed ? FALSE : TRUE;
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR param) {
  auto& e = *reinterpret_cast<Enumeration*>(param);
  ResourceId id(type);
  e.type = &id;
  ::EnumResourceNamesW(module, type, OnName, param);
  e.type = nullptr;
  return e.failed ? FALSE : TRUE;
}

}  // namespace

// Some systems (Wine) accept the deletion of a single resource but keep it in the file.
// Then the resource table is written anew with every resource except the document.
bool RewriteResourcesWithoutPayload(const std::wstring& path, std::uint32_t& error) {
  Enumeration found;
  {
    base::UniqueModule module(::LoadLibraryExW(path.c_str(), nullptr, kDataFileFlags));
    if (!module) {
      error = ::GetLastError();
      return false;
    }
    found.module = module.get();
    ::EnumResourceTypesW(module.get(), OnType, reinterpret_cast<LONG_PTR>(&found));
    if (found.failed) {
      error = ERROR_INVALID_DATA;
      return false;
    }
  }
  UniqueResourceUpdate update;
  DWORD beginError = 0;
  if (!RetryFileOperation([&] { update.reset(::BeginUpdateResourceW(path.c_str(), TRUE)); return bool(update); },
                          beginError)) {
    error = beginError;
    return false;
  }
  for (ResourceCopy& r : found.resources) {
    if (!::UpdateResourceW(update.get(), r.type.get(), r.name.get(), r.language,
                           r.bytes.empty() ? nullptr : r.bytes.data(), static_cast<DWORD>(r.bytes.size()))) {
      error = ::GetLastError();
      return false;
    }
  }
  if (!::EndUpdateResourceW(update.release(), FALSE)) {
    error = ::GetLastError();
    return false;
  }
  error = 0;
  return true;
}

namespace {

// Step 2: remove the signature and put the document into the copy (or take it out).
bool ReplacePayload(const std::wstring& newPath, const std::vector<std::uint8_t>& document, DWORD& error) {
  std::uint32_t stripError = 0;
  if (!StripSignature(newPath, stripError)) {
    error = stripError;
    return false;
  }
  UniqueResourceUpdate update;
  if (!RetryFileOperation([&] { update.reset(::BeginUpdateResourceW(newPath.c_str(), FALSE)); return bool(update); },
                          error)) {
    // A file that is no program can fail here without a reason; say what is wrong with it.
    if (error == 0) error = ERROR_BAD_FORMAT;
    return false;
  }
  void* bytes = document.empty() ? nullptr : const_cast<std::uint8_t*>(document.data());
  if (!::UpdateResourceW(update.get(), kPayloadType, kPayloadName, 0, bytes, static_cast<DWORD>(document.size()))) {
    error = ::GetLastError();
    return false;  // the update handle discards on destruction
  }
  if (!::EndUpdateResourceW(update.release(), FALSE)) {
    error = ::GetLastError();
    return false;
  }
  if (document.empty() && HasPayload(newPath)) {
    std::uint32_t rewriteError = 0;
    const bool rewritten = RewriteResourcesWithoutPayload(newPath, rewriteError);
    error = rewriteError;
    return rewritten;
  }
  return true;
}

// Step 3: make sure the copy is on the disk before it replaces anything.
bool Flush(const std::wstring& newPath, DWORD& error) {
  base::UniqueFile file;
  if (!RetryFileOperation(
          [&] {
            file.reset(::CreateFileW(newPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            return bool(file);
          },
          error)) {
    return false;
  }
  if (!::FlushFileBuffers(file.get())) {
    error = ::GetLastError();
    return false;
  }
  return true;
}

// Step 4: read the document back from the copy as the next start will.
bool Verify(const std::wstring& newPath, const std::vector<std::uint8_t>& document, DWORD& error) {
  base::UniqueModule module(::LoadLibraryExW(newPath.c_str(), nullptr, kDataFileFlags));
  if (!module) {
    error = ::GetLastError();
    return false;
  }
  std::vector<std::uint8_t> stored;
  if (!ReadPayload(module.get(), stored) || stored.size() != document.size() ||
      (!stored.empty() && std::memcmp(stored.data(), document.data(), stored.size()) != 0)) {
    error = ERROR_INVALID_DATA;
    return false;
  }
  return true;
}

void DeleteNewFile(const std::wstring& newPath) {
  ::SetFileAttributesW(newPath.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(newPath.c_str());
}

}  // namespace

bool MoveWithRetry(const std::wstring& from, const std::wstring& to, std::uint32_t flags, std::uint32_t& error) {
  DWORD e = 0;
  const bool moved = RetryFileOperation([&] { return ::MoveFileExW(from.c_str(), to.c_str(), flags) != FALSE; }, e);
  error = e;
  return moved;
}

void RemoveZoneIdentifier(const std::wstring& path) { ::DeleteFileW((path + L":Zone.Identifier").c_str()); }

void DeleteBackup(const std::wstring& documentPath) { ::DeleteFileW((documentPath + L".bak").c_str()); }

SaveResult WriteDocument(const std::wstring& source, const std::wstring& target,
                         const std::vector<std::uint8_t>& document, bool makeBackup) {
  const std::wstring newPath = target + L".new";
  const std::wstring bakPath = target + L".bak";

  const DWORD targetAttributes = ::GetFileAttributesW(target.c_str());
  const bool targetExisted = targetAttributes != INVALID_FILE_ATTRIBUTES;
  if (targetExisted && (targetAttributes & FILE_ATTRIBUTE_READONLY)) {
    return SaveFailure(SaveStatus::ReadOnly, ERROR_ACCESS_DENIED, 0);
  }

  // A failure is never reported with error 0, which would read "completed successfully".
  auto fail = [&](std::uint8_t step, DWORD error) {
    DeleteNewFile(newPath);
    return SaveFailure(SaveStatus::Failed, error != 0 ? error : ERROR_GEN_FAILURE, step);
  };

  // Step 1: a fresh, writable copy of the program. A stale read-only copy must not block it.
  ::SetFileAttributesW(newPath.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!::CopyFileW(source.c_str(), newPath.c_str(), FALSE)) return fail(1, ::GetLastError());
  if (!::SetFileAttributesW(newPath.c_str(), FILE_ATTRIBUTE_NORMAL)) return fail(1, ::GetLastError());
  RemoveZoneIdentifier(newPath);

  // Step 2. An empty document from a copy without one needs no change at all. (Whether the
  // copy holds a document only matters for an empty one, so only then is it loaded to look.)
  DWORD error = 0;
  if ((!document.empty() || HasPayload(newPath)) && !ReplacePayload(newPath, document, error)) return fail(2, error);
  if (!Flush(newPath, error)) return fail(3, error);
  if (!Verify(newPath, document, error)) return fail(4, error);

  // Step 5: the swap.
  constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  SaveResult result;
  std::uint32_t moveError = 0;
  if (makeBackup && targetExisted) {
    if (!MoveWithRetry(target, bakPath, kReplace, moveError)) return fail(5, moveError);
    result.bakLeft = true;
  }
  if (MoveWithRetry(newPath, target, kReplace, moveError)) return result;

  if (result.bakLeft) {
    std::uint32_t restoreError = 0;
    if (MoveWithRetry(bakPath, target, MOVEFILE_WRITE_THROUGH, restoreError)) result.bakLeft = false;
  }
  const bool busy = !makeBackup && IsTransientFileError(moveError);
  result.status = busy ? SaveStatus::InUse : SaveStatus::Failed;
  result.error = moveError;
  result.step = 5;
  if (Exists(target)) {
    DeleteNewFile(newPath);
  } else {
    result.newLeft = Exists(newPath);
  }
  return result;
}

}  // namespace storage

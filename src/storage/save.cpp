// Saving never writes into the document file in place: the program copies its own
// executable to "<target>.new", puts the document into the copy, checks it and only then
// moves it over the target. Every failure names its step and the system's error code, and
// nothing here throws: an allocation that fails anywhere ends as a result like any other.
#include <windows.h>

#include <cstring>
#include <new>
#include <optional>

#include "base/unique_handle.h"
#include "storage/payload.h"
#include "storage/retry.h"
#include "storage/save.h"

#ifdef QC_STORAGE_FAULTS
#include "storage/fault_seam.h"
#else
#define QC_STORAGE_FAULT(point, path) std::optional<std::uint32_t>()
#endif

namespace storage {
namespace {

constexpr const wchar_t* kPayloadType = L"PAYLOAD";
constexpr const wchar_t* kPayloadName = L"CONTENT";

struct UpdateTraits {
  using Native = HANDLE;
  static Native Invalid() { return nullptr; }
  static void Close(Native h) { ::EndUpdateResourceW(h, TRUE); }  // discard unless committed
};
using UniqueResourceUpdate = base::UniqueHandle<UpdateTraits>;

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A failure is never reported with error 0, which would read "completed successfully".
DWORD Nonzero(DWORD error, DWORD otherwise) { return error != 0 ? error : otherwise; }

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

// Every resource of an executable except the document, with its bytes.
struct Listing {
  std::vector<ResourceCopy> resources;
  bool hasPayload = false;
};

struct ListWalk {
  const std::wstring& path;
  Listing& listing;
  DWORD error = 0;          // set by the callback that stopped the walk
  std::size_t visits = 0;   // callbacks so far, to tell an empty level from a stopped one
  const ResourceId* type = nullptr;
  const ResourceId* name = nullptr;
};

// An enumeration function returned FALSE. That is only harmless when it found nothing at
// all to list at its level; any other stop (a callback that failed, or the system giving up
// half way) would leave resources out of the new executable.
bool EmptyLevel(const ListWalk& walk, std::size_t visitsBefore) {
  if (walk.error != 0 || walk.visits != visitsBefore) return false;
  const DWORD error = ::GetLastError();
  return error == 0 || (error >= ERROR_RESOURCE_DATA_NOT_FOUND && error <= ERROR_RESOURCE_LANG_NOT_FOUND);
}

BOOL Stop(ListWalk& walk, DWORD error) {
  if (walk.error == 0) walk.error = error;
  return FALSE;
}

// The callbacks run inside the system's enumeration: nothing may unwind through it.
BOOL CALLBACK OnLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  auto& walk = *reinterpret_cast<ListWalk*>(param);
  ++walk.visits;
  try {
    if (const auto fault = QC_STORAGE_FAULT(ListResource, walk.path)) {
      ::SetLastError(*fault);
      return FALSE;  // as the system stops a failing enumeration: no reason left behind
    }
    HRSRC info = ::FindResourceExW(module, type, name, language);
    HGLOBAL data = info ? ::LoadResource(module, info) : nullptr;
    const DWORD size = info ? ::SizeofResource(module, info) : 0;
    const void* bytes = data ? ::LockResource(data) : nullptr;
    if (!info || (!bytes && size != 0)) return Stop(walk, ERROR_INVALID_DATA);
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    walk.listing.resources.push_back({*walk.type, *walk.name, language, std::vector<std::uint8_t>(first, first + size)});
    return TRUE;
  } catch (const std::bad_alloc&) {
    return Stop(walk, ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    return Stop(walk, ERROR_INTERNAL_ERROR);
  }
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  auto& walk = *reinterpret_cast<ListWalk*>(param);
  ++walk.visits;
  try {
    ResourceId id(name);
    if (walk.type->Is(kPayloadType) && id.Is(kPayloadName)) {  // the one to leave out
      walk.listing.hasPayload = true;
      return TRUE;
    }
    walk.name = &id;
    const std::size_t before = walk.visits;
    ::SetLastError(0);
    const BOOL listed = ::EnumResourceLanguagesW(module, type, name, OnLanguage, param);
    walk.name = nullptr;
    if (!listed && !EmptyLevel(walk, before)) return Stop(walk, Nonzero(::GetLastError(), ERROR_INVALID_DATA));
    return TRUE;
  } catch (const std::bad_alloc&) {
    return Stop(walk, ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    return Stop(walk, ERROR_INTERNAL_ERROR);
  }
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR param) {
  auto& walk = *reinterpret_cast<ListWalk*>(param);
  ++walk.visits;
  try {
    ResourceId id(type);
    walk.type = &id;
    const std::size_t before = walk.visits;
    ::SetLastError(0);
    const BOOL listed = ::EnumResourceNamesW(module, type, OnName, param);
    walk.type = nullptr;
    if (!listed && !EmptyLevel(walk, before)) return Stop(walk, Nonzero(::GetLastError(), ERROR_INVALID_DATA));
    return TRUE;
  } catch (const std::bad_alloc&) {
    return Stop(walk, ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    return Stop(walk, ERROR_INTERNAL_ERROR);
  }
}

// Lists every resource of the executable at `path` except the document. False with the
// error when it cannot be loaded or when any enumeration stops before its end. The file is
// mapped as plain data: only the table and the listed resources are read, not the document.
bool ListResources(const std::wstring& path, Listing& listing, DWORD& error) {
  ResourceFile file;
  if (!file.Open(path, error, false)) return false;
  ListWalk walk{path, listing};
  ::SetLastError(0);
  if (!::EnumResourceTypesW(file.module(), OnType, reinterpret_cast<LONG_PTR>(&walk)) && !EmptyLevel(walk, 0)) {
    error = Nonzero(walk.error != 0 ? walk.error : ::GetLastError(), ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

bool Rewrite(const std::wstring& path, const Listing& listing, DWORD& error) {
  UniqueResourceUpdate update;
  if (!RetryFileOperation([&] { update.reset(::BeginUpdateResourceW(path.c_str(), TRUE)); return bool(update); },
                          error)) {
    error = Nonzero(error, ERROR_BAD_FORMAT);
    return false;
  }
  for (const ResourceCopy& r : listing.resources) {
    void* bytes = r.bytes.empty() ? nullptr : const_cast<std::uint8_t*>(r.bytes.data());
    if (!::UpdateResourceW(update.get(), r.type.get(), r.name.get(), r.language, bytes,
                           static_cast<DWORD>(r.bytes.size()))) {
      error = Nonzero(::GetLastError(), ERROR_INVALID_DATA);
      return false;
    }
  }
  if (!::EndUpdateResourceW(update.release(), FALSE)) {
    error = Nonzero(::GetLastError(), ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

// Whether the module still holds every resource of `listing`, byte for byte.
bool HoldsEvery(HMODULE module, const Listing& listing) {
  for (const ResourceCopy& r : listing.resources) {
    HRSRC info = ::FindResourceExW(module, r.type.get(), r.name.get(), r.language);
    HGLOBAL data = info ? ::LoadResource(module, info) : nullptr;
    const void* bytes = data ? ::LockResource(data) : nullptr;
    if (!info || ::SizeofResource(module, info) != r.bytes.size() ||
        (!r.bytes.empty() && (!bytes || std::memcmp(bytes, r.bytes.data(), r.bytes.size()) != 0))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Some systems (Wine) accept the deletion of a single resource but keep it in the file.
// Then the resource table is written anew with every resource except the document.
bool RewriteResourcesWithoutPayload(const std::wstring& path, std::uint32_t& error) noexcept {
  try {
    Listing listing;
    DWORD e = 0;
    const bool done = ListResources(path, listing, e) && Rewrite(path, listing, e);
    error = done ? 0 : e;
    return done;
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  } catch (...) {
    error = ERROR_INTERNAL_ERROR;
    return false;
  }
}

namespace {

// Step 2: remove the signature and put the document into the copy (or take it out).
// `before` lists the copy's other resources as they came from the source.
bool ReplacePayload(const std::wstring& newPath, const std::vector<std::uint8_t>& document, const Listing& before,
                    DWORD& error) {
  std::uint32_t stripError = 0;
  if (!StripSignature(newPath, stripError)) {
    error = stripError;
    return false;
  }
  UniqueResourceUpdate update;
  if (!RetryFileOperation([&] { update.reset(::BeginUpdateResourceW(newPath.c_str(), FALSE)); return bool(update); },
                          error)) {
    // A file that is no program can fail here without a reason; say what is wrong with it.
    error = Nonzero(error, ERROR_BAD_FORMAT);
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
  if (document.empty()) {
    Listing after;
    if (!ListResources(newPath, after, error)) return false;
    if (after.hasPayload) return Rewrite(newPath, before, error);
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
  if (const auto fault = QC_STORAGE_FAULT(Flush, newPath)) {
    error = *fault;
    return false;
  }
  if (!::FlushFileBuffers(file.get())) {
    error = ::GetLastError();
    return false;
  }
  return true;
}

// Step 4: read the document back from the copy as the next start will, and make sure the
// copy still holds every other resource the source had (the catalogs, the word list).
bool Verify(const std::wstring& newPath, const std::vector<std::uint8_t>& document, const Listing& before,
            DWORD& error) {
  QC_STORAGE_FAULT(Verify, newPath);
  ResourceFile file;
  if (!file.Open(newPath, error)) return false;
  const std::uint8_t* stored = nullptr;
  std::size_t size = 0;
  if (!FindPayload(file.module(), stored, size) || size != document.size() ||
      (size != 0 && std::memcmp(stored, document.data(), size) != 0) || !HoldsEvery(file.module(), before)) {
    error = ERROR_INVALID_DATA;
    return false;
  }
  return true;
}

void DeleteNewFile(const std::wstring& newPath) {
  ::SetFileAttributesW(newPath.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(newPath.c_str());
}

constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// What a save has done so far, for the clean-up of whichever way it ends.
struct SaveState {
  std::wstring newPath, bakPath;
  bool targetExisted = false;
  bool newMade = false;     // the new file may exist
  bool backupMade = false;  // the target was moved to the backup file
  std::uint8_t step = 1;
};

// Any failure before the swap: the target is untouched and the new file goes.
SaveResult Fail(SaveState& state, DWORD error) {
  if (state.newMade) DeleteNewFile(state.newPath);
  return SaveFailure(SaveStatus::Failed, Nonzero(error, ERROR_GEN_FAILURE), state.step);
}

// The new file could not take the target's place. A backup is moved back; when even that
// fails, the target path is empty and the new file, the newest content, stays for the user.
SaveResult SwapFailed(SaveState& state, const std::wstring& target, bool makeBackup, DWORD moveError) {
  SaveResult result;
  if (state.backupMade) {
    std::uint32_t restoreError = 0;
    bool restored = false;
    if (const auto fault = QC_STORAGE_FAULT(Restore, state.bakPath)) {
      restoreError = *fault;
    } else {
      restored = MoveWithRetry(state.bakPath, target, MOVEFILE_WRITE_THROUGH, restoreError);
    }
    if (restored) state.backupMade = false;
  }
  result.status = !makeBackup && IsTransientFileError(moveError) ? SaveStatus::InUse : SaveStatus::Failed;
  result.error = Nonzero(moveError, ERROR_GEN_FAILURE);
  result.step = 5;
  result.bakLeft = state.backupMade;
  // Only a target that was there before can be "now missing"; a new name (a copy, an
  // export) that never existed leaves nothing to tell the user about.
  if (state.targetExisted && !Exists(target)) {
    result.newLeft = Exists(state.newPath);
  } else {
    DeleteNewFile(state.newPath);
  }
  return result;
}

SaveResult Save(const std::wstring& source, const std::wstring& target, const std::vector<std::uint8_t>& document,
                bool makeBackup, SaveState& state) {
  const DWORD targetAttributes = ::GetFileAttributesW(target.c_str());
  state.targetExisted = targetAttributes != INVALID_FILE_ATTRIBUTES;
  if (state.targetExisted && (targetAttributes & FILE_ATTRIBUTE_READONLY)) {
    return SaveFailure(SaveStatus::ReadOnly, ERROR_ACCESS_DENIED, 0);
  }
  state.newPath = target + L".new";
  state.bakPath = target + L".bak";

  // A missing target beside a new file is what a swap that failed half way leaves: the person
  // was told that the new file holds the newest content and to rename it to the target. Step 1
  // would overwrite it and a failure before this swap would delete it, so that rename comes
  // first. The file passed the check of step 4 before its own swap was tried.
  if (makeBackup && !state.targetExisted && Exists(state.newPath)) {
    std::uint32_t putBackError = 0;
    if (!MoveWithRetry(state.newPath, target, MOVEFILE_WRITE_THROUGH, putBackError)) {
      SaveResult kept = SaveFailure(SaveStatus::Failed, Nonzero(putBackError, ERROR_GEN_FAILURE), 1);
      kept.newLeft = true;
      return kept;
    }
    state.targetExisted = true;
  }

  // Step 1: a fresh, writable copy of the program. A stale read-only copy must not block it.
  state.newMade = true;
  ::SetFileAttributesW(state.newPath.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!::CopyFileW(source.c_str(), state.newPath.c_str(), FALSE)) return Fail(state, ::GetLastError());
  if (!::SetFileAttributesW(state.newPath.c_str(), FILE_ATTRIBUTE_NORMAL)) return Fail(state, ::GetLastError());
  if (const auto fault = QC_STORAGE_FAULT(Copied, state.newPath)) return Fail(state, *fault);
  RemoveZoneIdentifier(state.newPath);

  // Step 2. What the copy holds besides the document is noted first: the check in step 4
  // makes sure all of it is still there. An empty document from a copy without one needs
  // no change at all.
  state.step = 2;
  DWORD error = 0;
  Listing before;
  if (!ListResources(state.newPath, before, error)) return Fail(state, error);
  if ((!document.empty() || before.hasPayload) && !ReplacePayload(state.newPath, document, before, error)) {
    return Fail(state, error);
  }
  state.step = 3;
  if (!Flush(state.newPath, error)) return Fail(state, error);
  state.step = 4;
  if (!Verify(state.newPath, document, before, error)) return Fail(state, error);

  // Step 5: the swap.
  state.step = 5;
  std::uint32_t moveError = 0;
  if (makeBackup && state.targetExisted) {
    if (!MoveWithRetry(target, state.bakPath, kReplace, moveError)) return Fail(state, moveError);
    state.backupMade = true;
  }
  bool moved = false;
  if (const auto fault = QC_STORAGE_FAULT(MoveNew, state.newPath)) {
    moveError = *fault;
  } else {
    moved = MoveWithRetry(state.newPath, target, kReplace, moveError);
  }
  if (!moved) return SwapFailed(state, target, makeBackup, moveError);
  SaveResult result;
  result.bakLeft = state.backupMade;
  return result;
}

}  // namespace

bool MoveWithRetry(const std::wstring& from, const std::wstring& to, std::uint32_t flags,
                   std::uint32_t& error) noexcept {
  DWORD e = 0;
  const bool moved = RetryFileOperation([&] { return ::MoveFileExW(from.c_str(), to.c_str(), flags) != FALSE; }, e);
  error = e;
  return moved;
}

void RemoveZoneIdentifier(const std::wstring& path) noexcept {
  try {
    ::DeleteFileW((path + L":Zone.Identifier").c_str());
  } catch (...) {
    // Without memory for the name the mark stays; it only makes the system ask before running.
  }
}

void DeleteBackup(const std::wstring& documentPath) noexcept {
  try {
    ::DeleteFileW((documentPath + L".bak").c_str());
  } catch (...) {
    // The clean-up process removes it later.
  }
}

SaveResult WriteDocument(const std::wstring& source, const std::wstring& target,
                         const std::vector<std::uint8_t>& document, bool makeBackup) noexcept {
  SaveState state;
  DWORD error = ERROR_INTERNAL_ERROR;
  try {
    return Save(source, target, document, makeBackup, state);
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
  }
  // Once the target may have moved, the swap's own clean-up decides what stays.
  return state.backupMade ? SwapFailed(state, target, makeBackup, error) : Fail(state, error);
}

}  // namespace storage

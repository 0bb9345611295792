// Removing the code signature from the copy: after the resource update the old signature
// would no longer match, and a broken signature is worse than none.
#include <windows.h>

#include "base/unique_handle.h"
#include "storage/pe_signature.h"
#include "storage/retry.h"
#include "storage/save.h"

namespace storage {
namespace {

// Absolute seek from the start of the file; every read and write below goes through it, so each
// access starts at a planned offset.
bool Seek(HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != FALSE;
}

// Writes `count` zero bytes at `offset`; count must not exceed the 8 bytes of kZeros. A short
// write also fails, and a zero system error becomes ERROR_WRITE_FAULT, so a false return always
// carries a code.
bool WriteZeros(HANDLE file, std::uint64_t offset, DWORD count, std::uint32_t& error) {
  static const BYTE kZeros[8] = {};
  DWORD written = 0;
  if (Seek(file, offset) && ::WriteFile(file, kZeros, count, &written, nullptr) && written == count) return true;
  error = ::GetLastError();
  if (error == 0) error = ERROR_WRITE_FAULT;
  return false;
}

bool Strip(const std::wstring& path, std::uint32_t& error) {
  base::UniqueFile file;
  DWORD openError = 0;
  // Opened with no sharing, so nothing else can read or write the file while it is changed.
  // RetryFileOperation repeats the open and reports its last error in openError.
  if (!RetryFileOperation(
          [&] {
            file.reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
            return bool(file);
          },
          openError)) {
    error = openError;
    return false;
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) {
    error = ::GetLastError();
    return false;
  }

  // PlanSignatureRemoval reads only through this callback, which seeks and demands the full count,
  // so a short read counts as a failed read.
  const SignaturePlan plan = PlanSignatureRemoval(
      static_cast<std::uint64_t>(size.QuadPart), [&](std::uint64_t offset, void* out, std::size_t count) {
        DWORD read = 0;
        return Seek(file.get(), offset) && ::ReadFile(file.get(), out, static_cast<DWORD>(count), &read, nullptr) &&
               read == count;
      });
  // A file without a certificate table is left untouched and counts as success.
  if (!plan.hasCertificateTable) return true;

  // Zeroes the 8-byte certificate directory entry and the 4-byte header checksum. With
  // plan.truncate the file is then cut at truncateAt, dropping the certificate bytes.
  if (!WriteZeros(file.get(), plan.directoryEntryOffset, 8, error)) return false;
  if (!WriteZeros(file.get(), plan.checksumOffset, 4, error)) return false;
  if (plan.truncate && !(Seek(file.get(), plan.truncateAt) && ::SetEndOfFile(file.get()))) {
    error = ::GetLastError();
    return false;
  }
  return true;
}

}  // namespace

bool StripSignature(const std::wstring& path, std::uint32_t& error) noexcept {
  error = 0;
  try {
    return Strip(path, error);
  } catch (...) {
    error = ERROR_NOT_ENOUGH_MEMORY;  // the only thing that can throw here is an allocation
    return false;
  }
}

}  // namespace storage

/*
 * Reads a text file whole and passes its bytes to DecodeTextFile, with DecodeAnsi as the code-page
 * decoder. It also writes a byte span out as a new file and tells whether two paths name one file.
 * Each failure is a SaveResult with step 0, and the read clears its output on every failure path.
 */
#include "storage/text_file.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <vector>

#include "base/unique_handle.h"
#include "storage/paths.h"
#include "storage/text_decode.h"

namespace storage {

namespace {

// Converts in two hops, ANSI code page to wide characters and then to UTF-8, each call first
// asking for the length and then converting. The 0x7FFFFFFF check keeps the size within the int
// these functions take, and a zero length from either query counts as failure.
bool DecodeAnsi(const std::uint8_t* bytes, std::size_t size, CryptoPP::SecByteBlock& utf8) {
  if (size > 0x7FFFFFFF) return false;
  const char* chars = reinterpret_cast<const char*>(bytes);
  const int units = ::MultiByteToWideChar(CP_ACP, 0, chars, static_cast<int>(size), nullptr, 0);
  if (units <= 0) return false;
  CryptoPP::SecBlock<wchar_t> wide(static_cast<std::size_t>(units));
  if (::MultiByteToWideChar(CP_ACP, 0, chars, static_cast<int>(size), wide.data(), units) != units) return false;
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  utf8.New(static_cast<std::size_t>(length));
  return ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, reinterpret_cast<char*>(utf8.data()), length,
                               nullptr, nullptr) == length;
}

// These file functions have no save step, so step is always 0.
SaveResult Failure(SaveStatus status, DWORD error) { return SaveFailure(status, error, 0); }

}  // namespace

SaveResult ReadTextFile(const std::wstring& path, CryptoPP::SecByteBlock& utf8) noexcept {
  try {
    utf8.New(0);
    // Shares reading only, so no writer can hold the file open while it is read.
    base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Failure(SaveStatus::Failed, ::GetLastError());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return Failure(SaveStatus::Failed, ::GetLastError());
    // Over 1 GiB is refused before anything is allocated; the limit also lets the size fit the
    // DWORD read below.
    if (static_cast<std::uint64_t>(size.QuadPart) > kMaxTextFileRead) {
      return Failure(SaveStatus::TooLarge, ERROR_FILE_TOO_LARGE);
    }
    const DWORD wanted = static_cast<DWORD>(size.QuadPart);
    CryptoPP::SecByteBlock bytes(wanted);
    DWORD read = 0;
    if (!::ReadFile(file.get(), bytes.data(), wanted, &read, nullptr)) {
      return Failure(SaveStatus::Failed, ::GetLastError());
    }
    // A short read fails as a whole rather than giving part of the text.
    if (read < wanted) return Failure(SaveStatus::Failed, ERROR_READ_FAULT);
    // A decode error (13 or 1113) is passed through as the result's error with status Failed.
    const std::uint32_t error = DecodeTextFile(bytes.data(), bytes.size(), DecodeAnsi, utf8);
    if (error != 0) {
      utf8.New(0);
      return Failure(SaveStatus::Failed, error);
    }
    return SaveResult{};
  } catch (const std::bad_alloc&) {
    utf8.New(0);
    return Failure(SaveStatus::Failed, ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    utf8.New(0);
    return Failure(SaveStatus::Failed, ERROR_NOT_ENOUGH_MEMORY);
  }
}

SaveResult WriteTextFile(const std::wstring& path, std::span<const std::uint8_t> bytes) noexcept {
  // Sizes of 2 GiB and more are refused before CreateFileW, so an existing file is not replaced.
  if (bytes.size() >= kMaxTextFileWrite) return Failure(SaveStatus::TooLarge, ERROR_FILE_TOO_LARGE);
  base::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return Failure(SaveStatus::Failed, ::GetLastError());
  DWORD error = 0;
  std::size_t done = 0;
  while (done < bytes.size() && error == 0) {
    // WriteFile takes a DWORD count, so the data goes out in chunks of at most 1 GiB. A write that
    // reports zero bytes ends the loop with ERROR_WRITE_FAULT instead of repeating forever.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 0x40000000));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr)) {
      error = ::GetLastError();
    } else if (written == 0) {
      error = ERROR_WRITE_FAULT;
    }
    done += written;
  }
  // The flush comes before success is reported, so a failure to reach the disk also removes the
  // file.
  if (error == 0 && !::FlushFileBuffers(file.get())) error = ::GetLastError();
  if (error == 0) return SaveResult{};
  // Half a file is worse than none: the person would take it for the whole text.
  file.reset();
  ::DeleteFileW(path.c_str());
  return Failure(SaveStatus::Failed, error == 0 ? ERROR_WRITE_FAULT : error);
}

bool SameFile(const std::wstring& a, const std::wstring& b) noexcept {
  FileId idA, idB;
  // When ids for both paths are obtained, they decide. Otherwise the full paths are compared
  // ordinally, ignoring case, and any exception counts as different.
  if (FileIdOf(a.c_str(), idA) && FileIdOf(b.c_str(), idB)) return idA == idB;
  try {
    const std::wstring fullA = FullPath(a);
    const std::wstring fullB = FullPath(b);
    return ::CompareStringOrdinal(fullA.c_str(), static_cast<int>(fullA.size()), fullB.c_str(),
                                  static_cast<int>(fullB.size()), TRUE) == CSTR_EQUAL;
  } catch (...) {
    return false;
  }
}

}  // namespace storage

/*
 * Holds the reader's system layer: bounded whole-file reads, secret-file reads, unbuffered
 * standard output, write-then-rename file replacement, file identity checks, password prompts and
 * opening the hardware key's port. Each function has a Windows and a POSIX body chosen at compile
 * time behind the same signature. Secret bytes travel in CryptoPP SecBlocks, and stdio buffering
 * is turned off wherever they pass through. On failure, functions return false or null and put a
 * readable reason in `why`.
 */
#include "reader/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "crypto/key.h"
#include "pico/transport.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "crypto/nfc.h"
#include "reader/posix_serial.h"
#endif

namespace reader {
namespace {

// Must run directly after the failing call, before anything else can overwrite errno or the
// last-error value.
std::string LastError() {
#ifdef _WIN32
  return "system error " + std::to_string(::GetLastError());
#else
  return std::strerror(errno);
#endif
}

// Strips one trailing "\n" or "\r\n" and nothing else. For example, "pw\n\n" becomes "pw\n", and
// "pw\r" is left as it is. Shrinking copies into a fresh SecByteBlock and swaps it in.
void DropLineEnd(CryptoPP::SecByteBlock& bytes) {
  std::size_t size = bytes.size();
  if (size && bytes[size - 1] == '\n') {
    --size;
    if (size && bytes[size - 1] == '\r') --size;
  }
  if (size != bytes.size()) {
    CryptoPP::SecByteBlock shorter(bytes.data(), size);
    bytes.swap(shorter);
  }
}

#ifdef _WIN32
// The first call measures and the second converts. A failed measure (n ≤ 0) yields an empty
// string.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(n > 0 ? n : 0, L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}
#endif

}  // namespace

// Pairs with the realloc in ReadWholeFile, so the buffer must be released with free.
void FileBytes::Free::operator()(std::uint8_t* p) const { std::free(p); }

bool ReadWholeFile(const std::string& path, std::uint64_t maxSize, FileBytes& bytes, std::string& why,
                   bool& tooLarge) {
  tooLarge = false;
  bytes = FileBytes();
#ifdef _WIN32
  std::FILE* file = ::_wfopen(Wide(path).c_str(), L"rb");
#else
  std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
  if (!file) {
    why = LastError();
    return false;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
  // A plain file says its size up front, so one that is too large is refused before any
  // memory is asked for; anything else (a pipe) is read until it passes the limit.
  std::uint64_t expected = 0;
#ifdef _WIN32
  struct _stat64 info {};
  const bool sized = ::_fstat64(::_fileno(file), &info) == 0 && (info.st_mode & _S_IFREG) != 0;
#else
  struct stat info {};
  const bool sized = ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode);
#endif
  if (sized) expected = static_cast<std::uint64_t>(info.st_size);
  const auto tooBig = [&](std::uint64_t size) {
    tooLarge = true;
    why = "too large to be a copy of the program or a document (" + std::to_string(size) + " bytes, at most " +
          std::to_string(maxSize) + ")";
    return false;
  };
  if (sized && expected > maxSize) return tooBig(expected);
  // Clamped so that maxSize + 1 below cannot wrap around.
  if (maxSize >= SIZE_MAX) maxSize = SIZE_MAX - 1;

  // A known size gets one spare byte, so the read that meets end of file needs no growth. For
  // example, a 1000-byte file gets capacity 1001, fread returns 1000, then 0, and the loop ends. A
  // file that grew after fstat fills the buffer and falls into doubling.
  std::size_t capacity = sized ? static_cast<std::size_t>(expected) + 1 : std::size_t{1} << 16;
  std::size_t used = 0;
  std::uint8_t* data = nullptr;
  std::unique_ptr<std::uint8_t[], FileBytes::Free> owned;
  for (;;) {
    if (!owned || used == capacity) {
      if (owned) {
        if (used > maxSize) return tooBig(used);
        // Doubling is capped at maxSize + 1 so that one byte over the limit shows up. For example,
        // with maxSize 100 the capacity stops at 101, and filling it gives used = 101 > 100, which
        // is refused.
        capacity = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{capacity} * 2, maxSize + 1));
      }
      auto* grown = static_cast<std::uint8_t*>(std::realloc(owned.get(), capacity));
      if (!grown) {
        why = "not enough memory to read it (" + std::to_string(capacity) + " bytes)";
        return false;
      }
      // realloc has already freed or moved the old block, so the old pointer is released without
      // being freed before the new one is adopted.
      owned.release();
      owned.reset(grown);
      data = grown;
    }
    const std::size_t got = std::fread(data + used, 1, capacity - used, file);
    used += got;
    // fread returns 0 both at end of file and on error; ferror below tells the two apart.
    if (got == 0) break;
  }
  if (std::ferror(file)) {
    why = "read error";
    return false;
  }
  // Still needed because the first 64 KiB buffer of an unsized stream can hold more than a small
  // maxSize.
  if (used > maxSize) return tooBig(used);
  bytes.data_ = std::move(owned);
  bytes.size_ = used;
  return true;
}

bool ReadSecretFile(const std::string& path, CryptoPP::SecByteBlock& bytes, std::string& why) {
  std::FILE* file = nullptr;
#ifdef _WIN32
  file = ::_wfopen(Wide(path).c_str(), L"rb");
#else
  file = std::fopen(path.c_str(), "rb");
#endif
  if (!file) {
    why = LastError();
    return false;
  }
  // This must come before the first read to take effect.
  std::setvbuf(file, nullptr, _IONBF, 0);  // no copy of the secret in a stdio buffer
  CryptoPP::SecByteBlock content(0);
  CryptoPP::SecByteBlock chunk(4096);
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got == 0) break;
    // The content grows by copying into a new SecByteBlock each time, so the old block is dropped
    // through SecByteBlock.
    CryptoPP::SecByteBlock longer(content.size() + got);
    if (content.size()) std::memcpy(longer.data(), content.data(), content.size());
    std::memcpy(longer.data() + content.size(), chunk.data(), got);
    content.swap(longer);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    why = "read error";
    return false;
  }
  // A file saved with a final newline gives the same secret as one without it.
  DropLineEnd(content);
  bytes.swap(content);
  return true;
}

// On Windows, binary mode stops "\n" from being written as "\r\n". A zero return from fwrite is
// treated as failure.
bool WriteStandardOutput(const std::uint8_t* data, std::size_t size) {
#ifdef _WIN32
  ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // no copy of the text in a stdio buffer
  std::size_t done = 0;
  while (done < size) {
    const std::size_t n = std::fwrite(data + done, 1, size - done, stdout);
    if (n == 0) return false;
    done += n;
  }
  return std::fflush(stdout) == 0;
}

bool StandardOutputIsTerminal() {
#ifdef _WIN32
  return ::_isatty(::_fileno(stdout)) != 0;
#else
  return ::isatty(STDOUT_FILENO) != 0;
#endif
}

#ifdef _WIN32

// The temporary file is named after the target plus the process id and an attempt number.
// CREATE_NEW refuses existing names, so up to 100 names are tried, and any other error stops at
// once. Data is flushed before the rename, and the temporary file is deleted on any failure.
bool WriteFileReplacing(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& why) {
  const std::wstring target = Wide(path);
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = target + L".tmp" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
    file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    why = LastError();
    return false;
  }
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < size) {
    // WriteFile takes a DWORD count, so at most 1 GiB goes out per call.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD written = 0;
    ok = ::WriteFile(file, data + done, chunk, &written, nullptr) && written == chunk;
    done += written;
  }
  ok = ok && ::FlushFileBuffers(file);
  if (!ok) why = LastError();
  ::CloseHandle(file);
  if (ok && !::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    why = LastError();
    ok = false;
  }
  if (!ok) ::DeleteFileW(temp.c_str());
  return ok;
}

// Returns false when either path cannot be opened, so unreadable paths count as different.
bool SameFile(const std::string& a, const std::string& b) {
  // The volume's serial number and the file's index name one file whatever path reaches it.
  auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 reads metadata only. FILE_FLAG_BACKUP_SEMANTICS allows directories, and the full
    // sharing flags let files held open elsewhere still be inspected.
    HANDLE h = ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = ::GetFileInformationByHandle(h, &info) != FALSE;
    ::CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  if (!identity(a, x) || !identity(b, y)) return false;
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// Empty input succeeds with empty output. MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead
// of turning into replacement characters.
bool PasswordFromUtf8(const CryptoPP::SecByteBlock& raw, CryptoPP::SecByteBlock& utf8) {
  if (raw.empty()) {
    utf8.CleanNew(0);
    return true;
  }
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(raw.data()),
                                      static_cast<int>(raw.size()), nullptr, 0);
  if (n <= 0) return false;
  CryptoPP::SecBlock<wchar_t> wide(static_cast<std::size_t>(n));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(raw.data()),
                        static_cast<int>(raw.size()), wide.data(), n);
  return cryptolayer::PasswordBytes(wide, utf8);
}

// CONIN$ is opened directly, so the prompt works even when stdin is redirected, and the prompt
// goes to stderr, leaving stdout for output. Echo stays off until CR, LF or an empty read, and
// anything after the line end in the same read is dropped.
bool AskPassword(const char* prompt, CryptoPP::SecByteBlock& utf8, std::string& why) {
  HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (in == INVALID_HANDLE_VALUE || !::GetConsoleMode(in, &mode)) {
    if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
    why = "no console to ask for the password on (use --password-file)";
    return false;
  }
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  ::SetConsoleMode(in, (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
  CryptoPP::SecBlock<wchar_t> buffer(1024);
  CryptoPP::SecBlock<wchar_t> typed(0);
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!::ReadConsoleW(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      ok = false;
      break;
    }
    std::size_t keep = got;
    bool ended = false;
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] == L'\r' || buffer[i] == L'\n') {
        keep = i;
        ended = true;
        break;
      }
    }
    CryptoPP::SecBlock<wchar_t> longer(typed.size() + keep);
    if (typed.size()) std::memcpy(longer.data(), typed.data(), typed.size() * sizeof(wchar_t));
    if (keep) std::memcpy(longer.data() + typed.size(), buffer.data(), keep * sizeof(wchar_t));
    typed.swap(longer);
    if (ended || got == 0) break;
  }
  ::SetConsoleMode(in, mode);
  ::CloseHandle(in);
  std::fputs("\n", stderr);
  if (!ok || !cryptolayer::PasswordBytes(typed, utf8)) {
    why = "the password could not be read";
    return false;
  }
  return true;
}

std::unique_ptr<pico::Transport> OpenDevice(const std::string& path, std::string& why) {
  std::unique_ptr<pico::Transport> transport = pico::OpenSerial(Wide(path));
  if (!transport) why = "cannot open " + path + " as the hardware key's port (COM1 to COM999)";
  return transport;
}

#else

// mkstemp fills in the XXXXXX and creates the file exclusively with mode 0600. The replacement
// therefore has that mode, and it sits in the target's directory for the rename.
bool WriteFileReplacing(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& why) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) {
    why = LastError();
    return false;
  }
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    // A zero-byte write counts as failure, so the loop cannot spin forever.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  if (!ok) why = LastError();
  // close is checked too, since some filesystems report write errors only then.
  if (::close(fd) != 0 && ok) {
    why = LastError();
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    why = LastError();
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// stat follows symbolic links, so a link and its target compare equal.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat x {}, y {};
  if (::stat(a.c_str(), &x) != 0 || ::stat(b.c_str(), &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// When NfcOfUtf8 fails, the raw bytes are used unchanged, so this always returns true.
bool PasswordFromUtf8(const CryptoPP::SecByteBlock& raw, CryptoPP::SecByteBlock& utf8) {
  if (!cryptolayer::NfcOfUtf8(raw.data(), raw.size(), utf8)) utf8.Assign(raw.data(), raw.size());
  return true;
}

namespace {

// The terminal's settings while echo is off, so that Ctrl+C at the prompt gives the
// terminal back as it was.
int echoTty = -1;
termios echoSaved{};

// Restores the terminal, resets the signal to its default and raises it again, so the process
// still ends by that signal.
void RestoreEchoAndDie(int signal) {
  if (echoTty >= 0) ::tcsetattr(echoTty, TCSAFLUSH, &echoSaved);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

// Reads from /dev/tty, so redirected stdin and stdout do not matter. ECHONL still echoes Enter's
// newline. If the descriptor is not a terminal, it is read without changing settings.
bool AskPassword(const char* prompt, CryptoPP::SecByteBlock& utf8, std::string& why) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    why = "no terminal to ask for the password on (use --password-file)";
    return false;
  }
  termios saved{};
  const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
  if (isTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    echoSaved = saved;
    echoTty = tty;
    // The handlers go in before echo is turned off, so a signal in between still finds the saved
    // settings.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, RestoreEchoAndDie);
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  (void)!::write(tty, prompt, std::strlen(prompt));
  CryptoPP::SecByteBlock typed(0);
  CryptoPP::SecByteBlock one(1);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(tty, one.data(), 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of input with nothing typed fails; after some characters, those characters are
      // accepted.
      ok = typed.size() > 0;
      break;
    }
    if (one[0] == '\n' || one[0] == '\r') break;
    CryptoPP::SecByteBlock longer(typed.size() + 1);
    if (typed.size()) std::memcpy(longer.data(), typed.data(), typed.size());
    longer[typed.size()] = one[0];
    typed.swap(longer);
  }
  if (isTerminal) {
    ::tcsetattr(tty, TCSAFLUSH, &saved);
    // The handlers go back to the default, not to whatever was installed before.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, SIG_DFL);
    echoTty = -1;
  }
  ::close(tty);
  if (!ok) {
    why = "the password could not be read";
    return false;
  }
  return PasswordFromUtf8(typed, utf8);
}

std::unique_ptr<pico::Transport> OpenDevice(const std::string& path, std::string& why) {
  return OpenSerialPort(path, why);
}

#endif

}  // namespace reader

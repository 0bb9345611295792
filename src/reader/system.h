// What the reader needs of the system it runs on: the files it reads and writes, the
// terminal, and the hardware key's serial port. POSIX and Windows in one file each way.
#pragma once

#include <cryptopp/secblock.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pico/line_transport.h"

namespace reader {

// The bytes of a whole file, in memory that is given back with free().
class FileBytes {
 public:
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t[], Free> data_;
  std::size_t size_ = 0;
  friend bool ReadWholeFile(const std::string&, std::uint64_t, FileBytes&, std::string&, bool&);
};

// Reads a whole file of at most `maxSize` bytes. False with a short reason when it cannot be
// read, is larger (`tooLarge` set) or its bytes do not fit in memory; a missing allocation is
// a reason like any other, never an exception.
bool ReadWholeFile(const std::string& path, std::uint64_t maxSize, FileBytes& bytes, std::string& why,
                   bool& tooLarge);

// Whether two paths name one and the same file (the same device and file number, so also
// through a hard link, a symbolic link or another spelling of the path). False when either
// does not exist or cannot be looked at.
bool SameFile(const std::string& a, const std::string& b);

// Reads a secret file whole into a wiped-on-release block; one trailing line end (LF or
// CR LF) is dropped, since a password box never holds one.
bool ReadSecretFile(const std::string& path, CryptoPP::SecByteBlock& bytes, std::string& why);

// Writes `size` bytes to a new temporary file beside `path` (readable by the owner only),
// flushes it and renames it over `path`. On failure nothing is left behind.
bool WriteFileReplacing(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& why);

// Writes to standard output in binary; false when not all of it could be written.
bool WriteStandardOutput(const std::uint8_t* data, std::size_t size);

bool StandardOutputIsTerminal();

// Asks for the password on the terminal with echo off; the UTF-8 bytes as the program
// would hash them. False when there is no terminal to ask on.
bool AskPassword(const char* prompt, CryptoPP::SecByteBlock& utf8, std::string& why);

// Turns password-file bytes (UTF-8) into the bytes the program hashes: NFC-normalised as the
// program does (bytes that are not UTF-8 stay as they are).
bool PasswordFromUtf8(const CryptoPP::SecByteBlock& raw, CryptoPP::SecByteBlock& utf8);

// Opens the hardware key's serial port (/dev/ttyACM0 on Linux, COM5 on Windows): 115200
// 8N1, no flow control, DTR raised, both directions purged. Null with a reason on failure.
std::unique_ptr<pico::Transport> OpenDevice(const std::string& path, std::string& why);

}  // namespace reader

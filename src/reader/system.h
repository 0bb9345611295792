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

// Reads a whole file; false with a short reason.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& why);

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

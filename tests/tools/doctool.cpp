// doctool: the document layers from the command line, for the end-to-end tests and the
// scripts. It only calls the program's own modules.
//
//   doctool encrypt --password-file P --in TEXT --out PAYLOAD [--memory KiB --passes N --lanes N]
//                   [--salt HEX] [--device-response HEX]
//   doctool decrypt --password-file P --in FILE --out TEXT [--device-response HEX]
//                   (prints the document's settings as one line of JSON, null where absent)
//   doctool inspect --in FILE
//   doctool challenge --password-file P (--in FILE | --salt HEX [--memory KiB --passes N --lanes N])
//   doctool key --password-file P --salt HEX [--memory KiB --passes N --lanes N] [--device-response HEX]
//
// With --device-response (64 hex digits: the hardware key's answer to the document's
// challenge) the document uses the hardware-key scheme. "challenge" prints that challenge
// as JSON; "key" prints the document key material itself (test material only).
//   doctool save ... / doctool strip ...   (the saving commands, doctool_save.cpp)
//
// The password file holds the password as UTF-8 (every byte of it counts, a line end too);
// TEXT is UTF-8. FILE is a bare locked document or an executable that holds one. Exit
// code: 0 success, 2 bad usage or a file that cannot be read or written, 10 + the
// cryptolayer::Result code on a cryptographic failure; one line on stderr on failure.
#include <windows.h>

#include <cryptopp/secblock.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "json_out.h"
#include "base/unique_handle.h"
#include "crypto/header.h"
#include "crypto/key.h"
#include "crypto/locked_document.h"
#include "crypto/material.h"
#include "storage/payload.h"
#include "storage/payload_kind.h"

namespace doctool {
namespace {

constexpr int kUsage = 2;
constexpr int kCryptoBase = 10;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  }
  return out;
}

int Fail(int code, const std::wstring& message) {
  std::fprintf(stderr, "doctool: %s\n", Utf8(message).c_str());
  return code;
}

int CryptoFail(cryptolayer::Result result, const std::wstring& what) {
  static const wchar_t* const kNames[] = {L"Ok", L"BadHeader", L"AuthFailed", L"OutOfMemory", L"Internal",
                                          L"OldDeviceKind"};
  const auto code = static_cast<int>(result);
  return Fail(kCryptoBase + code, what + L": " + (code < 6 ? kNames[code] : L"?"));
}

const wchar_t* Option(int argc, wchar_t** argv, const wchar_t* name) {
  for (int i = 0; i + 1 < argc; ++i) {
    if (std::wcscmp(argv[i], name) == 0) return argv[i + 1];
  }
  return nullptr;
}

// Every argument must be a known option followed by its value.
bool OnlyOptions(int argc, wchar_t** argv, std::initializer_list<const wchar_t*> known) {
  if (argc % 2 != 0) return false;
  for (int i = 0; i < argc; i += 2) {
    bool found = false;
    for (const wchar_t* k : known) found = found || std::wcscmp(argv[i], k) == 0;
    if (!found) return false;
  }
  return true;
}

bool ReadFileBytes(const wchar_t* path, CryptoPP::SecByteBlock& bytes) {
  base::UniqueFile file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{};
  if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
  bytes.CleanNew(static_cast<std::size_t>(size.QuadPart));
  DWORD read = 0;
  return bytes.empty() ||
         (::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
}

bool WriteFileBytes(const wchar_t* path, const std::uint8_t* data, std::size_t size) {
  base::UniqueFile file(::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && size <= 0x7FFFFFFF &&
         (size == 0 || (::WriteFile(file.get(), data, static_cast<DWORD>(size), &written, nullptr) && written == size));
}

bool IsUtf8(const CryptoPP::SecByteBlock& bytes) {
  return bytes.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

// The password file to the bytes the program hashes: through UTF-16, as typed passwords go.
bool ReadPassword(const wchar_t* path, CryptoPP::SecByteBlock& passwordUtf8, std::wstring& error) {
  CryptoPP::SecByteBlock raw;
  if (!ReadFileBytes(path, raw)) {
    error = std::wstring(L"cannot read the password file ") + path;
    return false;
  }
  if (!IsUtf8(raw)) {
    error = L"the password file is not UTF-8";
    return false;
  }
  CryptoPP::SecBlock<wchar_t> wide;
  if (!raw.empty()) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(raw.data()),
                                        static_cast<int>(raw.size()), nullptr, 0);
    wide.CleanNew(static_cast<std::size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(raw.data()), static_cast<int>(raw.size()),
                          wide.data(), n);
  }
  if (!cryptolayer::PasswordBytes(wide, passwordUtf8)) {
    error = L"the password cannot be encoded";
    return false;
  }
  return true;
}

bool ParseNumber(const wchar_t* text, std::uint32_t& value) {
  if (!text || !*text) return false;
  std::uint64_t v = 0;
  for (const wchar_t* p = text; *p; ++p) {
    if (*p < L'0' || *p > L'9') return false;
    v = v * 10 + static_cast<std::uint64_t>(*p - L'0');
    if (v > 0xFFFFFFFFu) return false;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// 64 hex digits (either case) into 32 bytes.
bool ParseHex32(const wchar_t* text, std::uint8_t* out) {
  if (!text || std::wcslen(text) != 64) return false;
  for (int i = 0; i < 64; ++i) {
    const wchar_t c = text[i];
    const int v = c >= L'0' && c <= L'9' ? c - L'0'
                  : c >= L'a' && c <= L'f' ? c - L'a' + 10
                  : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                           : -1;
    if (v < 0) return false;
    out[i / 2] = static_cast<std::uint8_t>(i % 2 ? out[i / 2] | v : v << 4);
  }
  return true;
}

bool ParseParams(int argc, wchar_t** argv, cryptolayer::Params& params) {
  params = cryptolayer::kLowerStrength;
  std::uint32_t lanes = params.lanes;
  const wchar_t* memory = Option(argc, argv, L"--memory");
  const wchar_t* passes = Option(argc, argv, L"--passes");
  const wchar_t* lanesText = Option(argc, argv, L"--lanes");
  if ((memory && !ParseNumber(memory, params.memoryKiB)) || (passes && !ParseNumber(passes, params.passes)) ||
      (lanesText && (!ParseNumber(lanesText, lanes) || lanes > 255))) {
    return false;
  }
  params.lanes = static_cast<std::uint8_t>(lanes);
  return true;
}

// The document key: password only, or with the hardware key's response mixed in.
cryptolayer::Result DeriveDocumentKey(const CryptoPP::SecByteBlock& passwordUtf8, const cryptolayer::Params& params,
                                      const cryptolayer::Salt& salt, const CryptoPP::SecByteBlock* response,
                                      cryptolayer::Key& key) {
  if (!response) return cryptolayer::DeriveKey(passwordUtf8, params, salt, key);
  CryptoPP::SecByteBlock seed;
  const cryptolayer::Result r = cryptolayer::DeriveDeviceSeed(passwordUtf8, params, salt, seed);
  if (r != cryptolayer::Result::Ok) return r;
  return cryptolayer::CombineResponse(seed, *response, params, salt, key);
}

const char* KindName(storage::PayloadKind kind) {
  switch (kind) {
    case storage::PayloadKind::None: return "none";
    case storage::PayloadKind::Locked: return "locked";
    case storage::PayloadKind::OldDeviceKind: return "old-device-kind";
    case storage::PayloadKind::Damaged: return "damaged";
    case storage::PayloadKind::Foreign: return "foreign";
  }
  return "?";
}

}  // namespace

int RunEncrypt(int argc, wchar_t** argv) {
  if (!OnlyOptions(argc, argv, {L"--password-file", L"--in", L"--out", L"--memory", L"--passes", L"--lanes", L"--salt",
                                 L"--device-response", L"--lock-minutes"})) {
    return Fail(kUsage, L"usage: doctool encrypt --password-file P --in TEXT --out PAYLOAD [--memory KiB --passes N "
                        L"--lanes N] [--salt HEX] [--device-response HEX] [--lock-minutes N]");
  }
  const wchar_t* passwordFile = Option(argc, argv, L"--password-file");
  const wchar_t* in = Option(argc, argv, L"--in");
  const wchar_t* out = Option(argc, argv, L"--out");
  if (!passwordFile || !in || !out) return Fail(kUsage, L"encrypt needs --password-file, --in and --out");

  cryptolayer::Params params;
  if (!ParseParams(argc, argv, params)) return Fail(kUsage, L"--memory, --passes and --lanes take decimal numbers");
  const wchar_t* saltText = Option(argc, argv, L"--salt");
  const wchar_t* responseText = Option(argc, argv, L"--device-response");
  cryptolayer::Salt salt;
  CryptoPP::SecByteBlock response(32);
  if (saltText && !ParseHex32(saltText, salt.data())) return Fail(kUsage, L"--salt takes 64 hex digits");
  if (responseText && !ParseHex32(responseText, response.data())) {
    return Fail(kUsage, L"--device-response takes 64 hex digits");
  }

  CryptoPP::SecByteBlock passwordUtf8;
  std::wstring error;
  if (!ReadPassword(passwordFile, passwordUtf8, error)) return Fail(kUsage, error);
  cryptolayer::Document document;
  if (!ReadFileBytes(in, document.text)) return Fail(kUsage, std::wstring(L"cannot read ") + in);
  if (!IsUtf8(document.text)) return Fail(kUsage, std::wstring(in) + L" is not UTF-8");
  // --lock-minutes: the automatic-lock interval the document carries (absent: the default).
  if (const wchar_t* minutes = Option(argc, argv, L"--lock-minutes")) {
    document.lockMinutes = static_cast<std::uint32_t>(std::wcstoul(minutes, nullptr, 10));
  }

  cryptolayer::Result r = saltText ? cryptolayer::Result::Ok : cryptolayer::RandomSalt(salt);
  if (r != cryptolayer::Result::Ok) return CryptoFail(r, L"no salt");
  cryptolayer::Key key;
  r = DeriveDocumentKey(passwordUtf8, params, salt, responseText ? &response : nullptr, key);
  if (r != cryptolayer::Result::Ok) return CryptoFail(r, L"key derivation failed");
  std::vector<std::uint8_t> locked;
  r = cryptolayer::Encrypt(key, document, locked);
  if (r != cryptolayer::Result::Ok) return CryptoFail(r, L"encryption failed");
  if (!WriteFileBytes(out, locked.data(), locked.size())) return Fail(kUsage, std::wstring(L"cannot write ") + out);
  return 0;
}

int RunDecrypt(int argc, wchar_t** argv) {
  if (!OnlyOptions(argc, argv, {L"--password-file", L"--in", L"--out", L"--device-response"})) {
    return Fail(kUsage, L"usage: doctool decrypt --password-file P --in FILE --out TEXT [--device-response HEX]");
  }
  const wchar_t* passwordFile = Option(argc, argv, L"--password-file");
  const wchar_t* in = Option(argc, argv, L"--in");
  const wchar_t* out = Option(argc, argv, L"--out");
  if (!passwordFile || !in || !out) return Fail(kUsage, L"decrypt needs --password-file, --in and --out");

  CryptoPP::SecByteBlock raw;
  if (!ReadFileBytes(in, raw)) return Fail(kUsage, std::wstring(L"cannot read ") + in);
  std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
  if (!cryptolayer::LooksLocked(bytes)) {
    // Not a bare document: read it the way the program reads another executable.
    std::vector<std::uint8_t> payload;
    const storage::SaveResult read = storage::ReadPayloadFromFile(in, payload);
    if (read.ok()) {
      if (payload.empty()) return Fail(kUsage, std::wstring(in) + L" holds no document");
      bytes.swap(payload);
    } else if (raw.size() >= 2 && raw[0] == 'M' && raw[1] == 'Z') {
      return Fail(kUsage, std::wstring(L"cannot read the document of ") + in + L" (error " +
                              std::to_wstring(read.error) + L")");
    }
  }

  cryptolayer::Header header;
  cryptolayer::Result r = cryptolayer::ParseHeader(bytes, header);
  if (r != cryptolayer::Result::Ok) return CryptoFail(r, L"not a document this version opens");
  const wchar_t* responseText = Option(argc, argv, L"--device-response");
  CryptoPP::SecByteBlock response(32);
  if (responseText && !ParseHex32(responseText, response.data())) {
    return Fail(kUsage, L"--device-response takes 64 hex digits");
  }
  if (header.deviceKind == cryptolayer::kDeviceScheme && !responseText) {
    return Fail(kUsage, L"the document needs its hardware key: give its response with --device-response");
  }
  if (header.deviceKind != cryptolayer::kDeviceScheme && responseText) {
    return Fail(kUsage, L"the document does not use a hardware key");
  }
  CryptoPP::SecByteBlock passwordUtf8;
  std::wstring error;
  if (!ReadPassword(passwordFile, passwordUtf8, error)) return Fail(kUsage, error);
  cryptolayer::Key key;
  r = DeriveDocumentKey(passwordUtf8, {header.memoryKiB, header.passes, header.lanes}, header.salt,
                        responseText ? &response : nullptr, key);
  if (r != cryptolayer::Result::Ok) return CryptoFail(r, L"key derivation failed");
  cryptolayer::Document document;
  r = cryptolayer::Decrypt(bytes, key, document);
  if (r != cryptolayer::Result::Ok) return CryptoFail(r, L"decryption failed");
  if (!WriteFileBytes(out, document.text.data(), document.text.size())) {
    return Fail(kUsage, std::wstring(L"cannot write ") + out);
  }
  const auto number = [](const auto& value) { return value ? std::to_string(*value) : std::string("null"); };
  const auto text = [](const std::optional<std::string>& value) {
    return value ? testtools::JsonStringUtf8(*value) : std::string("null");
  };
  std::printf("{\"settings\":{\"fontName\":%s,\"fontSize\":%s,\"lockMinutes\":%s,\"hideFromCapture\":%s,"
              "\"language\":%s,\"windowWidth\":%s,\"windowHeight\":%s}}\n",
              text(document.fontName).c_str(), number(document.fontSize).c_str(), number(document.lockMinutes).c_str(),
              number(document.hideFromCapture).c_str(), text(document.language).c_str(),
              number(document.windowWidth).c_str(), number(document.windowHeight).c_str());
  return 0;
}

// One line of JSON: where the document was found, its classification and header fields.
int RunInspect(int argc, wchar_t** argv) {
  const wchar_t* in = Option(argc, argv, L"--in");
  if (!OnlyOptions(argc, argv, {L"--in"}) || !in) return Fail(kUsage, L"usage: doctool inspect --in FILE");
  CryptoPP::SecByteBlock raw;
  if (!ReadFileBytes(in, raw)) return Fail(kUsage, std::wstring(L"cannot read ") + in);

  std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
  const char* container = "bare";
  bool readOk = true;
  if (!cryptolayer::LooksLocked(bytes)) {
    base::UniqueModule module(::LoadLibraryExW(in, nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE));
    if (module) {
      container = "executable";
      readOk = storage::ReadPayload(module.get(), bytes);
    }
  }
  const storage::PayloadKind kind = storage::ClassifyPayload(readOk, bytes);

  std::string json = "{\"file\":" + testtools::JsonStringUtf8(Utf8(in)) + ",\"container\":\"" + container +
                     "\",\"size\":" + std::to_string(bytes.size()) + ",\"kind\":\"" + KindName(kind) +
                     "\",\"header\":";
  cryptolayer::Header header;
  const cryptolayer::Result r = cryptolayer::ParseHeader(bytes, header);
  if (r == cryptolayer::Result::Ok || r == cryptolayer::Result::OldDeviceKind) {
    json += "{\"version\":" + std::to_string(cryptolayer::kFormatVersion) +
            ",\"memoryKiB\":" + std::to_string(header.memoryKiB) + ",\"passes\":" + std::to_string(header.passes) +
            ",\"lanes\":" + std::to_string(header.lanes) + ",\"deviceKind\":" + std::to_string(header.deviceKind) +
            ",\"salt\":\"" + Hex(header.salt.data(), header.salt.size()) + "\",\"gcmNonce\":\"" +
            Hex(header.gcmNonce.data(), header.gcmNonce.size()) + "\",\"xchachaNonce\":\"" +
            Hex(header.xchachaNonce.data(), header.xchachaNonce.size()) +
            "\",\"paddedPlaintext\":" + std::to_string(bytes.size() - cryptolayer::kMinLockedSize) + "}";
  } else {
    json += "null";
  }
  json += ",\"headerResult\":" + std::to_string(static_cast<int>(r)) + "}\n";
  std::fwrite(json.data(), 1, json.size(), stdout);
  return 0;
}

// The hardware key's challenge for a password and salt (given, or from a document's header).
int RunChallenge(int argc, wchar_t** argv) {
  if (!OnlyOptions(argc, argv, {L"--password-file", L"--in", L"--salt", L"--memory", L"--passes", L"--lanes"})) {
    return Fail(kUsage, L"usage: doctool challenge --password-file P (--in FILE | --salt HEX [--memory KiB "
                        L"--passes N --lanes N])");
  }
  const wchar_t* passwordFile = Option(argc, argv, L"--password-file");
  const wchar_t* in = Option(argc, argv, L"--in");
  const wchar_t* saltText = Option(argc, argv, L"--salt");
  if (!passwordFile || (!in == !saltText)) return Fail(kUsage, L"challenge needs --password-file and --in or --salt");
  cryptolayer::Params params;
  cryptolayer::Salt salt;
  if (in) {
    CryptoPP::SecByteBlock raw;
    if (!ReadFileBytes(in, raw)) return Fail(kUsage, std::wstring(L"cannot read ") + in);
    std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
    if (!cryptolayer::LooksLocked(bytes)) {
      std::vector<std::uint8_t> payload;
      if (storage::ReadPayloadFromFile(in, payload).ok() && !payload.empty()) bytes.swap(payload);
    }
    cryptolayer::Header header;
    const cryptolayer::Result r = cryptolayer::ParseHeader(bytes, header);
    if (r != cryptolayer::Result::Ok) return CryptoFail(r, L"not a document this version opens");
    params = {header.memoryKiB, header.passes, header.lanes};
    salt = header.salt;
  } else if (!ParseParams(argc, argv, params) || !ParseHex32(saltText, salt.data())) {
    return Fail(kUsage, L"--salt takes 64 hex digits; --memory, --passes and --lanes decimal numbers");
  }
  CryptoPP::SecByteBlock passwordUtf8;
  std::wstring error;
  if (!ReadPassword(passwordFile, passwordUtf8, error)) return Fail(kUsage, error);
  CryptoPP::SecByteBlock seed, challenge;
  const cryptolayer::Result r = cryptolayer::DeriveDeviceSeed(passwordUtf8, params, salt, seed);
  if (r != cryptolayer::Result::Ok) return CryptoFail(r, L"key derivation failed");
  if (!cryptolayer::DeviceChallenge(seed, salt, challenge)) return CryptoFail(cryptolayer::Result::Internal, L"no challenge");
  const std::string json = "{\"challenge\":\"" + Hex(challenge.data(), challenge.size()) + "\",\"salt\":\"" +
                           Hex(salt.data(), salt.size()) + "\"}\n";
  std::fwrite(json.data(), 1, json.size(), stdout);
  return 0;
}

// The document key material for a password, salt and optional device response.
int RunKey(int argc, wchar_t** argv) {
  if (!OnlyOptions(argc, argv, {L"--password-file", L"--salt", L"--memory", L"--passes", L"--lanes",
                                L"--device-response"})) {
    return Fail(kUsage, L"usage: doctool key --password-file P --salt HEX [--memory KiB --passes N --lanes N] "
                        L"[--device-response HEX]");
  }
  const wchar_t* passwordFile = Option(argc, argv, L"--password-file");
  const wchar_t* saltText = Option(argc, argv, L"--salt");
  const wchar_t* responseText = Option(argc, argv, L"--device-response");
  cryptolayer::Params params;
  cryptolayer::Salt salt;
  CryptoPP::SecByteBlock response(32);
  if (!passwordFile || !ParseParams(argc, argv, params) || !ParseHex32(saltText, salt.data()) ||
      (responseText && !ParseHex32(responseText, response.data()))) {
    return Fail(kUsage, L"key needs --password-file and --salt; hex values take 64 digits");
  }
  CryptoPP::SecByteBlock passwordUtf8;
  std::wstring error;
  if (!ReadPassword(passwordFile, passwordUtf8, error)) return Fail(kUsage, error);
  cryptolayer::Key key;
  const cryptolayer::Result r = DeriveDocumentKey(passwordUtf8, params, salt, responseText ? &response : nullptr, key);
  if (r != cryptolayer::Result::Ok) return CryptoFail(r, L"key derivation failed");
  CryptoPP::SecByteBlock material;
  if (!cryptolayer::detail::UnprotectMaterial(key, material)) {
    return CryptoFail(cryptolayer::Result::Internal, L"cannot read the key");
  }
  const std::string json = "{\"deviceKind\":" + std::to_string(key.deviceKind) + ",\"material\":\"" +
                           Hex(material.data(), material.size()) + "\"}\n";
  std::fwrite(json.data(), 1, json.size(), stdout);
  return 0;
}

// The saving commands (doctool_save.cpp).
int RunSave(int argc, wchar_t** argv);
int RunStrip(int argc, wchar_t** argv);
int RunCopy(int argc, wchar_t** argv);

}  // namespace doctool

namespace {

struct Command {
  const wchar_t* name;
  int (*run)(int argc, wchar_t** argv);  // gets the arguments after the command's name
};

const Command kCommands[] = {
    {L"encrypt", doctool::RunEncrypt},
    {L"decrypt", doctool::RunDecrypt},
    {L"inspect", doctool::RunInspect},
    {L"challenge", doctool::RunChallenge},
    {L"key", doctool::RunKey},
    {L"save", doctool::RunSave},
    {L"strip", doctool::RunStrip},
    {L"copy", doctool::RunCopy},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2) {
    for (const Command& command : kCommands) {
      if (std::wcscmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
    }
  }
  std::fprintf(stderr, "doctool: usage: doctool {encrypt|decrypt|inspect|challenge|key|save|strip|copy} [options]\n");
  return 2;
}

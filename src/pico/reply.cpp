/*
 * Turns the device's text lines into results and builds the lines sent to it, without any Windows
 * calls. Each reply parser first compares the line with its fixed words and then parses the rest
 * strictly; anything it does not recognise becomes BadReply. HexCommand and ParseChallengeReply
 * are mirror images over 32-byte values in lowercase hex, and WipeLine clears the buffers that
 * carried those values. ClassifyByte drives the serial reader's line assembly, and the port
 * helpers filter registry names before SelectPorts keeps the candidates that are also present.
 */
#include "pico/reply.h"

#include <cryptopp/misc.h>

#include <algorithm>
#include <cwctype>

namespace pico {
namespace {

constexpr std::string_view kIdentity = "TESSARY-PICO ";
constexpr std::string_view kCurrent = "TESSARY-PICO 2 ";
constexpr std::string_view kPrevious = "TESSARY-PICO 1 ";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// 1 to 3 decimal digits, the first not 0.
bool SmallNumber(std::string_view text, std::int32_t& value) {
  // Rejects an empty text, a text of more than three characters and a leading zero, so only 1..999
  // passes and "0" fails. For "42" the loop gives 4*10+2 = 42. For "4a" it fails at the second
  // character with value already partly written.
  if (text.empty() || text.size() > 3 || text[0] == '0') return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Only lowercase hex is accepted: 'A' gives -1, so an uppercase reply becomes BadReply rather than
// another byte value.
int LowerHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool DeviceStep(std::string_view line, std::int32_t& step) {
  constexpr std::string_view kOtp = "E OTP ";
  // "E OTP 7" gives step 7. "E OTP 007" and "E OTP 1000" do not match, and the caller then returns
  // BadReply.
  return StartsWith(line, kOtp) && SmallNumber(line.substr(kOtp.size()), step);
}

}  // namespace

bool IsIdentificationLine(std::string_view line) { return StartsWith(line, kIdentity); }

Error ParseStatusLine(std::string_view line, Status& status) {
  // The previous generation is tested first because its prefix differs from the current one only
  // in the digit.
  if (StartsWith(line, kPrevious)) return Error::OldFirmware;
  if (!StartsWith(line, kCurrent) || line.size() <= kCurrent.size()) return Error::BadReply;
  const std::string_view rest = line.substr(kCurrent.size());
  // For "TESSARY-PICO 2 READY 3 17" the two spaces split rest into word "READY", revision "3" and
  // number "17". Text after the number fails SmallNumber, and so does a doubled space, which
  // leaves an empty field.
  const std::size_t wordEnd = rest.find(' ');
  if (wordEnd == std::string_view::npos) return Error::BadReply;
  const std::size_t revisionEnd = rest.find(' ', wordEnd + 1);
  if (revisionEnd == std::string_view::npos) return Error::BadReply;
  const std::string_view word = rest.substr(0, wordEnd);
  const std::string_view revisionText = rest.substr(wordEnd + 1, revisionEnd - wordEnd - 1);
  const std::string_view numberText = rest.substr(revisionEnd + 1);

  // Fills a local Status so that the caller's status stays untouched on every failure.
  Status parsed;
  if (word == "EMPTY") parsed.state = State::Empty;
  else if (word == "PARTIAL") parsed.state = State::Partial;
  else if (word == "LOCKED") parsed.state = State::Locked;
  else if (word == "READY") parsed.state = State::Ready;
  else return Error::BadReply;
  if (!SmallNumber(revisionText, parsed.revision) || !SmallNumber(numberText, parsed.trailingNumber)) {
    return Error::BadReply;
  }
  // SmallNumber alone would allow revisions up to 999, so the 2..9 range is checked separately.
  if (parsed.revision < 2 || parsed.revision > 9) return Error::BadReply;
  status = parsed;
  return Error::Ok;
}

Error ParseChallengeReply(std::string_view line, CryptoPP::SecByteBlock& response) {
  if (line == "E TIMEOUT") return Error::Timeout;
  if (line == "E EMPTY") return Error::NotPrepared;
  // 2 + 2*32 = 66 characters: "R " followed by two digits per byte.
  if (line.size() != 2 + 2 * kValueSize || line[0] != 'R' || line[1] != ' ') return Error::BadReply;
  CryptoPP::SecByteBlock bytes(kValueSize);
  for (std::size_t i = 0; i < kValueSize; ++i) {
    const int high = LowerHexDigit(line[2 + 2 * i]);
    const int low = LowerHexDigit(line[3 + 2 * i]);
    if (high < 0 || low < 0) return Error::BadReply;
    // For "R 3f..." bytes[0] = 3<<4 | 15 = 0x3F.
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  // The swap changes response only after every digit has parsed. The old contents leave with
  // bytes, a SecByteBlock, which zeroes its memory on destruction.
  response.swap(bytes);
  return Error::Ok;
}

Error ParseLockReply(std::string_view line, bool& restarts, std::int32_t& step) {
  // "OK" means locked without a restart and "RESTART" means the board will restart; restarts is
  // written only on these two.
  if (line == "OK" || line == "RESTART") {
    restarts = line == "RESTART";
    return Error::Ok;
  }
  if (line == "E TIMEOUT") return Error::Timeout;
  if (DeviceStep(line, step)) return Error::DeviceFailure;
  return Error::BadReply;
}

Error ParseStoreReply(std::string_view line, std::int32_t& step) {
  // For a store, only RESTART counts as success; a plain "OK" falls through to BadReply.
  if (line == "RESTART") return Error::Ok;
  if (line == "E EXISTS") return Error::AlreadyPrepared;
  if (line == "E TIMEOUT") return Error::Timeout;
  if (DeviceStep(line, step)) return Error::DeviceFailure;
  return Error::BadReply;
}

std::string HexCommand(char letter, const std::uint8_t* value) {
  static const char digits[] = "0123456789abcdef";
  std::string line;
  // With 88 reserved, the 66 characters fit without the string ever moving to a new buffer and
  // leaving an unwiped copy of the value behind.
  line.reserve(kLineReserve);
  line += letter;
  line += ' ';
  for (std::size_t i = 0; i < kValueSize; ++i) {
    // High nibble first: 0x3F becomes '3' then 'f'.
    line += digits[value[i] >> 4];
    line += digits[value[i] & 15];
  }
  return line;
}

void WipeLine(std::string& line) {
  // The whole buffer, not only the characters in use: a shorter line may follow a longer.
  line.resize(line.capacity());
  CryptoPP::SecureWipeBuffer(reinterpret_cast<std::uint8_t*>(line.data()), line.size());
  line.clear();
}

LineByte ClassifyByte(std::size_t lineLength, std::uint8_t byte) {
  if (byte == 0x0A) return LineByte::End;
  if (byte == 0x0D) return LineByte::Ignore;
  // CR is dropped without being counted. Once the line holds 80 characters, the next non-LF byte
  // gives TooLong, so a line is at most kMaxLine long.
  return lineLength >= kMaxLine ? LineByte::TooLong : LineByte::Append;
}

bool IsPortName(std::wstring_view name) {
  if (name.size() < 4 || name.size() > 6) return false;
  if (std::towupper(name[0]) != L'C' || std::towupper(name[1]) != L'O' || std::towupper(name[2]) != L'M') {
    return false;
  }
  // Any digits are accepted, so "COM0" passes as well.
  return std::all_of(name.begin() + 3, name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

std::wstring UpperCase(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towupper(c));
  return out;
}

bool IsKeyDeviceName(std::wstring_view subkey) {
  constexpr std::wstring_view kPrefix = L"VID_2E8A&PID_0009";
  if (subkey.size() < kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    // Only the subkey is upper-cased; the prefix is already upper-case, so the match ignores case.
    if (static_cast<wchar_t>(std::towupper(subkey[i])) != kPrefix[i]) return false;
  }
  // The next character must be '&', so a longer product code such as "VID_2E8A&PID_00091" is
  // refused.
  return subkey.size() == kPrefix.size() || subkey[kPrefix.size()] == L'&';
}

std::vector<std::wstring> SelectPorts(const std::vector<std::wstring>& present, std::vector<std::wstring> candidates) {
  // Sorting and removing duplicates happen before filtering, so the result is sorted and lists
  // each port once.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<std::wstring> result;
  for (const std::wstring& port : candidates) {
    if (std::find(present.begin(), present.end(), port) != present.end()) result.push_back(port);
  }
  return result;
}

}  // namespace pico

/*
 * Turns a 32-byte secret into recovery-code text and back. FormatRecoveryCode appends the two
 * RecoveryCheck bytes to the secret and writes the 34 bytes as hexadecimal in hyphen-joined
 * groups. ParseRecoveryCode gathers hex digits from typed text, skipping spaces and hyphens, and
 * accepts the result only when its check matches. If the current check fails, it tries the older,
 * label-less check so it can report an outdated code. Every buffer that holds secret bytes is a
 * CryptoPP secure block.
 */
#include "picosetup/recovery_code.h"

#include <cryptopp/misc.h>
#include <cryptopp/sha.h>

namespace picosetup {
namespace {

constexpr char kLabel[] = "Quillcrest-Pico-v2-code";  // 23 bytes, no NUL hashed
constexpr char kHexDigits[] = "0123456789ABCDEF";
// 32 secret bytes plus 2 check bytes make 34 bytes, which is 68 hex digits.
constexpr std::size_t kPayloadSize = kRecoverySecretSize + 2;
constexpr std::size_t kDigitCount = kPayloadSize * 2;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The check is the first two bytes of SHA-256 over the label (without its NUL) and then exactly
// kRecoverySecretSize bytes read from `secret`.
std::array<std::uint8_t, 2> RecoveryCheck(const std::uint8_t* secret, bool olderGeneration) {
  CryptoPP::SHA256 hash;
  if (!olderGeneration) hash.Update(reinterpret_cast<const CryptoPP::byte*>(kLabel), sizeof(kLabel) - 1);
  hash.Update(secret, kRecoverySecretSize);
  CryptoPP::SecByteBlock digest(CryptoPP::SHA256::DIGESTSIZE);
  hash.Final(digest);
  return {digest[0], digest[1]};
}

CryptoPP::SecBlock<char> FormatRecoveryCode(const CryptoPP::SecByteBlock& secret) {
  CryptoPP::SecBlock<char> code;
  // Any other size returns an empty block, and callers test its size.
  if (secret.size() != kRecoverySecretSize) return code;
  // CleanNew zeroes the block, so position 84 stays the terminating NUL.
  code.CleanNew(kRecoveryCodeLength + 1);
  CryptoPP::SecByteBlock payload(kPayloadSize);
  std::copy(secret.begin(), secret.end(), payload.begin());
  const auto check = RecoveryCheck(secret.begin(), false);
  payload[kRecoverySecretSize] = check[0];
  payload[kRecoverySecretSize + 1] = check[1];
  std::size_t at = 0;
  for (std::size_t i = 0; i < kPayloadSize; ++i) {
    // A hyphen goes before every even byte index from 2 on, which is every 4 digits. 17 groups
    // need 16 hyphens, and 68 + 16 = 84 = kRecoveryCodeLength.
    if (i >= 2 && i % 2 == 0) code[at++] = '-';
    code[at++] = kHexDigits[payload[i] >> 4];
    code[at++] = kHexDigits[payload[i] & 0x0F];
  }
  return code;  // payload wipes itself
}

int ParseRecoveryCode(const char* text, std::size_t length, CryptoPP::SecByteBlock& secret) {
  // Emptied first, so every return other than kRecoveryValid leaves `secret` empty.
  secret.CleanNew(0);
  if (text == nullptr || length == 0) return kRecoveryTypo;
  CryptoPP::SecByteBlock payload;
  // Digits are ORed into place, so the payload must start zeroed.
  payload.CleanNew(kPayloadSize);
  std::size_t digits = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == ' ' || c == '-') continue;
    const int value = HexValue(c);
    // Rejects a non-hex character and also a 69th digit, because `digits` already equals 68 at
    // that point.
    if (value < 0 || digits == kDigitCount) return kRecoveryTypo;
    // An even digit fills the high nibble and an odd digit the low one. For "A1": 0xA0, then 0xA0
    // | 1 = 0xA1.
    payload[digits / 2] = static_cast<std::uint8_t>(payload[digits / 2] | (digits % 2 ? value : value << 4));
    ++digits;
  }
  if (digits < kDigitCount) return kRecoveryTypo;
  const std::uint8_t* check = payload.begin() + kRecoverySecretSize;
  const auto current = RecoveryCheck(payload.begin(), false);
  if (check[0] == current[0] && check[1] == current[1]) {
    secret.Assign(payload.begin(), kRecoverySecretSize);
    return kRecoveryValid;
  }
  // The older check is tried only after the current one fails. A match reports kRecoveryOlder but
  // does not deliver the secret.
  const auto older = RecoveryCheck(payload.begin(), true);
  if (check[0] == older[0] && check[1] == older[1]) return kRecoveryOlder;
  return kRecoveryTypo;
}

// An empty lastGroup rejects every input, including empty text.
bool ConfirmsLastGroup(std::string_view typed, std::string_view lastGroup) {
  if (typed.size() != lastGroup.size() || lastGroup.empty()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (UpperAscii(typed[i]) != UpperAscii(lastGroup[i])) return false;
  }
  return true;
}

// Zero length yields an empty block, which ParseRecoveryCode then reports as a typo.
bool RecoveryTextToBytes(const wchar_t* text, std::size_t length, CryptoPP::SecBlock<char>& out) {
  out.CleanNew(length);
  for (std::size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned>(text[i]) >= 128) {
      out.CleanNew(0);
      return false;
    }
    out[i] = static_cast<char>(text[i]);
  }
  return true;
}

}  // namespace picosetup

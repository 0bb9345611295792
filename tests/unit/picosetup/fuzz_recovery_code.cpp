// libFuzzer target: the recovery code parser on arbitrary typed bytes. A code it accepts
// must format back to the same digits; a refused one must leave no secret.
#include <cctype>
#include <cstdlib>
#include <string>

#include "picosetup/recovery_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  CryptoPP::SecByteBlock secret;
  const int result = picosetup::ParseRecoveryCode(text, size, secret);
  if (result < 0 || result > 2) std::abort();
  if (result != picosetup::kRecoveryValid) {
    if (secret.size() != 0) std::abort();
    return 0;
  }
  if (secret.size() != picosetup::kRecoverySecretSize) std::abort();
  std::string digits;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] != ' ' && text[i] != '-') digits += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  }
  std::string formatted;
  for (char c : std::string(picosetup::FormatRecoveryCode(secret).begin())) {
    if (c != '-') formatted += c;
  }
  if (digits != formatted) std::abort();
  return 0;
}

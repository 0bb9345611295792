// The recovery code's text form against codes computed independently (Python's hashlib),
// the tolerant reading of typed text, and the confirmation of the last group.
#include "picosetup/recovery_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace picosetup {
namespace {

// Secret 00 01 .. 1F; the check is SHA-256("Quillcrest-Pico-v2-code" || secret)[0..1].
constexpr char kCode[] = "0001-0203-0405-0607-0809-0A0B-0C0D-0E0F-1011-1213-1415-1617-1819-1A1B-1C1D-1E1F-8A06";
// The same secret as the older generation wrote it: SHA-256(secret)[0..1].
constexpr char kOlderCode[] =
    "0001-0203-0405-0607-0809-0A0B-0C0D-0E0F-1011-1213-1415-1617-1819-1A1B-1C1D-1E1F-630D";

// Builds a secret of kRecoverySecretSize bytes counting up from `first`, with the cast cutting
// each sum to one byte; Secret(0) gives 00 01 .. 1F, the secret that kCode and kOlderCode spell
// out.
CryptoPP::SecByteBlock Secret(std::uint8_t first) {
  CryptoPP::SecByteBlock secret(kRecoverySecretSize);
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<std::uint8_t>(first + i);
  return secret;
}

// Hands the parser the string's bytes and their full length, so an embedded NUL stays inside the
// text; the "NUL inside" case depends on this.
int Parse(const std::string& text, CryptoPP::SecByteBlock& out) {
  return ParseRecoveryCode(text.data(), text.size(), out);
}

// The formatted buffer is the code plus one extra element, a terminator, which is what lets
// std::string(code.begin()) stop at the end of the code.
TEST(RecoveryCode, FormatsKnownSecretsAsIndependentlyComputed) {
  const auto code = FormatRecoveryCode(Secret(0));
  ASSERT_EQ(code.size(), kRecoveryCodeLength + 1);
  EXPECT_EQ(std::string(code.begin()), kCode);

  CryptoPP::SecByteBlock ones(kRecoverySecretSize);
  std::fill(ones.begin(), ones.end(), 0xFF);
  EXPECT_EQ(std::string(FormatRecoveryCode(ones).begin()),
            "FFFF-FFFF-FFFF-FFFF-FFFF-FFFF-FFFF-FFFF-FFFF-FFFF-FFFF-FFFF-FFFF-FFFF-FFFF-FFFF-097E");

  EXPECT_EQ(FormatRecoveryCode(CryptoPP::SecByteBlock(31)).size(), 0u);  // wrong secret size
}

// Formats, then parses back, four different secrets; only the code's own length is passed, so the
// trailing terminator is never part of the parsed text.
TEST(RecoveryCode, FormatThenParseGivesTheSecretBack) {
  for (std::uint8_t first : {0x00, 0x40, 0xA7, 0xE0}) {
    const auto secret = Secret(first);
    const auto code = FormatRecoveryCode(secret);
    CryptoPP::SecByteBlock out;
    ASSERT_EQ(ParseRecoveryCode(code.begin(), kRecoveryCodeLength, out), kRecoveryValid) << int(first);
    EXPECT_EQ(out, secret);
  }
}

// Each variant is derived from kCode: lower case, the 68 digits with no separators, spaces in
// place of hyphens, and `moved`, which puts a hyphen after every third digit, starts with "-- "
// and gets " -" added at the end.
TEST(RecoveryCode, ParsesTypedVariantsAndRejectsTypos) {
  std::string lower = kCode;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string bare, spaced, moved = "-- ";
  for (char c : std::string(kCode)) {
    if (c != '-') bare += c;
    spaced += c == '-' ? ' ' : c;
  }
  for (std::size_t i = 0; i < bare.size(); ++i) moved += std::string(1, bare[i]) + (i % 3 == 2 ? "-" : "");
  std::string oneDigit = kCode;
  oneDigit[6] = '3';  // 0203 -> 0303
  std::string swapped = kCode;
  std::swap(swapped[0], swapped[3]);  // 0001 -> 1000

  // One row per input: a label for the failure message, the typed text, and the result the parser
  // must return.
  const struct {
    const char* name;
    std::string text;
    int result;
  } cases[] = {
      {"as shown", kCode, kRecoveryValid},
      {"lower case", lower, kRecoveryValid},
      {"without hyphens", bare, kRecoveryValid},
      {"spaces for hyphens", spaced, kRecoveryValid},
      {"hyphens elsewhere, leading and trailing", moved + " -", kRecoveryValid},
      {"older generation", kOlderCode, kRecoveryOlder},
      {"older generation, no hyphens", std::string(kOlderCode).erase(4, 1), kRecoveryOlder},
      {"empty", "", kRecoveryTypo},
      {"only separators", " - - ", kRecoveryTypo},
      {"one digit changed", oneDigit, kRecoveryTypo},
      {"two digits swapped", swapped, kRecoveryTypo},
      {"67 digits", bare.substr(0, 67), kRecoveryTypo},
      {"69 digits", bare + "0", kRecoveryTypo},
      {"letter G", std::string(kCode).replace(5, 1, "G"), kRecoveryTypo},
      {"comma", std::string(kCode).replace(4, 1, ","), kRecoveryTypo},
      {"tab", std::string(kCode).replace(4, 1, "\t"), kRecoveryTypo},
      {"NUL inside", std::string(kCode).replace(4, 1, std::string(1, '\0')), kRecoveryTypo},
      {"non-ASCII letter (UTF-8)", std::string(kCode).replace(4, 1, "\xC3\xA4"), kRecoveryTypo},
  };
  for (const auto& c : cases) {
    // `out` starts with 5 bytes, so a refused code must actively empty it; an untouched empty
    // block would not prove that.
    CryptoPP::SecByteBlock out(5);
    EXPECT_EQ(Parse(c.text, out), c.result) << c.name;
    if (c.result == kRecoveryValid) {
      // Whatever the case or separators, an accepted code yields exactly the bytes of Secret(0).
      EXPECT_EQ(out, Secret(0)) << c.name;
    } else {
      EXPECT_EQ(out.size(), 0u) << c.name << ": a refused code leaves no secret behind";
    }
  }
  CryptoPP::SecByteBlock out;
  // A null pointer with a nonzero length is refused as a typo, not read.
  EXPECT_EQ(ParseRecoveryCode(nullptr, 10, out), kRecoveryTypo);
}

TEST(RecoveryCode, AChangedDigitIsCaughtAlmostAlways) {
  // Every single-digit change of a few codes: the 16-bit check lets through at most a
  // stray one in 65536; among these 67 x 15 x 4 changes none may pass.
  int accepted = 0, older = 0;
  for (std::uint8_t first : {0x00, 0x11, 0x5A, 0xC3}) {
    const auto code = FormatRecoveryCode(Secret(first));
    std::string text(code.begin());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '-') continue;
      const char original = text[i];
      for (char d : std::string("0123456789ABCDEF")) {
        if (d == original) continue;
        text[i] = d;
        CryptoPP::SecByteBlock out;
        const int result = Parse(text, out);
        // Each comparison adds 0 or 1, so these count the changed codes that passed the current
        // check and those that passed the older one.
        accepted += result == kRecoveryValid;
        older += result == kRecoveryOlder;
      }
      // Putting the digit back before moving on keeps every probe exactly one digit away from the
      // formatted code.
      text[i] = original;
    }
  }
  EXPECT_EQ(accepted, 0);
  // The changed codes are also tested against the older generation's 16-bit check, so a single
  // chance match there is tolerated.
  EXPECT_LE(older, 1);
}

// Confirmation needs the exact length with no trimming, and differences in letter case only are
// forgiven; the group before the last does not confirm, and an empty expected group confirms
// nothing.
TEST(RecoveryCode, LastGroupConfirmationIgnoresCaseOnly) {
  const struct {
    const char* typed;
    bool ok;
  } cases[] = {{"8A06", true}, {"8a06", true}, {"8A0", false}, {"8A066", false}, {"8A07", false},
               {"", false},    {"1E1F", false}, {" 8A06", false}};
  for (const auto& c : cases) EXPECT_EQ(ConfirmsLastGroup(c.typed, "8A06"), c.ok) << c.typed;
  EXPECT_FALSE(ConfirmsLastGroup("", ""));
}

// Wide text becomes bytes only if every character is ASCII; a refused text leaves the output
// empty, and DEL shows that narrowing accepts any value up to 127, leaving its refusal to the
// parser.
TEST(RecoveryCode, EntryTextWithNonAsciiCharactersIsNotParsed) {
  CryptoPP::SecBlock<char> bytes;
  const std::wstring ascii = L"0001-abcd ";
  ASSERT_TRUE(RecoveryTextToBytes(ascii.data(), ascii.size(), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0001-abcd ");
  const std::wstring umlaut = L"0001-\u00E4bcd";
  EXPECT_FALSE(RecoveryTextToBytes(umlaut.data(), umlaut.size(), bytes));
  EXPECT_EQ(bytes.size(), 0u);
  const std::wstring del = L"\u007F";
  EXPECT_TRUE(RecoveryTextToBytes(del.data(), del.size(), bytes));  // 127 is ASCII; the parser refuses it
}

}  // namespace
}  // namespace picosetup

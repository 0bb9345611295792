// Password bytes, key derivation and the protected key (Windows: NormalizeString,
// CryptProtectMemory).
#include <windows.h>

#include <dpapi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "crypto/key.h"
#include "crypto/locked_document.h"
#include "test_support.h"

namespace {

using cryptolayer::Key;
using cryptolayer::Params;
using cryptolayer::Result;
using cryptolayer::Salt;
using testsupport::ToHex;

// Same parameters as kSmall in key_core_test.cpp, so this password must give the same 64 bytes as
// kKey there.
constexpr Params kSmall{64, 2, 2};

CryptoPP::SecBlock<wchar_t> Wide(std::wstring_view text) {
  return CryptoPP::SecBlock<wchar_t>(text.data(), text.size());
}

// Returns "failed" instead of hex when PasswordBytes refuses, so a refusal shows up as a mismatch.
std::string Utf8Hex(std::wstring_view password) {
  CryptoPP::SecByteBlock utf8;
  if (!cryptolayer::PasswordBytes(Wide(password), utf8)) return "failed";
  return ToHex({utf8.data(), utf8.size()});
}

Salt CountingSalt() {
  Salt salt;
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i);
  return salt;
}

// Uses EXPECT, because gtest's ASSERT cannot be used in a function that returns a value; a failed
// step is recorded and the test goes on.
Key Derive(std::wstring_view password, const Params& params = kSmall, const Salt& salt = CountingSalt()) {
  CryptoPP::SecByteBlock utf8;
  EXPECT_TRUE(cryptolayer::PasswordBytes(Wide(password), utf8));
  Key key;
  EXPECT_EQ(cryptolayer::DeriveKey(utf8, params, salt, key), Result::Ok);
  return key;
}

// The key's 64 bytes in the clear, the way the layer itself gets them.
std::string Material(const Key& key) {
  // Unprotects a copy, so the key object itself stays protected. CryptUnprotectMemory works in
  // place on a multiple of CRYPTPROTECTMEMORY_BLOCK_SIZE, which 64 bytes is, and SAME_PROCESS ties
  // it to this process.
  CryptoPP::SecByteBlock plain(key.material.data(), key.material.size());
  if (!::CryptUnprotectMemory(plain.data(), static_cast<DWORD>(plain.size()), CRYPTPROTECTMEMORY_SAME_PROCESS)) {
    return "unprotect failed";
  }
  return ToHex({plain.data(), plain.size()});
}

TEST(PasswordBytes, NormalisesToNfcAndEncodesUtf8) {
  struct Case {
    const wchar_t* password;
    const char* utf8;
  };
  // Each case pairs UTF-16 input with the UTF-8 bytes expected after NFC. Composed and decomposed
  // forms of a letter agree, the jamo compose, U+212B maps to U+00C5, and U+0958 decomposes to two
  // code points that never recompose.
  const Case cases[] = {
      {L"abc", "616263"},
      {L"", ""},
      {L"\u00e9", "c3a9"},                     // é composed
      {L"e\u0301", "c3a9"},                    // é decomposed
      {L"\u1100\u1161\u11a8", "eab081"},       // Hangul jamo compose to one syllable
      {L"\u212b", "c385"},                     // Angstrom sign becomes Å
      {L"\u0958", "e0a495e0a4bc"},             // excluded from composition: stays two
      {L"\U0001F511", "f09f9491"},             // a surrogate pair
      {L"a\xD800" L"b", "61efbfbd62"},         // unpaired surrogate: used as typed
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Hex(c.password), c.utf8) << "password #" << (&c - cases);

  // NFC can need more room than the input: a long run of characters that decompose.
  std::wstring many(5000, L'\u0958');
  std::string want;
  for (int i = 0; i < 5000; ++i) want += "e0a495e0a4bc";
  EXPECT_EQ(Utf8Hex(many), want);
}

std::wstring SystemNfc(const std::wstring& text) {
  // A result that does not fit the 256 units makes NormalizeString return 0 or less, which reads
  // as "(failed)" here.
  wchar_t out[256] = {};
  const int written = ::NormalizeString(NormalizationC, text.data(), static_cast<int>(text.size()), out, 256);
  return written > 0 ? std::wstring(out, written) : L"(failed)";
}

std::wstring OwnNfc(const std::wstring& text) {
  CryptoPP::SecBlock<wchar_t> out;
  if (!cryptolayer::NormalizeNfc(CryptoPP::SecBlock<wchar_t>(text.data(), text.size()), out)) return L"(failed)";
  return std::wstring(out.data(), out.size());
}

std::wstring Utf16(std::uint32_t c) {
  if (c < 0x10000) return std::wstring(1, static_cast<wchar_t>(c));
  // Above U+FFFF a surrogate pair is built. U+1F511 minus 0x10000 is 0xF511; its top bits 0x3D
  // give 0xD83D and its low 10 bits 0x111 give 0xDD11.
  return {static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)), static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
}

TEST(PasswordBytes, TheProgramsOwnNormalisationIsTheSystems) {
  // Passwords of documents made before the program normalised by itself went through the
  // system's NormalizeString; the program's own must give the same text, or they stop opening.
  std::size_t differing = 0;
  std::wstring examples;
  // Every code point from U+0001 to U+10FFFF on its own, except the surrogate range.
  for (std::uint32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::wstring text = Utf16(c);
    const std::wstring system = SystemNfc(text);
    // Code points the system refuses are skipped, so only disagreements on text that both sides
    // accept count.
    if (system == L"(failed)" || OwnNfc(text) == system) continue;
    // Up to eight differing code points go into the message, while the count covers them all.
    if (++differing <= 8) examples += L" U+" + std::to_wstring(c);
  }
  EXPECT_EQ(differing, 0u) << "code points (decimal):" << std::string(examples.begin(), examples.end());

  // Letters, combining marks, jamo and precomposed characters from several scripts, so random
  // mixes of up to eight exercise composition and mark ordering together.
  const std::uint32_t pool[] = {'a', 'e', 'A', 'o', 'u', 'C', 0x300, 0x301, 0x302, 0x303, 0x308, 0x30A, 0x30C,
                                0x323, 0x327, 0x328, 0x345, 0x3B1, 0x3B9, 0x313, 0x314, 0x342, 0x1100, 0x1161,
                                0x11A8, 0xAC00, 0xAC01, 0x915, 0x93C, 0x958, 0xB47, 0xB3E, 0xB57, 0xDD9, 0xDCF,
                                0xDCA, 0x212B, 0x2126, 0x1E9B, 0x1EA1, 0x11099, 0x110BA, 0x1D15E, 0x1D165,
                                0x5B0, 0x5B9, 0x5D0, 0x3099, 0x304B, 0x30CF, 0x309A, 0xE9, 0xC5, 0x1FA};
  // A fixed seed makes the 30000 strings the same on every run, so a failing round can be
  // reproduced.
  std::mt19937 random(20261213);
  for (int round = 0; round < 30000; ++round) {
    std::wstring text;
    for (std::size_t n = 1 + random() % 8; n > 0; --n) text += Utf16(pool[random() % std::size(pool)]);
    ASSERT_EQ(OwnNfc(text), SystemNfc(text)) << "round " << round;
  }
}

// Where a copy of the password could be left: any committed, writable private memory of the
// process (the heaps among it), outside the one buffer the test itself holds it in.
std::size_t CopiesInMemory(const CryptoPP::SecBlock<wchar_t>& password, std::size_t from, std::size_t count) {
  const auto* own = reinterpret_cast<const char*>(password.data());
  const auto* needle = reinterpret_cast<const char*>(password.data() + from);
  const std::size_t bytes = count * sizeof(wchar_t);
  std::size_t copies = 0;
  MEMORY_BASIC_INFORMATION info{};
  // Walks the address space region by region from address 0, each step starting where the last
  // region ended, until VirtualQuery fails.
  for (const char* at = nullptr; ::VirtualQuery(at, &info, sizeof info) == sizeof info;
       at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
    const auto* base = static_cast<const char*>(info.BaseAddress);
    // Only committed private read-write pages that are not guard pages are read, since touching a
    // guard page would trip it.
    const bool readable = info.State == MEM_COMMIT && info.Type == MEM_PRIVATE &&
                          (info.Protect & PAGE_READWRITE) && !(info.Protect & PAGE_GUARD);
    // Steps by wchar_t size and only where the whole match fits in the region, so copies crossing
    // a region boundary are not counted.
    for (std::size_t i = 0; readable && i + bytes <= info.RegionSize; i += sizeof(wchar_t)) {
      // Skips start positions inside the test's own password buffer, where the needle itself lies.
      if (base + i >= own && base + i < own + password.size() * sizeof(wchar_t)) continue;
      // Comparing the first byte before memcmp keeps the scan cheap.
      if (base[i] == needle[0] && std::memcmp(base + i, needle, bytes) == 0) ++copies;
    }
    if (reinterpret_cast<std::uintptr_t>(base) + info.RegionSize >= 0x7FFFFFFF0000ull) break;
  }
  return copies;
}

TEST(PasswordBytes, LeavesNoCopyOfThePasswordBehind) {
  // The system's normalisation leaves its scratch copy of the text on the process heap, so
  // the program normalises by itself. Letters (some followed by accents to compose) drawn
  // now, so that no earlier copy can be found, compared eight at a time as the memory scan does.
  std::random_device random;
  // Letters plus three accented letters and two combining marks, so some characters compose with
  // the one before them.
  const wchar_t alphabet[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\u010d\u0159\u00e9\u0301\u0308";
  for (int round = 0; round < 3; ++round) {
    CryptoPP::SecBlock<wchar_t> password(24);
    // Size minus one leaves out the string's terminating null.
    for (wchar_t& c : password) c = alphabet[random() % (std::size(alphabet) - 1)];
    CryptoPP::SecByteBlock utf8;
    ASSERT_TRUE(cryptolayer::PasswordBytes(password, utf8));
    // Windows of 8 characters at offsets 0, 4, 8, 12 and 16 cover all 24, each overlapping the
    // next by four.
    for (std::size_t from = 0; from + 8 <= password.size(); from += 4) {
      EXPECT_EQ(CopiesInMemory(password, from, 8), 0u) << "round " << round << ", letters " << from << "-" << from + 7;
    }
  }
}

TEST(DeriveKey, GivesTheArgon2idMaterialProtectedInMemory) {
  const Key key = Derive(L"correct horse battery staple");
  EXPECT_EQ(Material(key),
            "805be135cece599aea2a0526542ee89f1d68caf80668045fbc14893d4637ae61"
            "b23ce55d1fe0842a6c4910891440bc3da439d01c1e3df4c66c19ccea33bb4f0b");
  // The key records the parameters and salt it was derived with, and deviceKind 0 for a password
  // alone.
  EXPECT_EQ(key.memoryKiB, 64u);
  EXPECT_EQ(key.passes, 2u);
  EXPECT_EQ(key.lanes, 2);
  EXPECT_EQ(key.salt, CountingSalt());
  EXPECT_EQ(key.deviceKind, 0);
  EXPECT_TRUE(cryptolayer::KeyUsable(key));
}

TEST(DeriveKey, SamePasswordInEitherFormGivesTheSameKey) {
  const Key composed = Derive(L"P\u00e4ssw\u00f6rd \u00c5ngstr\u00f6m");
  const Key decomposed = Derive(L"Pa\u0308sswo\u0308rd A\u030angstro\u0308m");
  EXPECT_TRUE(cryptolayer::KeysEqual(composed, decomposed));
  // One letter in another case, or another salt, gives a different key.
  EXPECT_FALSE(cryptolayer::KeysEqual(composed, Derive(L"P\u00e4ssw\u00f6rd \u00c5ngstr\u00f6M")));
  EXPECT_FALSE(cryptolayer::KeysEqual(composed, Derive(L"P\u00e4ssw\u00f6rd \u00c5ngstr\u00f6m", kSmall, Salt{})));
  EXPECT_TRUE(cryptolayer::KeysEqual(Derive(L""), Derive(L""))) << "an empty password derives";
}

TEST(DeriveKey, RefusesParametersOutOfBoundsWithoutRunning) {
  // Each set breaks one bound: memory, memory per lane, passes of 0 or 17, or lanes of 0 or 17.
  const Params bad[] = {{2097153, 3, 4}, {127, 3, 16}, {64, 0, 2}, {64, 17, 2}, {64, 2, 0}, {640, 2, 17}};
  CryptoPP::SecByteBlock utf8;
  for (const Params& p : bad) {
    Key key;
    EXPECT_EQ(cryptolayer::DeriveKey(utf8, p, CountingSalt(), key), Result::BadHeader)
        << p.memoryKiB << "/" << p.passes << "/" << int(p.lanes);
    // A refused derivation leaves the key unusable.
    EXPECT_FALSE(cryptolayer::KeyUsable(key));
  }
}

TEST(CombineResponse, SameResponseSameKeyAnotherResponseCannotOpen) {
  CryptoPP::SecByteBlock utf8, seed, challenge;
  ASSERT_TRUE(cryptolayer::PasswordBytes(Wide(L"correct horse battery staple"), utf8));
  ASSERT_EQ(cryptolayer::DeriveDeviceSeed(utf8, kSmall, CountingSalt(), seed), Result::Ok);
  ASSERT_TRUE(cryptolayer::DeviceChallenge(seed, CountingSalt(), challenge));
  CryptoPP::SecByteBlock response(32), otherResponse(32);
  for (int i = 0; i < 32; ++i) {
    response[i] = static_cast<std::uint8_t>(0x80 + i);
    otherResponse[i] = static_cast<std::uint8_t>(0x80 + i);
  }
  // Differs from response in its last bit only.
  otherResponse[31] ^= 1;

  Key first, again, other;
  ASSERT_EQ(cryptolayer::CombineResponse(seed, response, kSmall, CountingSalt(), first), Result::Ok);
  ASSERT_EQ(cryptolayer::CombineResponse(seed, response, kSmall, CountingSalt(), again), Result::Ok);
  ASSERT_EQ(cryptolayer::CombineResponse(seed, otherResponse, kSmall, CountingSalt(), other), Result::Ok);
  EXPECT_EQ(first.deviceKind, 2);
  // Same seed, response and salt as kCombined in key_core_test.cpp, so the key's material is
  // exactly CombineMaterial's output.
  EXPECT_EQ(Material(first),
            "c42d9750b2818daca5df4680a2dda5444e94341070a70b02e9c55133040980d3"
            "7735b5366c58868e4f007ab6e6349c42e3409e3e8bd792fae4770191eb955a28");
  EXPECT_TRUE(cryptolayer::KeysEqual(first, again));
  EXPECT_FALSE(cryptolayer::KeysEqual(first, Derive(L"correct horse battery staple")));

  cryptolayer::Document document;
  document.text = testsupport::Secure(std::string_view("needs the board"));
  std::vector<std::uint8_t> locked;
  ASSERT_EQ(cryptolayer::Encrypt(first, document, locked), Result::Ok);
  // Offset 18 is the header's device byte, so Encrypt writes the key's deviceKind there.
  EXPECT_EQ(locked[18], 2) << "device byte";
  cryptolayer::Document opened;
  EXPECT_EQ(cryptolayer::Decrypt(locked, again, opened), Result::Ok);
  // A response one bit off gives a key whose tags do not match.
  EXPECT_EQ(cryptolayer::Decrypt(locked, other, opened), Result::AuthFailed);

  Key untouched;
  // Zero lanes here is Internal, not BadHeader as from DeriveDeviceSeed; an empty response or a
  // 32-byte seed is Internal too.
  EXPECT_EQ(cryptolayer::CombineResponse(seed, response, {64, 2, 0}, CountingSalt(), untouched), Result::Internal);
  EXPECT_EQ(cryptolayer::CombineResponse(seed, CryptoPP::SecByteBlock(0), kSmall, CountingSalt(), untouched),
            Result::Internal);
  EXPECT_EQ(cryptolayer::CombineResponse(CryptoPP::SecByteBlock(32), response, kSmall, CountingSalt(), untouched),
            Result::Internal);
  EXPECT_FALSE(cryptolayer::KeyUsable(untouched));
}

TEST(KeysEqual, AnythingButTwoUsableKeysIsNotEqual) {
  const Key key = Derive(L"x");
  Key empty, truncated = key;
  // Material cut to 32 bytes makes the key unusable.
  truncated.material.resize(32);
  EXPECT_TRUE(cryptolayer::KeysEqual(key, key));
  EXPECT_FALSE(cryptolayer::KeysEqual(key, empty));
  // An unusable key equals nothing, not even itself, so two unset keys never match.
  EXPECT_FALSE(cryptolayer::KeysEqual(empty, empty));
  EXPECT_FALSE(cryptolayer::KeysEqual(truncated, truncated));
  EXPECT_FALSE(cryptolayer::KeyUsable(truncated));
}

}  // namespace

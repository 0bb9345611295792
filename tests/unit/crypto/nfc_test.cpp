// The program's own normalisation (form C) of passwords.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "crypto/nfc.h"

namespace {

using CodePoints = std::vector<std::uint32_t>;

// Code points to wchar_t units: UTF-16 on Windows, one unit per code point natively.
std::wstring Units(const CodePoints& text) {
  // Code points from U+10000 up are split into a surrogate pair only when wchar_t has two bytes.
  // For example, U+1F511 minus 0x10000 is 0xF511; its top ten bits, 0x3D, give 0xD83D and its low
  // ten bits, 0x111, give 0xDD11.
  std::wstring units;
  for (std::uint32_t c : text) {
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
      units += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<wchar_t>(c);
    }
  }
  return units;
}

// Encodes by code point range into one to four bytes, with no check for surrogates or values past
// U+10FFFF. For example, 0xE9 becomes 0xC0|3 and 0x80|0x29, that is C3 A9.
std::string Utf8(const CodePoints& text) {
  std::string out;
  for (std::uint32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
              static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

// Reverses Units: on a two-byte wchar_t a high surrogate is joined with the unit after it, so D83D
// DD11 gives 0x1F511 again.
CodePoints Decode(const std::wstring& units) {
  CodePoints out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    auto c = static_cast<std::uint32_t>(units[i]);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    out.push_back(c);
  }
  return out;
}

// A failed normalisation turns into the text "(failed)", so a comparison shows the failure rather
// than an empty result.
std::wstring Nfc(const std::wstring& text) {
  CryptoPP::SecBlock<wchar_t> out;
  if (!cryptolayer::NfcOfUtf16(text.data(), text.size(), out)) return L"(failed)";
  return std::wstring(out.data(), out.size());
}

std::string NfcUtf8(const std::string& text) {
  CryptoPP::SecByteBlock out;
  if (!cryptolayer::NfcOfUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out)) return "(failed)";
  return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST(Nfc, ComposesOrdersAndBlocksAsTheStandardSays) {
  struct Case {
    CodePoints text;
    CodePoints nfc;
    const char* what;
  };
  const Case cases[] = {
      {{}, {}, "empty"},
      {{'p', 'a', 0xE9, 0x10D, 0x4E2D}, {'p', 'a', 0xE9, 0x10D, 0x4E2D}, "already composed"},
      {{'e', 0x301}, {0xE9}, "a letter and its accent"},
      {{0x212B}, {0xC5}, "a singleton (Angstrom sign)"},
      {{0x958}, {0x915, 0x93C}, "excluded from composition"},
      {{0x1100, 0x1161, 0x11A8}, {0xAC01}, "Hangul jamo"},
      {{0xAC00, 0x11A8}, {0xAC01}, "a syllable and a trailing consonant"},
      {{0x1100, 0x301, 0x1161}, {0x1100, 0x301, 0x1161}, "jamo kept apart by a mark"},
      {{'q', 0x307, 0x323}, {'q', 0x323, 0x307}, "marks put in canonical order"},
      {{'a', 0x307, 0x323}, {0x1EA1, 0x307}, "order first, then the mark below composes"},
      {{'a', 0x305, 0x301}, {'a', 0x305, 0x301}, "a mark of the same class blocks"},
      {{0x301, 'e'}, {0x301, 'e'}, "a leading mark composes with nothing"},
      {{'A', 0x30A, 0x301}, {0x1FA}, "two compositions in a row"},
      {{0xC5, 0x301, 'x', 0x327, 0x301}, {0x1FA, 'x', 0x327, 0x301}, "composes across a run"},
      {{0x1E9B, 0x323}, {0x1E9B, 0x323}, "a composite whose pair is blocked stays"},
      {{0xB47, 0x300, 0xB3E}, {0xB47, 0x300, 0xB3E}, "two starters kept apart by a mark"},
      {{0x1D15E}, {0x1D157, 0x1D165}, "beyond the BMP, excluded"},
      {{0x11099, 0x110BA}, {0x1109A}, "beyond the BMP, composed"},
  };
  // Both sides go through Units, so on a two-byte wchar_t the cases beyond the BMP reach the
  // normaliser as surrogate pairs.
  for (const Case& c : cases) EXPECT_EQ(Nfc(Units(c.text)), Units(c.nfc)) << c.what;
}

TEST(Nfc, RefusesUnpairedSurrogatesAndBrokenUtf8) {
  // Only a two-byte wchar_t can carry unpaired surrogates; elsewhere each unit is a whole code
  // point, so the check is skipped.
  if (sizeof(wchar_t) == 2) {
    for (const std::wstring& bad : {std::wstring{L'a', wchar_t(0xD800)}, std::wstring{wchar_t(0xD800), L'b'},
                                    std::wstring{wchar_t(0xDC00)}}) {
      EXPECT_EQ(Nfc(bad), L"(failed)");
    }
  }
  // The UTF-8 path must give the same answers as the UTF-16 cases, both for a letter and its
  // accent and for the excluded character beyond the BMP.
  EXPECT_EQ(NfcUtf8("e\xCC\x81"), "\xC3\xA9");
  EXPECT_EQ(NfcUtf8("\xF0\x9D\x85\x9E"), "\xF0\x9D\x85\x97\xF0\x9D\x85\xA5");
  // Each string breaks a UTF-8 rule: a cut-off sequence, two overlong forms, an encoded surrogate,
  // a value past U+10FFFF, a stray continuation byte and a byte that never occurs.
  for (const std::string& bad : {std::string("\xC3"), std::string("\xC0\xAF"), std::string("\xE0\x80\xAF"),
                                  std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80"), std::string("a\x80"),
                                  std::string("\xFF")}) {
    EXPECT_EQ(NfcUtf8(bad), "(failed)") << "bytes of length " << bad.size();
  }
}

TEST(Nfc, IsStableOnItsOwnResult) {
  // NFC(NFC(x)) == NFC(x), and the UTF-8 and UTF-16 paths agree, over random mixes of the
  // characters that take part in composition.
  const std::uint32_t pool[] = {'a', 'e', 'A', 'o', 'u', 0x300, 0x301, 0x302, 0x308, 0x30A, 0x323, 0x327, 0x328,
                                0x345, 0x3B1, 0x313, 0x342, 0x1100, 0x1161, 0x11A8, 0xAC00, 0x915, 0x93C, 0xB47,
                                0xB3E, 0xB57, 0x212B, 0x1E9B, 0x11099, 0x110BA, 0x1D15E, 0x1D165, 0x5B0, 0x5B9};
  // The fixed seed makes every run draw the same texts, so a reported round can be repeated.
  std::mt19937 random(20261213);
  for (int round = 0; round < 20000; ++round) {
    // Each text holds one to eight code points drawn from the pool.
    CodePoints text(1 + random() % 8);
    for (auto& c : text) c = pool[random() % std::size(pool)];
    const std::wstring once = Nfc(Units(text));
    ASSERT_EQ(Nfc(once), once) << "round " << round;
    // The UTF-8 path on the raw text must match the UTF-16 result after it is decoded back to code
    // points and re-encoded as UTF-8.
    ASSERT_EQ(NfcUtf8(Utf8(text)), Utf8(Decode(once))) << "round " << round;
  }
}

}  // namespace

// Which passwords are surely their own NFC, so that the system's normalisation is not asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "crypto/nfc_stable.h"

namespace {

// Lets a braced list that mixes character literals and numbers become the vector of 16-bit unit
// values that the cases hold.
std::vector<std::uint32_t> Units(std::initializer_list<std::uint32_t> units) { return units; }

TEST(SurelyNfc, TellsTextsThatNeedNoNormalisationFromTheRest) {
  struct Case {
    std::vector<std::uint32_t> units;  // UTF-16 code units
    bool sure;
    const char* what;
  };
  // A true verdict means the text may skip the system's normalisation. False only means it is not
  // vouched for: broken surrogates, an unassigned code point and the top noncharacter are also
  // false.
  const Case cases[] = {
      {{}, true, "empty"},
      {Units({'p', 'a', 's', 's', ' ', '1', '!'}), true, "ASCII"},
      {Units({0xE9, 0x10D, 0x159, 0x16F, 0x17E, 0xDF}), true, "composed Latin letters (é č ř ů ž ß)"},
      {Units({0x3B1, 0x3AC, 0x436, 0x4E2D, 0x6587, 0xAC00, 0x5D0}), true, "Greek, Cyrillic, CJK, a Hangul syllable, Hebrew"},
      {Units({0xD83D, 0xDD11}), true, "a surrogate pair (U+1F511)"},
      {Units({'e', 0x301}), false, "a combining accent"},
      {Units({0x212B}), false, "Angstrom sign, which NFC replaces"},
      {Units({0x958}), false, "a letter excluded from composition"},
      {Units({0x1100, 0x1161}), false, "conjoining jamo"},
      {Units({0xAC00, 0x11A8}), false, "a syllable followed by a trailing consonant"},
      {Units({0x0B47, 0x0B3E}), false, "a vowel sign that composes with the one before"},
      {Units({'a', 0xD800}), false, "high surrogate at the end"},
      {Units({0xD800, 'b'}), false, "high surrogate without its low half"},
      {Units({0xDC00, 'b'}), false, "lone low surrogate"},
      {Units({0x378}), false, "unassigned code point"},
      {Units({0x10FFFF}), false, "noncharacter at the top"},
  };
  for (const Case& c : cases) {
    // The empty case passes the data pointer of an empty vector with a count of zero, and still
    // expects true.
    EXPECT_EQ(cryptolayer::SurelyNfc(c.units.data(), c.units.size()), c.sure) << c.what;
  }
}

TEST(SurelyNfc, EveryCodePointBelowCombiningMarksIsStable) {
  // What nearly every password is made of: asking nothing of the system for these is the point.
  for (std::uint32_t c = 0; c < 0x300; ++c) EXPECT_TRUE(cryptolayer::NfcStableCodePoint(c)) << c;
  // Every combining mark in U+0300 to U+036F is refused, apart from the one exception excused
  // below.
  for (std::uint32_t c = 0x300; c < 0x370; ++c) {
    if (c != 0x34F) EXPECT_FALSE(cryptolayer::NfcStableCodePoint(c)) << c;  // U+034F has class 0
  }
  // One past U+10FFFF, outside Unicode, is refused too.
  EXPECT_FALSE(cryptolayer::NfcStableCodePoint(0x110000));
}

}  // namespace

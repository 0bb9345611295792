/*
 * Tests Pack and Unpack of a Document as a list of records. Each record is a tag byte, a 4-byte
 * little-endian length and the value; a 0 tag ends the list, and zeros pad the result to a whole
 * 4096-byte block. The tests check the padding sizes, the fixed field order and exact bytes, and a
 * round trip. Malformed lists are refused and leave no field behind, while unknown or repeated
 * tags are tolerated. IsLanguageTag is checked on which tag shapes it accepts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/document.h"
#include "test_support.h"

namespace {

using cryptolayer::Document;
using testsupport::Hex;
using testsupport::Secure;
using testsupport::Text;

Document WithText(std::size_t length, char fill = 'x') {
  Document d;
  const std::string text(length, fill);
  d.text = Secure(text);
  return d;
}

// A failed Pack is recorded as a test failure, but whatever bytes were produced are still
// returned.
std::vector<std::uint8_t> Packed(const Document& d) {
  CryptoPP::SecByteBlock plaintext;
  EXPECT_TRUE(cryptolayer::Pack(d, plaintext));
  return {plaintext.begin(), plaintext.end()};
}

bool Unpacks(const std::vector<std::uint8_t>& bytes, Document& d) {
  return cryptolayer::Unpack(bytes.data(), bytes.size(), d);
}

// A record: tag, length, value.
std::vector<std::uint8_t> Record(std::uint8_t tag, std::vector<std::uint8_t> value) {
  std::vector<std::uint8_t> r{tag};
  const auto n = static_cast<std::uint32_t>(value.size());
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  r.insert(r.end(), value.begin(), value.end());
  return r;
}

std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A lone 0 byte is the end tag.
const std::vector<std::uint8_t> kEnd{0};

TEST(Pack, PadsToTheNextWholeBlockAndAlwaysLeavesRoomForTheEndTag) {
  struct Case {
    std::size_t textLength;
    std::size_t size;
  };
  // The text record costs 5 bytes of head.
  const Case cases[] = {
      {0, 4096},       {4090, 4096},    {4091, 8192},  // records of 4095 and 4096 bytes
      {8186, 8192},    {8187, 12288},   {100000, 102400},
  };
  for (const Case& c : cases) {
    const auto bytes = Packed(WithText(c.textLength));
    EXPECT_EQ(bytes.size(), c.size) << "text of " << c.textLength;
    // The byte right after the text record must be the end tag, even when the record fills a block
    // exactly.
    EXPECT_EQ(bytes[5 + c.textLength], 0) << "no end tag after a text of " << c.textLength;
  }
}

TEST(Pack, WritesEveryFieldInItsFixedOrderThenZeros) {
  Document d;
  d.text = Secure(std::string_view("Hi"));
  d.language = "pt-BR";
  d.hideFromCapture = 1;
  d.lockMinutes = 0;
  d.fontName = "Consolas";
  d.fontSize = 11;
  d.windowHeight = 0x01020304;
  d.windowWidth = 800;
  const auto bytes = Packed(d);
  // Tags go out in the order 1, 2, 3, 4, 5, 7, 8, 9, and tag 6 is never written. Numbers are
  // little-endian: a width of 800 is 20 03 00 00. A lock time of 0 is still written, and the hide
  // flag takes one byte.
  const auto want = Hex(
      "01 02000000 4869"
      "02 04000000 20030000"
      "03 04000000 04030201"
      "04 04000000 0b000000"
      "05 08000000 436f6e736f6c6173"
      "07 04000000 00000000"
      "08 01000000 01"
      "09 05000000 70742d4252");
  ASSERT_EQ(bytes.size(), 4096u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + want.size()), want);
  // The first zero after the records is the end tag; the rest is padding.
  for (std::size_t i = want.size(); i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << "at " << i;
}

TEST(Pack, LeavesOutALanguageThatWouldNotReadBack) {
  Document d = WithText(3);
  d.language = "1x";
  const auto bytes = Packed(d);
  // The text record fills bytes 0 to 7, so byte 8 is the next tag. Because "1x" is not a valid tag
  // and gets no record, byte 8 is the end tag.
  EXPECT_EQ(bytes[8], 0) << "only the text record is written";
}

TEST(Unpack, ReadsBackWhatPackWrote) {
  Document d;
  d.text = Secure(std::string_view("line one\r\nline two \xC5\xBE"));
  d.windowWidth = 1280;
  d.windowHeight = 720;
  d.fontSize = 14;
  d.fontName = "";
  d.lockMinutes = 30;
  d.hideFromCapture = 0;
  d.language = "zh-Hans";
  Document back;
  ASSERT_TRUE(Unpacks(Packed(d), back));
  EXPECT_EQ(Text(back.text), Text(d.text));
  EXPECT_EQ(back.windowWidth, d.windowWidth);
  EXPECT_EQ(back.windowHeight, d.windowHeight);
  EXPECT_EQ(back.fontSize, d.fontSize);
  EXPECT_EQ(back.fontName, d.fontName);
  EXPECT_EQ(back.lockMinutes, d.lockMinutes);
  EXPECT_EQ(back.hideFromCapture, d.hideFromCapture);
  EXPECT_EQ(back.language, d.language);

  // A document packed with only empty text unpacks with every setting zero or unset.
  Document onlyText;
  ASSERT_TRUE(Unpacks(Packed(WithText(0)), onlyText));
  EXPECT_EQ(onlyText.text.size(), 0u);
  EXPECT_FALSE(onlyText.windowWidth || onlyText.windowHeight || onlyText.fontSize ||
               onlyText.fontName || onlyText.lockMinutes || onlyText.hideFromCapture ||
               onlyText.language);
}

TEST(Unpack, RefusesMalformedRecordLists) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Each refused case breaks one rule. The list must end with an end tag after the last record. A
  // head must have 5 bytes, and a length must fit in what remains. Width, lock minutes and font
  // size take exactly 4 bytes, and the hide flag exactly 1.
  const Case cases[] = {
      {"empty plaintext", {}},
      {"last record ends exactly at the end", Record(1, {'a', 'b'})},
      {"head cut short", {1, 2, 0, 0}},
      {"length beyond the end", Cat({Record(1, {'a'}), {1, 9, 0, 0, 0, 'x'}, kEnd})},
      {"length near 2^32", Cat({{1, 0xFF, 0xFF, 0xFF, 0xFF}, kEnd})},
      {"window width of 3 bytes", Cat({Record(1, {}), Record(2, {1, 2, 3}), kEnd})},
      {"lock minutes of 5 bytes", Cat({Record(7, {1, 2, 3, 4, 5}), kEnd})},
      {"font size of 0 bytes", Cat({Record(4, {}), kEnd})},
      {"hide flag of 2 bytes", Cat({Record(8, {1, 1}), kEnd})},
      {"no end tag, only an unknown record to the end", Record(200, {1, 2, 3})},
  };
  for (const Case& c : cases) {
    // The document starts with text and a font size, so the checks below show that a refused list
    // clears what was there.
    Document d = WithText(10);
    d.fontSize = 3;
    EXPECT_FALSE(Unpacks(c.bytes, d)) << c.what;
    EXPECT_EQ(d.text.size(), 0u) << c.what << ": text left behind";
    EXPECT_FALSE(d.fontSize) << c.what << ": setting left behind";
  }
}

TEST(Unpack, ToleratesWhatALaterVersionMightWrite) {
  // Retired and unknown tags are skipped, a language that is not a tag is dropped, a
  // repeated tag wins with its last value, and bytes after the end tag are not looked at.
  const auto bytes = Cat({Record(6, {9, 9, 9}), Record(1, {'o', 'l', 'd'}), Record(200, {}),
                          Record(9, {'9', 'x'}), Record(2, {0x20, 3, 0, 0}),
                          Record(1, {'n', 'e', 'w'}), Record(255, {1}), kEnd,
                          {0xFF, 0xFF, 0xFF, 0x01, 0x02}});
  Document d;
  ASSERT_TRUE(Unpacks(bytes, d));
  EXPECT_EQ(Text(d.text), "new");
  EXPECT_EQ(d.windowWidth, 800u);
  EXPECT_FALSE(d.windowHeight) << "a width alone stays alone; the caller ignores it";
  EXPECT_FALSE(d.language);

  Document minimal;
  ASSERT_TRUE(Unpacks(kEnd, minimal)) << "a single end tag is an empty document";
  EXPECT_EQ(minimal.text.size(), 0u);
}

TEST(IsLanguageTag, AcceptsTheShapeOfTheCatalogTagsOnly) {
  struct Case {
    const char* tag;
    bool ok;
  };
  // Accepted tags start with a 2- or 3-letter primary part, followed by hyphen-separated parts of
  // up to 8 characters. A total of 35 bytes is allowed and 36 is refused. Empty parts,
  // underscores, spaces and non-ASCII bytes are refused.
  const Case cases[] = {
      {"cs", true},        {"pt-BR", true},      {"zh-Hans", true},     {"ast", true},
      {"es-419", true},    {"en-a-bbb-x-a", true}, {"sr-Latn-RS", true},
      {"de-12345678", true}, {"de-123456789", false},
      {"c", false},        {"", false},          {"1x", false},         {"c3", false},
      {"abcd", false},     {"en--US", false},    {"en-", false},        {"-en", false},
      {"en_US", false},    {"en US", false},     {"\xC4\x8D" "es", false},
      {"ab-cdefgh-ijklmnop-qrstuvwx-yz01234", true},   // 35 bytes
      {"ab-cdefgh-ijklmnop-qrstuvwx-yz012345", false},  // 36 bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cryptolayer::IsLanguageTag(reinterpret_cast<const std::uint8_t*>(c.tag),
                                         std::strlen(c.tag)),
              c.ok)
        << '"' << c.tag << '"';
  }
}

}  // namespace

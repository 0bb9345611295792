// Both cipher layers over raw key material: the round trip, and every way a stored
// document can be altered or cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/sealing.h"
#include "test_support.h"

namespace {

using cryptolayer::Document;
using cryptolayer::Header;
using cryptolayer::Result;
using testsupport::Secure;
using testsupport::Text;

// Fixture holding 64 bytes of key material and a header whose cost settings, device kind, salt and
// nonces are all set by hand rather than drawn.
struct Sealed : ::testing::Test {
  std::vector<std::uint8_t> material = std::vector<std::uint8_t>(64);
  Header header;

  Sealed() {
    for (int i = 0; i < 64; ++i) material[i] = static_cast<std::uint8_t>(i * 7 + 1);
    header.memoryKiB = 262144;
    header.passes = 3;
    header.lanes = 4;
    header.deviceKind = 2;
    header.salt.fill(0x5A);
    header.gcmNonce.fill(0x11);
    header.xchachaNonce.fill(0x22);
  }

  // A sealing result other than Ok is recorded as a test failure without stopping the test, and
  // whatever out holds is returned.
  std::vector<std::uint8_t> Seal(const Document& d) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(cryptolayer::detail::SealDocument(material.data(), header, d, out), Result::Ok);
    return out;
  }

  // Seals plaintext bytes exactly as given, outside the record layout, so tests can build
  // authentic documents whose content does not parse.
  std::vector<std::uint8_t> SealRaw(const std::vector<std::uint8_t>& plaintext) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(cryptolayer::detail::SealPlaintext(material.data(), header, Secure(plaintext), out),
              Result::Ok);
    return out;
  }

  // What decryption does once the key is unprotected.
  Result Open(std::span<const std::uint8_t> bytes, Document& d,
              const std::vector<std::uint8_t>* key = nullptr) {
    // The header is parsed first. If it is refused, the document is cleared and that result is
    // returned without the body being looked at. The optional key lets a test open the document
    // with other material.
    Header parsed;
    const Result r = cryptolayer::ParseHeader(bytes, parsed);
    if (r != Result::Ok) {
      d = Document{};
      return r;
    }
    return cryptolayer::detail::OpenDocument(bytes, parsed, (key ? *key : material).data(), d);
  }
};

TEST_F(Sealed, RoundTripsTextAndSettingsAtTheBlockBoundaries) {
  for (std::size_t length : {0u, 1u, 4090u, 4091u, 8186u, 8187u, 1u << 20}) {
    Document d;
    std::string text(length, 'a');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    d.text = Secure(text);
    d.fontName = "Consolas";
    d.language = "cs";
    const auto bytes = Seal(d);
    // Each record costs 5 bytes plus its data: the text, the 8-byte font name and the 2-byte
    // language.
    const std::size_t records = (5 + length) + (5 + 8) + (5 + 2);
    // Rounds up to the next multiple of 4096 strictly above the record total, and 119 bytes of
    // overhead come on top. Length 0 gives 25 bytes and a 4096-byte body; 1 MiB gives 1048601
    // bytes and a 1052672-byte body.
    const std::size_t n = records / 4096 * 4096 + 4096;
    ASSERT_EQ(bytes.size(), n + 119) << "text of " << length;

    Document back;
    // Filled beforehand, so the check shows that Open replaces existing text rather than keeping
    // it or appending to it.
    back.text = Secure(std::string_view("stale"));
    ASSERT_EQ(Open(bytes, back), Result::Ok) << "text of " << length;
    EXPECT_EQ(Text(back.text), text);
    EXPECT_EQ(back.fontName, d.fontName);
    EXPECT_EQ(back.language, d.language);
    // A setting that was never set before sealing comes back unset.
    EXPECT_FALSE(back.fontSize);
  }
}

TEST_F(Sealed, TheHeaderIsWrittenInTheClearAndTheBodyIsNot) {
  Document d;
  d.text = Secure(std::string_view("secret words secret words secret words"));
  const auto bytes = Seal(d);
  // The first 87 bytes must be exactly what WriteHeader produces for the fixture's header.
  std::vector<std::uint8_t> expected(87);
  cryptolayer::detail::WriteHeader(header, expected.data());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
  const std::string body(bytes.begin() + 87, bytes.end());
  EXPECT_EQ(body.find("secret"), std::string::npos);
  // The padding must not show either: no long run of equal bytes in the ciphertext.
  std::size_t run = 1, longest = 1;
  // Scans the ciphertext from offset 87 on, comparing each byte with the one before it.
  for (std::size_t i = 88; i < bytes.size(); ++i) {
    run = bytes[i] == bytes[i - 1] ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  EXPECT_LT(longest, 8u);
}

TEST_F(Sealed, EverySingleByteChangeIsRefused) {
  Document d;
  d.text = Secure(std::string_view("a small saved document"));
  d.lockMinutes = 5;
  const auto original = Seal(d);
  // A small document takes one 4096-byte block plus the 119 bytes of overhead, 4215 bytes, and
  // every one of them is altered below.
  ASSERT_EQ(original.size(), 4096u + 119);
  std::size_t badHeader = 0, authFailed = 0;
  auto bytes = original;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (int delta = 1; delta < 256; ++delta) {
      // Adds every delta from 1 to 255 modulo 256, so each byte takes every other value once.
      bytes[at] = static_cast<std::uint8_t>(original[at] + delta);
      Document back;
      const Result r = Open(bytes, back);
      if (r == Result::BadHeader) ++badHeader;
      else if (r == Result::AuthFailed) ++authFailed;
      else if (r == Result::OldDeviceKind && at == 18 && bytes[at] == 1) {}  // refused as well
      else FAIL() << "byte " << at << " changed by " << delta << " gave result " << int(r);
      // Whatever the refusal, the document must come back with no text.
      ASSERT_EQ(back.text.size(), 0u);
    }
    // Restores the byte, so that the next position is the only one altered.
    bytes[at] = original[at];
  }
  // Only the magic, version, device byte and the bounds can tell before the tags do.
  EXPECT_GT(badHeader, 0u);
  // AuthFailed must account for more than 4000 × 255 of the changes, so nearly every position is
  // left to the tags to catch.
  EXPECT_GT(authFailed, 4000u * 255);
}

TEST_F(Sealed, EveryTruncationAndExtensionIsRefused) {
  Document d;
  d.text = Secure(std::string_view("cut me short"));
  const auto original = Seal(d);
  for (std::size_t size = 0; size < original.size(); ++size) {
    Document back;
    // Every prefix shorter than 119 bytes is refused by header parsing, and every longer one by
    // authentication.
    const Result r = Open(std::span(original).first(size), back);
    EXPECT_EQ(r, size < 119 ? Result::BadHeader : Result::AuthFailed) << "cut to " << size;
  }
  // A single trailing byte of either value also fails authentication rather than being ignored.
  for (std::uint8_t extra : {0x00, 0xFF}) {
    auto longer = original;
    longer.push_back(extra);
    Document back;
    EXPECT_EQ(Open(longer, back), Result::AuthFailed);
  }
}

TEST_F(Sealed, AnotherKeyOrASwappedHalfIsAuthFailed) {
  Document d;
  d.text = Secure(std::string_view("text"));
  const auto bytes = Seal(d);
  auto other = material;
  // A single flipped bit in the last byte must already fail.
  other[63] ^= 1;
  auto swapped = material;
  // Exchanges the two 32-byte halves, so opening must fail unless each half is used in its own
  // place.
  std::rotate(swapped.begin(), swapped.begin() + 32, swapped.end());
  Document back;
  EXPECT_EQ(Open(bytes, back, &other), Result::AuthFailed);
  EXPECT_EQ(Open(bytes, back, &swapped), Result::AuthFailed);
}

TEST_F(Sealed, AuthenticRecordsThatDoNotParseAreAuthFailed) {
  // An empty plaintext makes the smallest document, 119 bytes, whose tags verify but
  // which holds no end tag.
  const auto empty = SealRaw({});
  ASSERT_EQ(empty.size(), 119u);
  Document back;
  EXPECT_EQ(Open(empty, back), Result::AuthFailed);

  std::vector<std::uint8_t> badRecord(4096, 0);
  badRecord[0] = 2;  // window width with a length of 3
  badRecord[1] = 3;
  EXPECT_EQ(Open(SealRaw(badRecord), back), Result::AuthFailed);
  EXPECT_EQ(back.text.size(), 0u);

  // Padding is not checked: a plaintext that is not zero after the end tag still opens.
  std::vector<std::uint8_t> noisyPadding(4096, 0xA5);
  // A text record of type 1 with a four-byte length of 2, low byte first, then "ok", then the end
  // tag 0 at offset 7. The 0xA5 filler after the end tag is ignored.
  noisyPadding[0] = 1;
  noisyPadding[1] = 2;
  noisyPadding[2] = noisyPadding[3] = noisyPadding[4] = 0;
  noisyPadding[5] = 'o';
  noisyPadding[6] = 'k';
  noisyPadding[7] = 0;
  ASSERT_EQ(Open(SealRaw(noisyPadding), back), Result::Ok);
  EXPECT_EQ(Text(back.text), "ok");
}

// A header the reader would refuse is never sealed: such a document would verify byte for
// byte after saving and then never open. The limits themselves are written and read back.
TEST_F(Sealed, HeadersTheReaderRefusesAreNeverWritten) {
  struct Case {
    std::uint32_t memoryKiB, passes;
    std::uint8_t lanes, device;
    Result want;
  };
  // The accepted corners mark out the ranges: memory up to 2097152 KiB, passes and lanes from 1 to
  // 16, and device kind 0 or 2. The memory floor follows the lanes: 8 KiB passes with one lane,
  // and 128 passes but 127 fails with sixteen.
  const Case cases[] = {
      {2097152, 16, 16, 0, Result::Ok},        {128, 1, 16, 2, Result::Ok},
      {8, 1, 1, 0, Result::Ok},                {2097153, 3, 4, 0, Result::Internal},
      {127, 3, 16, 0, Result::Internal},       {0, 3, 4, 0, Result::Internal},
      {262144, 0, 4, 0, Result::Internal},     {262144, 17, 4, 0, Result::Internal},
      {262144, 3, 0, 0, Result::Internal},     {262144, 3, 17, 0, Result::Internal},
      {262144, 3, 4, 1, Result::Internal},     {262144, 3, 4, 3, Result::Internal},
      {0xFFFFFFFF, 0xFFFFFFFF, 255, 255, Result::Internal},
  };
  Document d;
  d.text = Secure(std::string_view("never unreadable"));
  for (const Case& c : cases) {
    header.memoryKiB = c.memoryKiB;
    header.passes = c.passes;
    header.lanes = c.lanes;
    header.deviceKind = c.device;
    const std::string what = std::to_string(c.memoryKiB) + "/" + std::to_string(c.passes) + "/" +
                             std::to_string(c.lanes) + " device " + std::to_string(c.device);
    // Both outputs start non-empty, so a refusal can be seen to clear them.
    std::vector<std::uint8_t> out{1, 2, 3};
    EXPECT_EQ(cryptolayer::detail::SealDocument(material.data(), header, d, out), c.want) << what;
    std::vector<std::uint8_t> raw{1, 2, 3};
    EXPECT_EQ(cryptolayer::detail::SealPlaintext(material.data(), header, Secure(std::vector<std::uint8_t>(4096, 0)),
                                                 raw),
              c.want)
        << what;
    if (c.want != Result::Ok) {
      EXPECT_TRUE(out.empty() && raw.empty()) << what;
      continue;
    }
    // An accepted header must also open again, not just seal.
    Document back;
    ASSERT_EQ(Open(out, back), Result::Ok) << what;
    EXPECT_EQ(Text(back.text), "never unreadable");
  }
}

}  // namespace

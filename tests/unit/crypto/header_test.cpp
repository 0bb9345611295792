/*
 * Checks the locked-document header reader against the exact byte layout and its bounds. Locked
 * builds a file through WriteHeader with fixed salt and nonce bytes and a body of 0xEE filler, so
 * reading and writing can be compared byte for byte. Every check hands ParseHeader a whole file,
 * because its length is judged too, and expects Ok, BadHeader or OldDeviceKind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "crypto/header.h"
#include "test_support.h"

namespace {

using cryptolayer::Header;
using cryptolayer::Result;

// A sound header of the given parameters followed by an empty body (two tags).
std::vector<std::uint8_t> Locked(std::uint32_t memoryKiB = 262144, std::uint32_t passes = 3,
                                 std::uint8_t lanes = 4, std::uint8_t device = 0,
                                 std::size_t body = 32) {
  Header h;
  h.memoryKiB = memoryKiB;
  h.passes = passes;
  h.lanes = lanes;
  h.deviceKind = device;
  for (std::size_t i = 0; i < h.salt.size(); ++i) h.salt[i] = static_cast<std::uint8_t>(0xA0 + i);
  for (std::size_t i = 0; i < h.gcmNonce.size(); ++i) h.gcmNonce[i] = static_cast<std::uint8_t>(0x10 + i);
  for (std::size_t i = 0; i < h.xchachaNonce.size(); ++i) h.xchachaNonce[i] = static_cast<std::uint8_t>(0x20 + i);
  // The body defaults to 32 bytes, two 16-byte tags. With the 87-byte header that makes the
  // 119-byte minimum tested below.
  std::vector<std::uint8_t> bytes(cryptolayer::kHeaderSize + body, 0xEE);
  cryptolayer::detail::WriteHeader(h, bytes.data());
  return bytes;
}

Result Parse(const std::vector<std::uint8_t>& bytes) {
  Header h;
  return cryptolayer::ParseHeader(bytes, h);
}

TEST(ParseHeader, ReadsEveryFieldFromItsOffset) {
  // Layout in order: 8 magic bytes, version byte 3, memory as a little-endian u32 (00000400 reads
  // as 0x00040000, 262144 KiB), passes as a little-endian u32, a lanes byte, a device byte, 32
  // salt bytes, 12 GCM nonce bytes and 24 XChaCha20 nonce bytes, then the body.
  const auto bytes = testsupport::Hex(
      "5445535341525900 03 00000400 03000000 04 02"
      "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf"
      "101112131415161718191a1b"
      "202122232425262728292a2b2c2d2e2f3031323334353637"
      "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
  Header h;
  ASSERT_EQ(cryptolayer::ParseHeader(bytes, h), Result::Ok);
  EXPECT_EQ(h.memoryKiB, 262144u);
  EXPECT_EQ(h.passes, 3u);
  EXPECT_EQ(h.lanes, 4);
  EXPECT_EQ(h.deviceKind, 2);
  EXPECT_EQ(h.salt[0], 0xA0);
  EXPECT_EQ(h.salt[31], 0xBF);
  EXPECT_EQ(h.gcmNonce[0], 0x10);
  EXPECT_EQ(h.gcmNonce[11], 0x1B);
  EXPECT_EQ(h.xchachaNonce[0], 0x20);
  EXPECT_EQ(h.xchachaNonce[23], 0x37);
  // Locked with device 2 uses the same fill, so equal bytes show that WriteHeader produces exactly
  // what ParseHeader reads.
  EXPECT_EQ(bytes, Locked(262144, 3, 4, 2)) << "writing gives the same bytes";
}

TEST(ParseHeader, AppliesTheBoundsAndChecksInOrder) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Result want;
  };
  // Changes one byte of a sound file; offsets 0 to 7 hold the magic and 8 holds the version.
  auto with = [](std::size_t at, std::uint8_t value) {
    auto b = Locked();
    b[at] = value;
    return b;
  };
  // Bounds shown: version only 3. Device 0 or 2 is accepted, and 1 is OldDeviceKind only when
  // every other check passes. Memory is at most 2097152 KiB and at least 8 KiB per lane. Lanes and
  // passes run 1 to 16, and passes are read as a whole u32, so a set high byte fails.
  const Case cases[] = {
      {"written strengths", Locked(1048576, 3, 4, 0), Result::Ok},
      {"exactly 119 bytes", Locked(262144, 3, 4, 0, 32), Result::Ok},
      {"118 bytes", Locked(262144, 3, 4, 0, 31), Result::BadHeader},
      {"nothing", {}, Result::BadHeader},
      {"magic changed", with(3, 'X'), Result::BadHeader},
      {"magic without its zero", with(7, ' '), Result::BadHeader},
      {"version 2", with(8, 2), Result::BadHeader},
      {"version 4", with(8, 4), Result::BadHeader},
      {"device 2", Locked(262144, 3, 4, 2), Result::Ok},
      {"device 3", Locked(262144, 3, 4, 3), Result::BadHeader},
      {"device 255", Locked(262144, 3, 4, 255), Result::BadHeader},
      {"device 1", Locked(262144, 3, 4, 1), Result::OldDeviceKind},
      {"device 1 with 0 lanes", Locked(262144, 3, 0, 1), Result::BadHeader},
      {"device 1 in a short file", Locked(262144, 3, 4, 1, 10), Result::BadHeader},
      {"2 GiB with 16 lanes", Locked(2097152, 16, 16), Result::Ok},
      {"one KiB over 2 GiB", Locked(2097153, 3, 16), Result::BadHeader},
      {"memory u32 max", Locked(0xFFFFFFFF, 3, 4), Result::BadHeader},
      {"128 KiB for 16 lanes", Locked(128, 1, 16), Result::Ok},
      {"127 KiB for 16 lanes", Locked(127, 1, 16), Result::BadHeader},
      {"8 KiB, one lane", Locked(8, 1, 1), Result::Ok},
      {"0 lanes", Locked(262144, 3, 0), Result::BadHeader},
      {"17 lanes", Locked(262144, 3, 17), Result::BadHeader},
      {"0 passes", Locked(262144, 0, 4), Result::BadHeader},
      {"17 passes", Locked(262144, 17, 4), Result::BadHeader},
      {"passes with a high byte", Locked(262144, 0x01000003, 4), Result::BadHeader},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes), c.want) << c.what;
}

TEST(ParseHeader, LeavesNoFieldsBehindWhenRefusing) {
  Header h;
  ASSERT_EQ(cryptolayer::ParseHeader(Locked(), h), Result::Ok);
  // A refused parse resets the header, so values from the earlier successful parse do not survive.
  ASSERT_EQ(cryptolayer::ParseHeader(Locked(262144, 3, 17), h), Result::BadHeader);
  EXPECT_EQ(h.memoryKiB, 0u);
  EXPECT_EQ(h.salt[0], 0);
}

TEST(LooksLocked, NeedsTheWholeMagicOnly) {
  const auto doc = Locked();
  EXPECT_TRUE(cryptolayer::LooksLocked(doc));
  // The first 8 bytes are enough, because only the magic is compared.
  EXPECT_TRUE(cryptolayer::LooksLocked(std::span(doc).first(8)));
  EXPECT_FALSE(cryptolayer::LooksLocked(std::span(doc).first(7)));
  EXPECT_FALSE(cryptolayer::LooksLocked({}));
  EXPECT_FALSE(cryptolayer::LooksLocked(testsupport::Bytes("MZ\x90\x00 not ours")));
  EXPECT_FALSE(cryptolayer::LooksLocked(testsupport::Bytes("TESSARY!")));
}

}  // namespace

// Argon2 as the program calls it and the hardware-key steps, against values computed with
// an independent implementation (Python's cryptography package).
#include <argon2.h>
#include <gtest/gtest.h>

#include <string>

#include "crypto/key.h"
#include "crypto/material.h"
#include "crypto/primitives.h"
#include "test_support.h"

namespace {

using cryptolayer::Params;
using cryptolayer::Result;
using cryptolayer::Salt;
using testsupport::Secure;
using testsupport::ToHex;

constexpr const char* kPassword = "correct horse battery staple";
// Memory 64 KiB, 2 passes, 2 lanes, in the order Argon2id64 takes them.
constexpr Params kSmall{64, 2, 2};
// kKey is Argon2id of kPassword with kSmall and CountingSalt. kSeed is the same with the device
// label as associated data. kChallenge comes from kSeed, and kCombined from kSeed and the response
// bytes 0x80 to 0x9F.
constexpr const char* kKey =
    "805be135cece599aea2a0526542ee89f1d68caf80668045fbc14893d4637ae61"
    "b23ce55d1fe0842a6c4910891440bc3da439d01c1e3df4c66c19ccea33bb4f0b";
constexpr const char* kSeed =
    "545a9c7f22e008d0b00925ab50a1d9b9d3014d698680cd2176cbb0a212a3eebd"
    "28edcc38e56393f3a1dfabfccb628460a898a0937c7b49f4497e5d5260fdc7e8";
constexpr const char* kChallenge = "fa10bfa7d922cece8fd1b2b50d83d0f200ca2a99dea467b218def68b19409401";
constexpr const char* kCombined =
    "c42d9750b2818daca5df4680a2dda5444e94341070a70b02e9c55133040980d3"
    "7735b5366c58868e4f007ab6e6349c42e3409e3e8bd792fae4770191eb955a28";

// Salt bytes 0, 1, ..., 31.
Salt CountingSalt() {
  Salt salt;
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i);
  return salt;
}

// ToHex takes a byte span, so the block's data and size are passed as one.
std::string Hex(const CryptoPP::SecByteBlock& block) { return ToHex({block.data(), block.size()}); }

TEST(Argon2Call, Argon2idVersion13WithLanesAsThreads) {
  CryptoPP::SecByteBlock out;
  const auto password = Secure(std::string_view(kPassword));
  // Arguments: password, memory in KiB, passes, lanes, salt, associated data, output; {} is an
  // empty password or no associated data.
  ASSERT_EQ(cryptolayer::detail::Argon2id64({password.data(), password.size()}, 64, 2, 2,
                                            CountingSalt(), {}, out),
            Result::Ok);
  EXPECT_EQ(Hex(out), kKey);

  CryptoPP::SecByteBlock empty;
  ASSERT_EQ(cryptolayer::detail::Argon2id64({}, 8, 1, 1, CountingSalt(), {}, empty), Result::Ok)
      << "an empty password is accepted";
  EXPECT_EQ(Hex(empty),
            "01e7c586c6ad3479fc5f7fe16c9aea7678238c2fdbc07dd241f325d25b3276d6"
            "63d43e6085bce90161ce427d43a1a6c6301a4beca58c9d8f95c69e7bebd6e3ff");
}

TEST(Argon2Call, ChecksTheBoundsBeforeRunningAndMapsErrors) {
  struct Case {
    std::uint32_t memoryKiB, passes;
    std::uint8_t lanes;
  };
  // Each case breaks one bound: memory over 2097152 KiB or under 8 KiB per lane (127 for 16 lanes,
  // 7 for one), passes of 0 or 17, lanes of 0 or 17.
  const Case outOfBounds[] = {{2097153, 1, 1}, {127, 1, 16}, {64, 0, 1}, {64, 17, 1},
                              {64, 1, 0},      {4096, 1, 17}, {7, 1, 1}};
  for (const Case& c : outOfBounds) {
    CryptoPP::SecByteBlock out;
    EXPECT_EQ(cryptolayer::detail::Argon2id64({}, c.memoryKiB, c.passes, c.lanes, CountingSalt(), {}, out),
              Result::BadHeader)
        << c.memoryKiB << "/" << c.passes << "/" << int(c.lanes);
    // The refusal comes before Argon2 runs, so the output is never sized.
    EXPECT_EQ(out.size(), 0u);
  }
  CryptoPP::SecByteBlock out;
  // Associated data over 64 bytes is Internal, not BadHeader.
  EXPECT_EQ(cryptolayer::detail::Argon2id64({}, 64, 1, 1, CountingSalt(), std::string(65, 'a'), out),
            Result::Internal)
      << "associated data over 64 bytes";

  // Only allocation failure has its own result; other Argon2 codes shown become Internal.
  EXPECT_EQ(cryptolayer::detail::FromArgon2Error(ARGON2_OK), Result::Ok);
  EXPECT_EQ(cryptolayer::detail::FromArgon2Error(ARGON2_MEMORY_ALLOCATION_ERROR), Result::OutOfMemory);
  EXPECT_EQ(cryptolayer::detail::FromArgon2Error(ARGON2_THREAD_FAIL), Result::Internal);
  EXPECT_EQ(cryptolayer::detail::FromArgon2Error(ARGON2_MEMORY_TOO_LITTLE), Result::Internal);
}

TEST(DeviceScheme, SeedChallengeAndCombinationMatchTheirDefinitions) {
  const auto password = Secure(std::string_view(kPassword));
  CryptoPP::SecByteBlock seed;
  ASSERT_EQ(cryptolayer::DeriveDeviceSeed(password, kSmall, CountingSalt(), seed), Result::Ok);
  EXPECT_EQ(Hex(seed), kSeed) << "the device label is Argon2's associated data";
  // Same password, parameters and salt as kKey, so the difference comes from the associated data
  // alone.
  EXPECT_NE(Hex(seed), kKey);

  CryptoPP::SecByteBlock challenge;
  ASSERT_TRUE(cryptolayer::DeviceChallenge(seed, CountingSalt(), challenge));
  EXPECT_EQ(Hex(challenge), kChallenge);

  CryptoPP::SecByteBlock response(32), material;
  for (int i = 0; i < 32; ++i) response[i] = static_cast<std::uint8_t>(0x80 + i);
  ASSERT_EQ(cryptolayer::detail::CombineMaterial(seed, response, CountingSalt(), material), Result::Ok);
  EXPECT_EQ(Hex(material), kCombined);
}

TEST(DeviceScheme, RefusesSeedsAndResponsesOfTheWrongSize) {
  // Seeds must be 64 bytes and responses 32; one byte short, or empty, is refused as Internal.
  CryptoPP::SecByteBlock seed(64), shortSeed(63), response(32), shortResponse(31), material, challenge;
  EXPECT_FALSE(cryptolayer::DeviceChallenge(shortSeed, CountingSalt(), challenge));
  EXPECT_EQ(cryptolayer::detail::CombineMaterial(shortSeed, response, CountingSalt(), material), Result::Internal);
  EXPECT_EQ(cryptolayer::detail::CombineMaterial(seed, shortResponse, CountingSalt(), material), Result::Internal);
  EXPECT_EQ(cryptolayer::detail::CombineMaterial(seed, CryptoPP::SecByteBlock(0), CountingSalt(), material),
            Result::Internal);
  // After these refusals the material stays empty.
  EXPECT_EQ(material.size(), 0u);

  const auto password = Secure(std::string_view(kPassword));
  // Seed derivation checks the Argon2 bounds and reports zero lanes as BadHeader.
  EXPECT_EQ(cryptolayer::DeriveDeviceSeed(password, {64, 2, 0}, CountingSalt(), seed), Result::BadHeader);
}

TEST(RandomSalt, DrawsThirtyTwoFreshBytesOrReportsInternal) {
  Salt a{}, b{};
  ASSERT_EQ(cryptolayer::RandomSalt(a), Result::Ok);
  ASSERT_EQ(cryptolayer::RandomSalt(b), Result::Ok);
  // Two 32-byte draws that matched would point to a broken source.
  EXPECT_NE(a, b);
  testsupport::ScriptedRandom random;
  random.Fail();
  EXPECT_EQ(cryptolayer::RandomSalt(a), Result::Internal);
  // On failure the salt is zeroed, not left holding the earlier draw.
  EXPECT_EQ(a, Salt{});
}

}  // namespace

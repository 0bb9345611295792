// Published test vectors, run through the same library calls the program makes.
#include <argon2.h>
#include <cryptopp/chachapoly.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/primitives.h"
#include "test_support.h"
#ifdef _WIN32
#include "crypto/argon2_dispatch.h"
#endif

namespace {

using cryptolayer::detail::Bytes;
using testsupport::Hex;
using testsupport::ToHex;

// AES-256-GCM, test cases 13 to 18 of McGrew and Viega, "The Galois/Counter Mode of
// Operation (GCM)": empty and one-block messages, with and without associated data, and
// IVs of 96, 64 and 480 bits.
struct GcmVector {
  // Every field is hex text that Hex turns into bytes when the case runs; number only appears in
  // failure messages.
  int number;
  const char* key;
  const char* iv;
  const char* plaintext;
  const char* aad;
  const char* ciphertext;
  const char* tag;
};

constexpr const char* kGcmKey = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
constexpr const char* kGcmPlain =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
// The same plaintext cut to 60 bytes, so cases 16 to 18 end in a partial 16-byte block.
constexpr const char* kGcmPlain60 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39";
constexpr const char* kGcmAad = "feedfacedeadbeeffeedfacedeadbeefabaddad2";

const GcmVector kGcm[] = {
    {13, "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {14, "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "00000000000000000000000000000000", "",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {15, kGcmKey, "cafebabefacedbaddecaf888", kGcmPlain, "",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {16, kGcmKey, "cafebabefacedbaddecaf888", kGcmPlain60, kGcmAad,
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
    {17, kGcmKey, "cafebabefacedbad", kGcmPlain60, kGcmAad,
     "c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0"
     "feb582d33934a4f0954cc2363bc73f7862ac430e64abe499f47c9b1f",
     "3a337dbf46a792c45e454913fe2ea8f2"},
    {18, kGcmKey,
     "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728"
     "c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b39b",
     kGcmPlain60, kGcmAad,
     "5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf4"
     "0fc0c3b780f244452da3ebf1c5d82cdea2418997200ef82e44ae7e3f",
     "a44a8266ee1c8eb0c8b5d4cf5ae9f19a"},
};

TEST(KnownAnswers, AesGcmMcGrewViegaCases13To18) {
  for (const GcmVector& v : kGcm) {
    const auto key = Hex(v.key), iv = Hex(v.iv), plain = Hex(v.plaintext), aad = Hex(v.aad);
    // One byte more than the plaintext keeps data() pointing into a real buffer when the plaintext
    // is empty, as in case 13. The extra byte is dropped before comparing.
    std::vector<std::uint8_t> out(plain.size() + 1), tag(16);
    cryptolayer::detail::GcmEncrypt(key.data(), iv, aad, plain.data(), plain.size(), out.data(), tag.data());
    out.pop_back();
    EXPECT_EQ(ToHex(out), v.ciphertext) << "case " << v.number;
    EXPECT_EQ(ToHex(tag), v.tag) << "case " << v.number;

    std::vector<std::uint8_t> back(plain.size() + 1);
    // Decrypts into a fresh buffer, again one byte longer, and must give back the original
    // plaintext.
    EXPECT_TRUE(cryptolayer::detail::GcmDecrypt(key.data(), iv, aad, out.data(), out.size(),
                                                tag.data(), back.data()))
        << "case " << v.number;
    back.pop_back();
    EXPECT_EQ(back, plain) << "case " << v.number;
    // One flipped tag bit must make decryption refuse.
    tag[15] ^= 1;
    EXPECT_FALSE(cryptolayer::detail::GcmDecrypt(key.data(), iv, aad, out.data(), out.size(),
                                                 tag.data(), back.data()))
        << "case " << v.number;
  }
}

TEST(KnownAnswers, XChaCha20Poly1305DraftAppendixA31) {
  const auto key = Hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const auto nonce = Hex("404142434445464748494a4b4c4d4e4f5051525354555657");
  const auto aad = Hex("50515253c0c1c2c3c4c5c6c7");
  const auto plain = testsupport::Bytes(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
      "the future, sunscreen would be it.");
  const std::string cipher =
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb"
      "731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b452"
      "2f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
      "21f9664c97637da9768812f615c68b13b52e";
  // Guards the plaintext length that the published ciphertext was made for.
  ASSERT_EQ(plain.size(), 114u);
  std::vector<std::uint8_t> out(plain.size()), tag(16);
  cryptolayer::detail::XChaChaEncrypt(key.data(), nonce, aad, plain.data(), plain.size(), out.data(), tag.data());
  EXPECT_EQ(ToHex(out), cipher);
  EXPECT_EQ(ToHex(tag), "c0875924c1c7987947deafd8780acf49");

  std::vector<std::uint8_t> back(plain.size());
  EXPECT_TRUE(cryptolayer::detail::XChaChaDecrypt(key.data(), nonce, aad, out.data(), out.size(),
                                                  tag.data(), back.data()));
  EXPECT_EQ(back, plain);
  auto otherAad = aad;
  // Changing only the associated data, with ciphertext and tag left intact, must also be refused.
  otherAad[0] ^= 0x80;
  EXPECT_FALSE(cryptolayer::detail::XChaChaDecrypt(key.data(), nonce, otherAad, out.data(),
                                                   out.size(), tag.data(), back.data()));
}

// The AEAD is assembled from the library's XChaCha20 and Poly1305 so that large inputs can
// be authenticated on a second thread; it must agree with the library's own AEAD class at
// every length, on both sides of the size where the second thread starts.
TEST(KnownAnswers, XChaCha20Poly1305AgreesWithTheLibraryAeadAtEveryLength) {
  // Key and nonce are fixed patterns, so both implementations encrypt the same input.
  std::vector<std::uint8_t> key(32), nonce(24);
  for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i * 5 + 3);
  for (int i = 0; i < 24; ++i) nonce[i] = static_cast<std::uint8_t>(200 - i);
  // Each interesting size is tried with its neighbours: around one 16-byte block, around 64 and
  // around 262144, plus sizes reaching past it by odd amounts.
  const std::size_t lengths[] = {0, 1, 15, 16, 17, 64, 65, 4112, 262143, 262144, 262145,
                                 3 * 131072 + 5, (1u << 20) + 4112};
  for (std::size_t aadSize : {0u, 12u, 87u}) {
    const std::vector<std::uint8_t> aad(aadSize, 0x5C);
    for (std::size_t n : lengths) {
      std::vector<std::uint8_t> plain(n);
      for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<std::uint8_t>(i * 31 + n);
      // Both outputs are zero-filled and one byte longer than n, so comparing whole vectors also
      // shows that neither side wrote past n bytes.
      std::vector<std::uint8_t> ours(n + 1), theirs(n + 1), ourTag(16), theirTag(16);
      cryptolayer::detail::XChaChaEncrypt(key.data(), nonce, aad, plain.data(), n, ours.data(), ourTag.data());
      // The library's ready-made AEAD gives the reference output for the same key, nonce and data.
      CryptoPP::XChaCha20Poly1305::Encryption library;
      library.SetKeyWithIV(key.data(), 32, nonce.data(), 24);
      // The library call takes the nonce again, together with the associated data, and writes a
      // 16-byte tag.
      library.EncryptAndAuthenticate(theirs.data(), theirTag.data(), 16, nonce.data(), 24, aad.data(), aadSize,
                                     plain.data(), n);
      ASSERT_EQ(ours, theirs) << n << " bytes, " << aadSize << " of associated data";
      ASSERT_EQ(ourTag, theirTag) << n << " bytes, " << aadSize << " of associated data";

      // In place as the document layer does it, and back.
      std::vector<std::uint8_t> inPlace = plain;
      // The extra zero byte gives the in-place buffer the same n+1 shape as theirs for the
      // comparison.
      inPlace.push_back(0);
      std::vector<std::uint8_t> tag(16);
      cryptolayer::detail::XChaChaEncrypt(key.data(), nonce, aad, inPlace.data(), n, inPlace.data(), tag.data());
      ASSERT_EQ(inPlace, theirs);
      ASSERT_EQ(tag, theirTag);
      std::vector<std::uint8_t> back(n + 1);
      // Decrypting the library's output with the program's own call checks agreement in the other
      // direction.
      ASSERT_TRUE(cryptolayer::detail::XChaChaDecrypt(key.data(), nonce, aad, theirs.data(), n, theirTag.data(),
                                                      back.data()));
      back.pop_back();
      ASSERT_EQ(back, plain);
      // For n > 0, one ciphertext bit in the middle is flipped and the tag is kept. With no
      // ciphertext at n = 0, the tag is flipped instead, so exactly one bit changes either way.
      theirs[n / 2] ^= n ? 0x40 : 0;
      theirTag[0] ^= n ? 0 : 1;
      EXPECT_FALSE(cryptolayer::detail::XChaChaDecrypt(key.data(), nonce, aad, theirs.data(), n, theirTag.data(),
                                                       back.data()))
          << "altered, " << n << " bytes";
    }
  }
}

TEST(KnownAnswers, HmacSha256Rfc4231Cases1To7) {
  struct Vector {
    std::vector<std::uint8_t> key, data;
    const char* mac;  // case 5 is published truncated to 128 bits
  };
  const std::vector<std::uint8_t> key131(131, 0xAA);
  const Vector vectors[] = {
      {std::vector<std::uint8_t>(20, 0x0B), testsupport::Bytes("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {testsupport::Bytes("Jefe"), testsupport::Bytes("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::vector<std::uint8_t>(20, 0xAA), std::vector<std::uint8_t>(50, 0xDD),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {Hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<std::uint8_t>(50, 0xCD),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::vector<std::uint8_t>(20, 0x0C), testsupport::Bytes("Test With Truncation"),
       "a3b6167473100ee06e0c796c2955552b"},
      {key131, testsupport::Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {key131,
       testsupport::Bytes("This is a test using a larger than block-size key and a larger than "
                          "block-size data. The key needs to be hashed before being used by the "
                          "HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  // number follows the table order, which matches the published case numbers 1 to 7.
  int number = 1;
  for (const Vector& v : vectors) {
    std::vector<std::uint8_t> mac(32);
    // Fed in two parts, as the challenge is (label, then salt).
    const std::size_t half = v.data.size() / 2;
    // Splits each message at half its length, for example case 1's 8 bytes into 4 and 4 and case
    // 3's 50 into 25 and 25. The MAC of the whole message must still come out.
    const Bytes parts[] = {Bytes(v.data).first(half), Bytes(v.data).subspan(half)};
    cryptolayer::detail::HmacSha256(v.key, parts, mac.data());
    const std::string want = v.mac;
    // Comparing only as many hex digits as the expected string holds lets case 5 check just its
    // 128 published bits.
    EXPECT_EQ(ToHex(mac).substr(0, want.size()), want) << "case " << number;
    ++number;
  }
}

TEST(KnownAnswers, HkdfSha256Rfc5869A1ToA3) {
  struct Vector {
    std::vector<std::uint8_t> ikm, salt, info;
    const char* okm;
  };
  // Half-open range: range(0xB0, 0x100) gives 80 bytes, 0xB0 through 0xFF.
  auto range = [](int from, int to) {
    std::vector<std::uint8_t> r;
    for (int i = from; i < to; ++i) r.push_back(static_cast<std::uint8_t>(i));
    return r;
  };
  const Vector vectors[] = {
      {std::vector<std::uint8_t>(22, 0x0B), range(0x00, 0x0D), range(0xF0, 0xFA),
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {range(0x00, 0x50), range(0x60, 0xB0), range(0xB0, 0x100),
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
       "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71"
       "cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {std::vector<std::uint8_t>(22, 0x0B), {}, {},
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  int number = 1;
  for (const Vector& v : vectors) {
    // The output length comes from the expected hex, so each vector asks for exactly as many bytes
    // as it publishes.
    std::vector<std::uint8_t> okm(Hex(v.okm).size());
    cryptolayer::detail::HkdfSha256(v.ikm, v.salt, v.info, okm.data(), okm.size());
    EXPECT_EQ(ToHex(okm), v.okm) << "A." << number;
    ++number;
  }
}

// RFC 9106 section 5.3: Argon2id, 32 KiB, 3 passes, 4 lanes, with secret and associated
// data, through argon2_ctx configured as the program configures it (lanes = threads).
std::string Rfc9106Argon2idTag() {
  std::vector<std::uint8_t> password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
  std::vector<std::uint8_t> tag(32);
  // Value-initialised, so every field not set below, such as the allocation callbacks, starts as
  // zero or null.
  argon2_context context{};
  context.out = tag.data();
  context.outlen = 32;
  context.pwd = password.data();
  context.pwdlen = 32;
  context.salt = salt.data();
  context.saltlen = 16;
  context.secret = secret.data();
  context.secretlen = 8;
  context.ad = ad.data();
  context.adlen = 12;
  context.t_cost = 3;
  context.m_cost = 32;
  context.lanes = 4;
  context.threads = 4;
  context.version = ARGON2_VERSION_13;
  context.flags = ARGON2_DEFAULT_FLAGS;
  // A failed call returns text that no hex tag can equal, so the comparison reports it.
  if (argon2_ctx(&context, Argon2_id) != ARGON2_OK) return "failed";
  return ToHex(tag);
}

constexpr const char* kRfc9106Tag = "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659";

TEST(KnownAnswers, Argon2idRfc9106Section5_3) { EXPECT_EQ(Rfc9106Argon2idTag(), kRfc9106Tag); }

#ifdef _WIN32
// Every build of the block mixing this CPU can run gives the published tag.
TEST(KnownAnswers, Argon2idRfc9106OnEveryPathTheCpuRuns) {
  // Paths are compared as numbers: every path above best must be refused, and every one up to it
  // accepted.
  const int best = qc_argon2_best_path();
  const int before = qc_argon2_current_path();
  EXPECT_EQ(before, best) << "the first use picks the best path";
  for (int path = QC_ARGON2_SSE2; path <= QC_ARGON2_AVX512; ++path) {
    // A path above best must be refused with 0 rather than selected.
    if (path > best) {
      EXPECT_EQ(qc_argon2_select_path(path), 0) << "path " << path << " allowed on a CPU without it";
      continue;
    }
    ASSERT_EQ(qc_argon2_select_path(path), 1);
    EXPECT_EQ(qc_argon2_current_path(), path);
    // Each selected path must reproduce the published tag from the same inputs.
    EXPECT_EQ(Rfc9106Argon2idTag(), kRfc9106Tag) << "path " << path;
  }
  // Puts the best path back, so later tests do not run on whichever path the loop left selected.
  qc_argon2_select_path(best);
  RecordProperty("argon2_best_path", best);  // 0 SSE2, 1 AVX2, 2 AVX-512F
}
#endif

}  // namespace

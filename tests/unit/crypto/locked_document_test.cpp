// The locked document end to end: Encrypt and Decrypt with derived, protected keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/locked_document.h"
#include "golden_document.inc"
#include "test_support.h"

namespace {

using cryptolayer::Document;
using cryptolayer::Key;
using cryptolayer::Params;
using cryptolayer::Result;
using cryptolayer::Salt;
using testsupport::Hex;
using testsupport::ScriptedRandom;
using testsupport::Secure;
using testsupport::Text;

// Same path as the program: wide text to NFC UTF-8 bytes, then DeriveKey.
Key Derive(std::wstring_view password, const Params& params, const Salt& salt) {
  CryptoPP::SecBlock<wchar_t> wide(password.data(), password.size());
  CryptoPP::SecByteBlock utf8;
  EXPECT_TRUE(cryptolayer::PasswordBytes(wide, utf8));
  Key key;
  EXPECT_EQ(cryptolayer::DeriveKey(utf8, params, salt, key), Result::Ok);
  return key;
}

// The golden document: its bytes were computed once with an independent implementation of
// the format and are pinned in golden_document.hex. The same inputs must give the same
// bytes for as long as the format is version 3.
constexpr Params kGoldenParams{256, 2, 2};
constexpr const wchar_t* kGoldenPassword = L"Zlat\u00fd kl\u00ed\u010d";
constexpr const char* kGoldenText =
    "Golden document\r\n\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xC3\xBAp\xC4\x9Bl "
    "\xC4\x8F\xC3\xA1\x62\x65lsk\xC3\xA9 \xC3\xB3\x64y.\r\n";

// Salt bytes 0xA0 to 0xBF, the same as in header_test.cpp's Locked.
Salt GoldenSalt() {
  Salt salt;
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(0xA0 + i);
  return salt;
}

// Sets the text and every setting, so the encoding of each is pinned by the golden bytes.
Document GoldenDocument() {
  Document d;
  d.text = Secure(std::string_view(kGoldenText));
  d.windowWidth = 1024;
  d.windowHeight = 768;
  d.fontSize = 12;
  d.fontName = "Consolas";
  d.lockMinutes = 15;
  d.hideFromCapture = 1;
  d.language = "cs";
  return d;
}

// 36 bytes: 12 for the GCM nonce, then 24 for XChaCha20, in the order Encrypt draws them.
std::vector<std::uint8_t> GoldenNonces() {
  std::vector<std::uint8_t> nonces;
  for (int i = 0x10; i < 0x1C; ++i) nonces.push_back(static_cast<std::uint8_t>(i));  // GCM
  for (int i = 0x20; i < 0x38; ++i) nonces.push_back(static_cast<std::uint8_t>(i));  // XChaCha20
  return nonces;
}

TEST(LockedDocument, GoldenBytesNeverDrift) {
  const auto golden = Hex(kGoldenDocumentHex);
  // 119 bytes of header and tags plus 4096 bytes of body.
  ASSERT_EQ(golden.size(), 4096u + 119);
  const Key key = Derive(kGoldenPassword, kGoldenParams, GoldenSalt());
  std::vector<std::uint8_t> locked;
  {
    // Kept in its own block so that the scripted nonces feed this Encrypt only.
    ScriptedRandom random(GoldenNonces());
    ASSERT_EQ(cryptolayer::Encrypt(key, GoldenDocument(), locked), Result::Ok);
    EXPECT_EQ(random.Left(), 0u) << "one 12-byte and one 24-byte draw, in that order";
  }
  ASSERT_EQ(locked.size(), golden.size());
  // Compared byte by byte so that a failure names the first offset that drifted.
  for (std::size_t i = 0; i < golden.size(); ++i) ASSERT_EQ(locked[i], golden[i]) << "first difference at " << i;

  // And the golden bytes open with the password typed in decomposed form.
  const Key again = Derive(L"Zlaty\u0301 kli\u0301c\u030c", kGoldenParams, GoldenSalt());
  Document opened;
  ASSERT_EQ(cryptolayer::Decrypt(golden, again, opened), Result::Ok);
  EXPECT_EQ(Text(opened.text), kGoldenText);
  EXPECT_EQ(opened.windowWidth, 1024u);
  EXPECT_EQ(opened.language, "cs");
}

TEST(LockedDocument, ReopensWithAKeyDerivedAgainFromThePassword) {
  const Salt salt = [] {
    Salt s;
    EXPECT_EQ(cryptolayer::RandomSalt(s), Result::Ok);
    return s;
  }();
  // 512 KiB over 4 lanes with one pass, and a fresh random salt.
  const Key key = Derive(L"h\u00e4rte Pr\u00fcfung", {512, 1, 4}, salt);
  Document d;
  d.text = Secure(std::string(100000, 'q'));
  d.lockMinutes = 0;
  std::vector<std::uint8_t> first, second;
  ASSERT_EQ(cryptolayer::Encrypt(key, d, first), Result::Ok);
  ASSERT_EQ(cryptolayer::Encrypt(key, d, second), Result::Ok);
  // Bytes 0 to 50 (magic, version, parameters, device byte and salt) depend only on the key. 51 to
  // 62 and 63 to 86 are the nonces drawn anew by each Encrypt, and from 87 on the body changes
  // with them.
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + 51, second.begin())) << "header up to the nonces";
  EXPECT_FALSE(std::equal(first.begin() + 51, first.begin() + 63, second.begin() + 51)) << "new GCM nonce";
  EXPECT_FALSE(std::equal(first.begin() + 63, first.begin() + 87, second.begin() + 63)) << "new XChaCha20 nonce";
  EXPECT_FALSE(std::equal(first.begin() + 87, first.begin() + 119, second.begin() + 87));

  const Key rederived = Derive(L"h\u00e4rte Pr\u00fcfung", {512, 1, 4}, salt);
  for (const auto* bytes : {&first, &second}) {
    Document opened;
    ASSERT_EQ(cryptolayer::Decrypt(*bytes, rederived, opened), Result::Ok);
    EXPECT_EQ(Text(opened.text), Text(d.text));
    EXPECT_EQ(opened.lockMinutes, 0u);
  }
  Document opened;
  // The same letters without their accents give a different key, not a normalised match.
  EXPECT_EQ(cryptolayer::Decrypt(first, Derive(L"harte Prufung", {512, 1, 4}, salt), opened), Result::AuthFailed);
}

TEST(LockedDocument, AlteredOrCutBytesNeverOpenAndLeaveNoText) {
  const auto golden = Hex(kGoldenDocumentHex);
  const Key key = Derive(kGoldenPassword, kGoldenParams, GoldenSalt());
  auto bytes = golden;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // Each byte is flipped in its low bit, its high bit and all bits, one at a time, and restored
    // before the next offset.
    for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
      bytes[at] = golden[at] ^ flip;
      // Starts from a filled document, so the checks show that a failed Decrypt clears the text
      // and settings.
      Document opened = GoldenDocument();
      const Result r = cryptolayer::Decrypt(bytes, key, opened);
      // Byte 18 flipped by 0x01 turns device 0 into 1, the older scheme; every other change is a
      // header refusal or a failed tag.
      ASSERT_TRUE(r == Result::BadHeader || r == Result::AuthFailed || (at == 18 && r == Result::OldDeviceKind))
          << "byte " << at << " ^ " << int(flip) << ": " << int(r);
      ASSERT_EQ(opened.text.size(), 0u);
      ASSERT_FALSE(opened.fontName || opened.windowWidth || opened.language);
    }
    bytes[at] = golden[at];
  }
  // Every prefix: below 119 bytes the header check refuses, and from 119 on the tags fail.
  for (std::size_t size = 0; size < golden.size(); ++size) {
    Document opened = GoldenDocument();
    const Result r = cryptolayer::Decrypt(std::span(golden).first(size), key, opened);
    ASSERT_EQ(r, size < 119 ? Result::BadHeader : Result::AuthFailed) << "cut to " << size;
    ASSERT_EQ(opened.text.size(), 0u);
  }
  // The device byte is authenticated like the rest: 0 to 2 is not a different key tried.
  bytes[18] = 2;
  Document opened;
  EXPECT_EQ(cryptolayer::Decrypt(bytes, key, opened), Result::AuthFailed);
}

TEST(LockedDocument, HeaderVerdictsComeBeforeTheKeyIsLookedAt) {
  auto golden = Hex(kGoldenDocumentHex);
  const Key none;
  Document opened;
  // A 118-byte file is refused even though no key is given.
  EXPECT_EQ(cryptolayer::Decrypt(std::span(golden).first(118), none, opened), Result::BadHeader);
  golden[18] = 1;
  EXPECT_EQ(cryptolayer::Decrypt(golden, none, opened), Result::OldDeviceKind);
  golden[18] = 0;
  // A sound header with an empty key gets as far as the key check.
  EXPECT_EQ(cryptolayer::Decrypt(golden, none, opened), Result::Internal) << "no key material";
}

TEST(LockedDocument, EncryptFailsCleanlyWithoutKeyOrRandomNumbers) {
  const Key key = Derive(L"pw", {64, 1, 1}, GoldenSalt());
  const Document d = GoldenDocument();
  std::vector<std::uint8_t> out{1, 2, 3};
  // Each failure clears the output; it starts non-empty to show this.
  EXPECT_EQ(cryptolayer::Encrypt(Key{}, d, out), Result::Internal);
  EXPECT_TRUE(out.empty());

  Key cut = key;
  // Material of 63 bytes, one short of 64, is refused.
  cut.material.resize(63);
  out = {1};
  EXPECT_EQ(cryptolayer::Encrypt(cut, d, out), Result::Internal);
  EXPECT_TRUE(out.empty());

  {
    // Only the 12 GCM nonce bytes are scripted, so the 24-byte draw fails.
    ScriptedRandom random(std::vector<std::uint8_t>(12, 0));  // the second nonce is not there
    out = {1};
    EXPECT_EQ(cryptolayer::Encrypt(key, d, out), Result::Internal);
    EXPECT_TRUE(out.empty());
  }
  // After the block, Encrypt draws from the normal source again and succeeds.
  ASSERT_EQ(cryptolayer::Encrypt(key, d, out), Result::Ok);
}

// The key's parameters go into the header as they are; a key outside what the reader
// accepts must be refused before anything is written, not turned into a document that
// saves and verifies and then never opens.
TEST(LockedDocument, EncryptRefusesAKeyTheReaderWouldRefuse) {
  const Key good = Derive(L"pw", {64, 1, 1}, GoldenSalt());
  const Document d = GoldenDocument();
  struct Case {
    const char* what;
    void (*change)(Key&);
  };
  // Each case sets one field to a value that ParseHeader would refuse or report as OldDeviceKind.
  const Case cases[] = {
      {"memory above 2 GiB", [](Key& k) { k.memoryKiB = 2097153; }},
      {"memory below 8 KiB a lane", [](Key& k) { k.lanes = 16; k.memoryKiB = 127; }},
      {"no passes", [](Key& k) { k.passes = 0; }},
      {"17 passes", [](Key& k) { k.passes = 17; }},
      {"no lanes", [](Key& k) { k.lanes = 0; }},
      {"17 lanes", [](Key& k) { k.lanes = 17; }},
      {"older device scheme", [](Key& k) { k.deviceKind = 1; }},
      {"unknown device kind", [](Key& k) { k.deviceKind = 3; }},
  };
  for (const Case& c : cases) {
    Key key = good;
    c.change(key);
    std::vector<std::uint8_t> out{1, 2, 3};
    // Every case comes back as Internal with the output cleared.
    EXPECT_EQ(cryptolayer::Encrypt(key, d, out), Result::Internal) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
  std::vector<std::uint8_t> out;
  // The unchanged key still encrypts, and its output opens.
  ASSERT_EQ(cryptolayer::Encrypt(good, d, out), Result::Ok);
  Document opened;
  EXPECT_EQ(cryptolayer::Decrypt(out, good, opened), Result::Ok);
}

}  // namespace

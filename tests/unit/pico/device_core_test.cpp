// The board's protocol core, driven through a fake board: the commands and their replies,
// the press and its time limit, the one-time-programmable rules and the restarts.
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_core.h"
#include "fake_board.h"
#include "sha256.h"

namespace {

using testboard::FakeBoard;

// Writes two lower-case digits per byte, high nibble first; the core accepts only lower case, as
// the upper-case C case in LineRules shows.
std::string Hex(const std::uint8_t* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// Deterministic bytes start, start + 7, start + 14, ... wrapping modulo 256, so different starts
// give different secrets and challenges without any randomness. The default of 32 bytes is the
// size the S and C commands carry.
std::vector<std::uint8_t> Pattern(std::uint8_t start, std::size_t size = 32) {
  std::vector<std::uint8_t> v(size);
  for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>(start + 7 * i);
  return v;
}

// Computes the expected answer with Crypto++ instead of the core's own hash and formats it as the
// core replies: "R " followed by 64 hex digits, 66 characters in all.
std::string ReferenceResponse(const std::vector<std::uint8_t>& secret, const std::vector<std::uint8_t>& challenge) {
  CryptoPP::HMAC<CryptoPP::SHA256> hmac(secret.data(), secret.size());
  std::uint8_t mac[32];
  hmac.CalculateDigest(mac, challenge.data(), challenge.size());
  return "R " + Hex(mac, 32);
}

// Locks a blank board and stores the secret, as the host's preparation does.
void Prepare(FakeBoard& board, const std::vector<std::uint8_t>& secret) {
  // L produces no immediate reply because it waits for the press; the press then brings OK.
  ASSERT_EQ(board.Send("L"), "");
  ASSERT_EQ(board.Press(), "OK");
  ASSERT_EQ(board.Send("S " + Hex(secret.data(), 32)), "");
  // A store ends in RESTART instead of OK, and the board stays silent until Boot runs qcd_init
  // again.
  ASSERT_EQ(board.Press(), "RESTART");
  ASSERT_EQ(board.restarts, 1);
  board.Boot();
}

// Each input's digest is known in advance; the one-million-byte input makes the running length
// cross many blocks.
TEST(DeviceHash, Sha256MatchesStandardVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    qcd_sha256 s;
    std::uint8_t digest[32];
    qcd_sha256_init(&s);
    // Uneven pieces cross the block boundaries in every way.
    std::size_t at = 0, piece = 1;
    while (at < c.input.size()) {
      // The last piece is cut down to what is left of the input.
      const std::size_t n = std::min(piece, c.input.size() - at);
      qcd_sha256_update(&s, reinterpret_cast<const std::uint8_t*>(c.input.data()) + at, n);
      at += n;
      // The next piece is piece * 3 mod 97 plus 1, always between 1 and 97 bytes: 1, 4, 13, 40,
      // 24, 73, 26 and so on.
      piece = piece * 3 % 97 + 1;
    }
    qcd_sha256_final(&s, digest);
    EXPECT_EQ(Hex(digest, 32), c.digest) << c.input.size();
  }
}

TEST(DeviceHash, HmacAgreesWithCryptoppForEveryKeyAndMessageLength) {
  // Key sizes sit around 64 bytes, the SHA-256 block size, so both HMAC key paths run: short keys
  // are padded and keys longer than a block are hashed first. Message sizes sit on and beside the
  // block and padding boundaries.
  for (std::size_t keySize : {0, 1, 20, 32, 63, 64, 65, 131}) {
    for (std::size_t size : {0, 1, 32, 55, 56, 64, 119, 200}) {
      const auto key = Pattern(1, keySize);
      const auto data = Pattern(9, size);
      std::uint8_t mac[32];
      qcd_hmac_sha256(key.data(), key.size(), data.data(), data.size(), mac);
      EXPECT_EQ("R " + Hex(mac, 32), ReferenceResponse(key, data)) << keySize << " " << size;
    }
  }
}

// Walks one board through its whole life: a blank board refuses C and S, L needs a press, S on a
// locked board needs a press and restarts, and only then does C answer.
TEST(DeviceCore, BlankBoardIsPreparedAndThenAnswersChallengesWithHmacOfItsSecret) {
  FakeBoard board(3);
  // The last two numbers are the revision passed to the constructor and the build, which FakeBoard
  // sets to 1.
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 EMPTY 3 1");
  const auto secret = Pattern(0x40);
  const auto challenge = Pattern(0x11);
  // Both commands are refused at once, without waiting for a press, and with different words:
  // EMPTY for the challenge and STATE for the store.
  EXPECT_EQ(board.Send("C " + Hex(challenge.data(), 32)), "E EMPTY");
  EXPECT_EQ(board.Send("S " + Hex(secret.data(), 32)), "E STATE");

  EXPECT_EQ(board.Send("L"), "");
  // waitingOn mirrors the platform's waiting callback: 1 while the lock awaits its press and 0
  // once it is answered.
  EXPECT_EQ(board.waitingOn, 1);
  EXPECT_EQ(board.Press(), "OK");
  EXPECT_EQ(board.waitingOn, 0);
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 LOCKED 3 1");
  EXPECT_EQ(board.Send("L"), "OK");  // already locked: no press needed

  EXPECT_EQ(board.Send("S " + Hex(secret.data(), 32)), "");
  EXPECT_EQ(board.Press(), "RESTART");
  EXPECT_EQ(board.restarts, 1);
  EXPECT_EQ(board.Send("V"), "");  // restarted: silent until booted again
  board.Boot();
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 READY 3 1");
  // A second store on a ready board is refused at once with E EXISTS, so no press is needed.
  EXPECT_EQ(board.Send("S " + Hex(secret.data(), 32)), "E EXISTS");

  EXPECT_EQ(board.Send("C " + Hex(challenge.data(), 32)), "");
  EXPECT_EQ(board.Press(), ReferenceResponse(secret, challenge));
  // The secret is nowhere in the core's state once the answer is out.
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&board.device);
  EXPECT_EQ(std::search(raw, raw + sizeof board.device, secret.begin(), secret.begin() + 8),
            raw + sizeof board.device);
}

// Three boards are prepared separately, two from start byte 1 and one from start byte 2, and each
// answers the same challenge.
TEST(DeviceCore, BoardsWithTheSameSecretAnswerAlikeAndOthersDiffer) {
  const auto challenge = Pattern(0x99);
  std::string answers[3];
  const std::uint8_t secrets[3] = {0x01, 0x01, 0x02};
  for (int i = 0; i < 3; ++i) {
    FakeBoard board;
    Prepare(board, Pattern(secrets[i]));
    board.Send("C " + Hex(challenge.data(), 32));
    answers[i] = board.Press();
    // 66 characters is "R " plus 64 hex digits.
    ASSERT_EQ(answers[i].size(), 66u);
  }
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_NE(answers[0], answers[2]);
}

// FakeBoard(2, 1) sets revision 2 and lock_needs_restart, so the lock answers RESTART instead of
// OK, and after Boot the status shows LOCKED.
TEST(DeviceCore, LockAnswersRestartWhenThePlatformNeedsAReset) {
  FakeBoard board(2, 1);
  board.Send("L");
  EXPECT_EQ(board.Press(), "RESTART");
  EXPECT_EQ(board.restarts, 1);
  board.Boot();
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 LOCKED 2 1");
}

// Wait advances in 10 ms ticks: 29990 ms stays short of the default 30 s limit and the next 20 ms
// crosses it. With press_timeout_ms set to 500, 480 ms passes in silence and 40 more time out.
// After the timeout the board is still EMPTY.
TEST(DeviceCore, CommandWithoutPressTimesOutAfterThirtySecondsOrTheShortenedLimit) {
  FakeBoard board;
  board.Send("L");
  EXPECT_EQ(board.Wait(29990), "");
  EXPECT_EQ(board.Wait(20), "E TIMEOUT");
  EXPECT_EQ(board.Press(), "");  // a late press does nothing
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 EMPTY 3 1");

  FakeBoard quick(3, 0, 500);
  quick.Send("L");
  EXPECT_EQ(quick.Wait(480), "");
  EXPECT_EQ(quick.Wait(40), "E TIMEOUT");
}

// A press flagged before L is not counted: Wait(100) stays silent and only the later Press locks.
// A press while nothing waits is dropped as well, so the later L still waits.
TEST(DeviceCore, OnlyAPressAfterTheCommandCounts) {
  FakeBoard board;
  board.pressed = true;  // pressed before the command, not yet polled
  board.Send("L");
  EXPECT_EQ(board.Wait(100), "");
  board.Press();
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 LOCKED 3 1");

  FakeBoard idle;
  idle.Press();  // nothing waits: discarded
  idle.Send("L");
  EXPECT_EQ(idle.Wait(100), "");
}

// While C waits, V is still answered at once. A second C replaces the first, so the single press
// answers the second challenge, and even 40 s later nothing arrives for the first.
TEST(DeviceCore, StatusIsAnsweredWhileACommandWaitsAndANewCommandReplacesTheWaitingOne) {
  FakeBoard board;
  Prepare(board, Pattern(5));
  const auto first = Pattern(1), second = Pattern(2);
  board.Send("C " + Hex(first.data(), 32));
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 READY 3 1");
  board.Send("C " + Hex(second.data(), 32));
  EXPECT_EQ(board.Press(), ReferenceResponse(Pattern(5), second));
  EXPECT_EQ(board.Wait(40000), "");  // the first one never answers
}

TEST(DeviceCore, LineRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> replies;
  };
  const std::string hex64(64, 'a');
  // A line of 81 or 5000 characters still brings just one E FORMAT, and the line after it is read
  // normally. Commands are case-sensitive with exactly one space, and a hex argument must be
  // exactly 64 lower-case hex digits.
  const Case cases[] = {
      {"V\r\n", {"TESSARY-PICO 2 EMPTY 3 1"}},
      {"\n\r\n\nV\n", {"TESSARY-PICO 2 EMPTY 3 1"}},  // empty lines are ignored
      {"v\n", {"E FORMAT"}},
      {"V \n", {"E FORMAT"}},
      {"X\nV\n", {"E FORMAT", "TESSARY-PICO 2 EMPTY 3 1"}},
      {std::string(80, 'V') + "\n", {"E FORMAT"}},
      {std::string(81, 'V') + "\nV\n", {"E FORMAT", "TESSARY-PICO 2 EMPTY 3 1"}},
      {std::string(5000, 'x') + "\n", {"E FORMAT"}},
      {std::string("\0\xff\x80V\n", 5), {"E FORMAT"}},
      {"C " + std::string(64, 'A') + "\n", {"E FORMAT"}},
      {"C " + std::string(63, 'a') + "\n", {"E FORMAT"}},
      {"C " + std::string(65, 'a') + "\n", {"E FORMAT"}},
      {"C  " + hex64 + "\n", {"E FORMAT"}},
      {"C " + std::string(62, 'a') + "g0\n", {"E FORMAT"}},
      {"C " + hex64 + "\n", {"E EMPTY"}},
      {"S " + hex64 + "\n", {"E STATE"}},
      {"S" + hex64 + "\n", {"E FORMAT"}},
      {"L\r\n", {}},  // waits for the press
  };
  for (const Case& c : cases) {
    FakeBoard board;
    // Byte by byte: line assembly must not depend on how the bytes arrive.
    for (char ch : c.bytes) {
      const auto b = static_cast<std::uint8_t>(ch);
      // The core's own clock is passed along, so feeding bytes this way adds no time.
      qcd_receive(&board.device, &b, 1, board.now);
    }
    EXPECT_EQ(board.sent, c.replies) << c.bytes.substr(0, 90);
  }
}

// Revision 9 and build 999 print exactly as given; revision 1 comes out as 2.
TEST(DeviceCore, StatusLineCarriesRevisionAndBuild) {
  FakeBoard board(9);
  board.platform.build = 999;
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 EMPTY 9 999");
  board.platform.build = 42;
  board.platform.revision = 1;  // out of range: never printed as such
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 EMPTY 2 42");
}

// With writes to the second lock row failing, the lock stops at step 1 and leaves PARTIAL, which
// is still reported after Boot; a retry without the injected failure completes the lock.
TEST(DeviceCore, FailedLockWritesAreReportedAndARetryFinishesTheLock) {
  FakeBoard board;
  board.failWriteRow = QCD_ROW_LOCK1;
  board.Send("L");
  EXPECT_EQ(board.Press(), "E OTP 1");
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 PARTIAL 3 1");
  board.Boot();  // and after a reset too
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 PARTIAL 3 1");
  board.failWriteRow = -1;
  board.Send("L");
  EXPECT_EQ(board.Press(), "OK");
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 LOCKED 3 1");
}

// Each row injects one failure and checks the step number in the E OTP reply, that no restart
// happened, and the state once the failures are cleared. Store rows lock first, with no failure
// set.
TEST(DeviceCore, OtpFaultsGiveTheirSteps) {
  struct Case {
    const char* what;
    int failWrite, extraBit, failRead;
    bool store;  // else lock
    const char* reply;
    const char* stateAfter;
  };
  const Case cases[] = {
      {"lock row write fails", QCD_ROW_LOCK0, -1, -1, false, "E OTP 1", "EMPTY"},
      {"lock row reads back wrong", -1, QCD_ROW_LOCK0, -1, false, "E OTP 2", "PARTIAL"},
      {"lock row unreadable", -1, -1, QCD_ROW_LOCK1, false, "E OTP 8", "PARTIAL"},
      {"secret row write fails", -1, -1, -1, true, "E OTP 4", "LOCKED"},
      {"secret row reads back wrong", -1, -1, -1, true, "E OTP 5", "LOCKED"},
      {"completion row fails", -1, -1, -1, true, "E OTP 6", "LOCKED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBoard board;
    if (c.store) {
      board.Send("L");
      ASSERT_EQ(board.Press(), "OK");
    }
    board.failWriteRow = c.failWrite;
    board.extraBitRow = c.extraBit;
    board.failReadRow = c.failRead;
    if (c.store) {
      // For store rows the row that fails depends on the expected step: a secret row, SECRET + 5,
      // for steps 4 and 5, and the completion row for step 6.
      if (std::string(c.reply) == "E OTP 4") board.failWriteRow = QCD_ROW_SECRET + 5;
      if (std::string(c.reply) == "E OTP 5") board.extraBitRow = QCD_ROW_SECRET + 5;
      if (std::string(c.reply) == "E OTP 6") board.failWriteRow = QCD_ROW_COMPLETE;
      const auto secret = Pattern(3);
      board.Send("S " + Hex(secret.data(), 32));
    } else {
      board.Send("L");
    }
    EXPECT_EQ(board.Press(), c.reply);
    EXPECT_EQ(board.restarts, 0);
    // The failures are cleared before Status, so reading the state back is not itself disturbed.
    board.failWriteRow = board.extraBitRow = board.failReadRow = -1;
    EXPECT_EQ(board.Status(), std::string("TESSARY-PICO 2 ") + c.stateAfter + " 3 1");
  }
}

// The write to SECRET + 9 fails after earlier secret rows were written. The fake's writes can only
// OR bits in, so a secret that differs in its first byte cannot be written over them.
TEST(DeviceCore, InterruptedStoreCanBeRepeatedWithTheSameSecretButNotOverwritten) {
  const auto secret = Pattern(0x21);
  FakeBoard board;
  board.Send("L");
  board.Press();
  board.failWriteRow = QCD_ROW_SECRET + 9;
  board.Send("S " + Hex(secret.data(), 32));
  ASSERT_EQ(board.Press(), "E OTP 4");
  board.failWriteRow = -1;

  // Another secret would need bits cleared: refused before anything is written.
  const auto before = board.otp;
  auto other = secret;
  other[0] ^= 0xFF;
  board.Send("S " + Hex(other.data(), 32));
  EXPECT_EQ(board.Press(), "E OTP 3");
  EXPECT_EQ(board.otp, before);

  board.Send("S " + Hex(secret.data(), 32));
  EXPECT_EQ(board.Press(), "RESTART");
  board.Boot();
  const auto challenge = Pattern(0x77);
  board.Send("C " + Hex(challenge.data(), 32));
  EXPECT_EQ(board.Press(), ReferenceResponse(secret, challenge));
}

TEST(DeviceCore, DamagedSecretIsNeverUsedForAnAnswer) {
  FakeBoard board;
  Prepare(board, Pattern(0x30));
  std::uint16_t& row = board.otp[QCD_ROW_SECRET + 3];
  // ~row has ones where row has zeros, and x & -x keeps only the lowest set bit of x, so this sets
  // the lowest clear bit of row. Example: row 0b1011 gives 0b0100 and becomes 0b1111.
  row |= static_cast<std::uint16_t>(~row & -~row);  // its lowest clear bit flipped on its own
  board.Boot();
  // The damage does not show at boot: the board still reports READY, and only the answer to C
  // brings E OTP 7.
  EXPECT_EQ(board.Status(), "TESSARY-PICO 2 READY 3 1");
  const auto challenge = Pattern(1);
  board.Send("C " + Hex(challenge.data(), 32));
  EXPECT_EQ(board.Press(), "E OTP 7");
}

}  // namespace

// The device's replies as the host reads them, the command lines it sends, the byte rule
// of line assembly and the port-name rules of the device search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pico/reply.h"

namespace {

using pico::Error;
using pico::State;

// Sixty-four lowercase hex digits, the exact length a challenge reply must carry after "R ", so
// the cases below can cut or extend it by one character.
const std::string kHex64 = "00112233445566778899aabbccddeeff0123456789abcdef0f1e2d3c4b5a6978";

// ParseStatusLine accepts only five fields split by single spaces, with an upper-case state word,
// a revision from 2 to 9 and a trailing number from 1 to 999 without a leading zero. A protocol
// field of 1 returns OldFirmware without looking at the rest, and 3 is BadReply.
TEST(StatusLine, Table) {
  struct Case {
    std::string line;
    Error want;
    // These defaults are read only for accepted rows, so rejected rows can leave them out.
    State state = State::Empty;
    int revision = 0, number = 0;
  };
  // The 25-character case ends in an embedded NUL, so a parser that stopped at the first NUL, as a
  // C-string reader would, would wrongly accept it.
  const Case cases[] = {
      {"TESSARY-PICO 2 READY 3 1", Error::Ok, State::Ready, 3, 1},
      {"TESSARY-PICO 2 EMPTY 2 999", Error::Ok, State::Empty, 2, 999},
      {"TESSARY-PICO 2 PARTIAL 9 10", Error::Ok, State::Partial, 9, 10},
      {"TESSARY-PICO 2 LOCKED 4 42", Error::Ok, State::Locked, 4, 42},
      {"TESSARY-PICO 2 READY  3 1", Error::BadReply},   // doubled space
      {"TESSARY-PICO 2 READY 3 1 ", Error::BadReply},   // trailing space
      {"TESSARY-PICO 2  READY 3 1", Error::BadReply},
      {"TESSARY-PICO 2 ready 3 1", Error::BadReply},    // lowercase word
      {"TESSARY-PICO 2 BUSY 3 1", Error::BadReply},
      {"TESSARY-PICO 2 READY 1 1", Error::BadReply},    // revision below 2
      {"TESSARY-PICO 2 READY 10 1", Error::BadReply},   // revision above 9
      {"TESSARY-PICO 2 READY 03 1", Error::BadReply},
      {"TESSARY-PICO 2 READY 3 05", Error::BadReply},   // leading zero
      {"TESSARY-PICO 2 READY 3 0", Error::BadReply},
      {"TESSARY-PICO 2 READY 3 1000", Error::BadReply},
      {"TESSARY-PICO 2 READY 3 1x", Error::BadReply},
      {"TESSARY-PICO 2 READY 3 -1", Error::BadReply},
      {"TESSARY-PICO 2 READY 3", Error::BadReply},
      {"TESSARY-PICO 2 READY 3 ", Error::BadReply},
      {"TESSARY-PICO 2 READY", Error::BadReply},
      {"TESSARY-PICO 2 ", Error::BadReply},
      {"TESSARY-PICO 2", Error::BadReply},
      {"TESSARY-PICO 3 READY 3 1", Error::BadReply},
      {std::string("TESSARY-PICO 2 READY 3 1\0", 25), Error::BadReply},
      {"TESSARY-PICO 1 READY 3 1", Error::OldFirmware},
      {"TESSARY-PICO 1 anything at all", Error::OldFirmware},  // not parsed further
      {"TESSARY-PICO 1 ", Error::OldFirmware},
  };
  for (const Case& c : cases) {
    pico::Status status;
    // Seeds a value no valid line can produce, so the else branch can show that a rejected parse
    // wrote nothing into the status.
    status.revision = -7;
    EXPECT_EQ(pico::ParseStatusLine(c.line, status), c.want) << c.line;
    if (c.want == Error::Ok) {
      EXPECT_EQ(status.state, c.state) << c.line;
      EXPECT_EQ(status.revision, c.revision) << c.line;
      EXPECT_EQ(status.trailingNumber, c.number) << c.line;
    } else {
      EXPECT_EQ(status.revision, -7) << "a rejected line leaves the status alone: " << c.line;
    }
  }
  // The prefix must match in case and be followed by a space and more text; the bare word alone is
  // not enough.
  EXPECT_TRUE(pico::IsIdentificationLine("TESSARY-PICO 7"));
  EXPECT_FALSE(pico::IsIdentificationLine("TESSARY-PICO"));
  EXPECT_FALSE(pico::IsIdentificationLine("tessary-pico 2 READY 3 1"));
}

// ParseChallengeReply wants "R", one space and exactly 64 lowercase hex digits. "E TIMEOUT" maps
// to Timeout and "E EMPTY" to NotPrepared, and every other error code here is BadReply.
TEST(ChallengeReply, Table) {
  struct Case {
    std::string line;
    Error want;
  };
  // The same digits in upper case show that case is enforced, not just digit values; the cast to
  // unsigned char keeps std::toupper away from negative char values, which it does not accept.
  std::string upper = kHex64;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"R " + kHex64, Error::Ok},
      {"R " + upper, Error::BadReply},
      {"R " + kHex64.substr(0, 63), Error::BadReply},
      {"R " + kHex64 + "0", Error::BadReply},
      {"R  " + kHex64.substr(1), Error::BadReply},
      {"R" + kHex64, Error::BadReply},
      {"r " + kHex64, Error::BadReply},
      {"R " + kHex64.substr(0, 62) + "g0", Error::BadReply},
      {"E TIMEOUT", Error::Timeout},
      {"E EMPTY", Error::NotPrepared},
      {"E TIMEOUT ", Error::BadReply},
      {"E FORMAT", Error::BadReply},
      {"E STATE", Error::BadReply},
      {"E OTP 7", Error::BadReply},
      {"OK", Error::BadReply},
      {"", Error::BadReply},
  };
  for (const Case& c : cases) {
    // A three-byte block marked at byte 0 shows that a failed parse leaves the block's size and
    // content alone, while success resizes it to 32 bytes.
    CryptoPP::SecByteBlock response(3);
    response[0] = 0x5A;
    EXPECT_EQ(pico::ParseChallengeReply(c.line, response), c.want) << c.line;
    if (c.want == Error::Ok) {
      ASSERT_EQ(response.size(), 32u);
      // Digits decode high nibble first: pair 0 of kHex64 is "00", pair 5 is "55" and pair 31, the
      // last, is "78".
      EXPECT_EQ(response[0], 0x00);
      EXPECT_EQ(response[5], 0x55);
      EXPECT_EQ(response[31], 0x78);
    } else {
      EXPECT_EQ(response.size(), 3u) << c.line;
    }
  }
}

// Each line goes to both ParseLockReply and ParseStoreReply, because the two read the same text
// differently. "OK" succeeds only for lock, "E EXISTS" means AlreadyPrepared only for store, and
// "E OTP n" gives DeviceFailure with step n for n from 1 to 999.
TEST(LockAndStoreReplies, Table) {
  struct Case {
    std::string line;
    Error lock;
    bool restarts = false;
    Error store = Error::BadReply;
    int step = 0;
  };
  const Case cases[] = {
      {"OK", Error::Ok, false, Error::BadReply, 0},
      {"RESTART", Error::Ok, true, Error::Ok, 0},
      {"E TIMEOUT", Error::Timeout, false, Error::Timeout, 0},
      {"E EXISTS", Error::BadReply, false, Error::AlreadyPrepared, 0},
      {"E OTP 7", Error::DeviceFailure, false, Error::DeviceFailure, 7},
      {"E OTP 1", Error::DeviceFailure, false, Error::DeviceFailure, 1},
      {"E OTP 999", Error::DeviceFailure, false, Error::DeviceFailure, 999},
      {"E OTP 0", Error::BadReply, false, Error::BadReply, 0},
      {"E OTP 1000", Error::BadReply, false, Error::BadReply, 0},
      {"E OTP 07", Error::BadReply, false, Error::BadReply, 0},
      {"E OTP ", Error::BadReply, false, Error::BadReply, 0},
      {"E OTP 7 ", Error::BadReply, false, Error::BadReply, 0},
      {"E OTP  7", Error::BadReply, false, Error::BadReply, 0},
      {"E OTP x", Error::BadReply, false, Error::BadReply, 0},
      {"E EMPTY", Error::BadReply, false, Error::BadReply, 0},
      {"E STATE", Error::BadReply, false, Error::BadReply, 0},
      {"E FORMAT", Error::BadReply, false, Error::BadReply, 0},
      {"ok", Error::BadReply, false, Error::BadReply, 0},
      {"OK ", Error::BadReply, false, Error::BadReply, 0},
      {"restart", Error::BadReply, false, Error::BadReply, 0},
      {"", Error::BadReply, false, Error::BadReply, 0},
  };
  for (const Case& c : cases) {
    // Starting from the opposite of the expected flag proves that the parser sets restarts and
    // does not just leave it.
    bool restarts = !c.restarts;
    std::int32_t step = -1;
    EXPECT_EQ(pico::ParseLockReply(c.line, restarts, step), c.lock) << c.line;
    if (c.lock == Error::Ok) {
      EXPECT_EQ(restarts, c.restarts) << c.line;
    }
    if (c.lock == Error::DeviceFailure) {
      EXPECT_EQ(step, c.step) << c.line;
    }
    // Reset so that a step written by the lock parse cannot satisfy the store check.
    step = -1;
    EXPECT_EQ(pico::ParseStoreReply(c.line, step), c.store) << c.line;
    if (c.store == Error::DeviceFailure) {
      EXPECT_EQ(step, c.step) << c.line;
    }
  }
}

// The line is the command letter, one space and two digits per byte: 1 + 1 + 64 = 66 characters.
TEST(CommandLine, HexIsLowercaseHighNibbleFirstAndWipedAfterUse) {
  std::uint8_t value[32];
  // Values step by 3 from 0xF0 and wrap in the cast: i = 5 gives 0xFF and i = 6 gives 0x02, so
  // both nibbles take high and low values.
  for (int i = 0; i < 32; ++i) value[i] = static_cast<std::uint8_t>(0xF0 + i * 3);
  std::string line = pico::HexCommand('C', value);
  EXPECT_EQ(line.substr(0, 8), "C f0f3f6");
  EXPECT_EQ(line.size(), 66u);
  // With at least kLineReserve reserved up front, building the line needs no reallocation, which
  // would leave an earlier copy in freed memory that WipeLine cannot reach.
  EXPECT_GE(line.capacity(), pico::kLineReserve);
  // The pointer and capacity are recorded before wiping because WipeLine must zero the whole
  // capacity, not just the size, and keep the same buffer.
  const char* data = line.data();
  const std::size_t capacity = line.capacity();
  pico::WipeLine(line);
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(line.data(), data);  // same buffer, now all zeros
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(data[i], 0) << i;
}

// The first argument is the count already in the line. LF ends a line at any count and CR is
// skipped even at 80. Any other byte, 0x00 and 0xFF included, is appended below 80 and is TooLong
// at 80.
TEST(LineBytes, LfEndsCrIsDroppedAndTheEightyFirstCharacterIsTooMany) {
  using pico::LineByte;
  EXPECT_EQ(pico::ClassifyByte(0, '\n'), LineByte::End);
  EXPECT_EQ(pico::ClassifyByte(80, '\n'), LineByte::End);
  EXPECT_EQ(pico::ClassifyByte(0, '\r'), LineByte::Ignore);
  EXPECT_EQ(pico::ClassifyByte(80, '\r'), LineByte::Ignore);
  EXPECT_EQ(pico::ClassifyByte(0, 'O'), LineByte::Append);
  EXPECT_EQ(pico::ClassifyByte(79, 0x00), LineByte::Append);
  EXPECT_EQ(pico::ClassifyByte(79, 0xFF), LineByte::Append);
  EXPECT_EQ(pico::ClassifyByte(80, 'x'), LineByte::TooLong);
}

// A valid name is "COM" in any case followed by one to three digits and nothing else, so
// device-path prefixes, colons' kin such as trailing spaces, and four digits all fail.
TEST(PortNames, Table) {
  struct Case {
    const wchar_t* name;
    bool valid;
  };
  const Case cases[] = {
      {L"COM1", true},   {L"com3", true},    {L"CoM999", true}, {L"COM10", true},
      {L"COM", false},   {L"COM1234", false}, {L"LPT1", false}, {L"COMx", false},
      {L"COM1 ", false}, {L"\\\\.\\COM1", false}, {L"", false}, {L"COM-1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pico::IsPortName(c.name), c.valid) << static_cast<int>(c.name[0]);
  EXPECT_EQ(pico::UpperCase(L"com4"), L"COM4");
}

// The prefix matches without regard to case and may be followed by an "&" suffix such as an
// interface number, but not by more digits, so PID_00091 fails.
TEST(KeyDeviceNames, Table) {
  struct Case {
    const wchar_t* name;
    bool matches;
  };
  const Case cases[] = {
      {L"VID_2E8A&PID_0009", true},        {L"VID_2E8A&PID_0009&MI_00", true},
      {L"vid_2e8a&pid_0009&mi_02", true},  {L"VID_2E8A&PID_00091", false},
      {L"VID_2E8A&PID_000", false},        {L"VID_2E8A&PID_0003", false},
      {L"VID_1234&PID_0009", false},       {L"XVID_2E8A&PID_0009", false},
      {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pico::IsKeyDeviceName(c.name), c.matches);
}

// SelectPorts keeps the wanted ports that are present, drops duplicates and sorts by code unit.
// '1' is below '3', so COM10 comes before COM3.
TEST(PortSelection, SortedByCodeUnitsDeduplicatedAndOnlyWhenPresent) {
  // COM10 sorts before COM3; COM5 was a board once but is unplugged; COM1 belongs to
  // something else.
  const std::vector<std::wstring> present = {L"COM1", L"COM3", L"COM10"};
  EXPECT_EQ(pico::SelectPorts(present, {L"COM3", L"COM10", L"COM5", L"COM3"}),
            (std::vector<std::wstring>{L"COM10", L"COM3"}));
  // An empty list on either side yields nothing.
  EXPECT_TRUE(pico::SelectPorts(present, {}).empty());
  EXPECT_TRUE(pico::SelectPorts({}, {L"COM3"}).empty());
}

}  // namespace

// The device procedures against fake device sets: scripted devices for the reply rules and
// odd behaviour, and boards that run the firmware's own protocol core.
#include <windows.h>

#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_handle.h"
#include "fake_board.h"
#include "pico/protocol.h"

namespace {

using pico::Error;
using pico::Phase;
using pico::State;

// Reads fail as the transport's do: a queued reply, or the wait runs out or is cancelled.
Error WaitForNothing(std::uint32_t timeoutMs, HANDLE cancel) {
  // Without a cancel handle it sleeps the whole timeout and reports a timeout. With one, a signal
  // before the timeout gives WAIT_OBJECT_0 and so Cancelled.
  const DWORD wait = cancel ? ::WaitForSingleObject(cancel, timeoutMs) : (::Sleep(timeoutMs), WAIT_TIMEOUT);
  return wait == WAIT_OBJECT_0 ? Error::Cancelled : Error::Timeout;
}

// A device in the test: what it does with each line it receives.
struct FakeDevice {
  virtual ~FakeDevice() = default;
  // Atomic because replug threads change it while the procedure runs on another thread.
  std::atomic<bool> plugged{true};
  // Counts how often FakeSet tried to open this device, whether or not the open succeeded.
  int opens = 0;
  std::vector<std::string> received;
  // By default an open succeeds only while the device is plugged.
  virtual bool Open() { return plugged; }
  virtual Error Write(const std::string& line) = 0;
  virtual Error Read(std::string& line, std::uint32_t timeoutMs, HANDLE cancel) = 0;
};

// Replies come from a function of the command line; "!long" stands for an over-long line,
// "!io" for the port vanishing.
struct ScriptedDevice : FakeDevice {
  // Maps each command line to the replies it queues; pending holds them, in order, until Read
  // takes them.
  std::function<std::vector<std::string>(const std::string&)> script;
  std::deque<std::string> pending;
  explicit ScriptedDevice(std::function<std::vector<std::string>(const std::string&)> s) : script(std::move(s)) {}
  // The line is recorded even when unplugged, but then no replies are queued and the write fails
  // with IoError.
  Error Write(const std::string& line) override {
    received.push_back(line);
    if (!plugged) return Error::IoError;
    for (const std::string& reply : script(line)) pending.push_back(reply);
    return Error::Ok;
  }
  Error Read(std::string& line, std::uint32_t timeoutMs, HANDLE cancel) override {
    // With nothing queued the port stays silent, so the read times out or is cancelled like a real
    // one.
    if (pending.empty()) return WaitForNothing(timeoutMs, cancel);
    const std::string next = pending.front();
    pending.pop_front();
    if (next == "!long") return Error::BadReply;
    if (next == "!io") {
      // Unplugging here also makes later writes fail and removes the port from FakeSet's list.
      plugged = false;
      return Error::IoError;
    }
    line = next;
    return Error::Ok;
  }
};

// A board running the protocol core. The button is pressed by a rule of the test.
struct CoreDevice : FakeDevice {
  // The protocol core runs inside this FakeBoard, and every line it sends lands in board.sent.
  testboard::FakeBoard board;
  // Index into board.sent of the next line to hand out; lines before it were read already or
  // belong to an earlier session.
  std::size_t delivered = 0;
  // Called while a command waits for its press; returns whether to press now.
  std::function<bool(CoreDevice&)> presser = [](CoreDevice&) { return true; };
  // Real-time origin for the board's clock.
  ULONGLONG started = ::GetTickCount64();

  explicit CoreDevice(unsigned revision = 3, int lockNeedsRestart = 0) : board(revision, lockNeedsRestart) {}
  // The core's clock follows real time and never goes back (the test may have moved it).
  void UpdateClock() {
    // The clock is real milliseconds since construction plus 1000, FakeBoard's starting time. max
    // keeps it from going back when a test has already moved it with Press or Wait: 250 ms after
    // construction gives 1250 unless now is already higher.
    board.now = std::max(board.now, static_cast<std::uint32_t>(::GetTickCount64() - started) + 1000);
  }
  void Tick() {
    UpdateClock();
    // The button is pressed only while the core signals that it waits and the test's rule agrees;
    // FakeBoard clears the flag once it is read.
    if (board.waitingOn && presser(*this)) board.pressed = true;
    qcd_tick(&board.device, board.now);
  }
  bool Open() override {
    if (!plugged) return false;
    // Ticking here lets a pending press or timeout land before the new session.
    Tick();                               // the board runs on between two exchanges
    if (board.device.dead) board.Boot();  // back after its restart
    // Starting at the current end of sent means a new session reads only lines sent after it
    // opened.
    delivered = board.sent.size();
    return true;
  }
  Error Write(const std::string& line) override {
    received.push_back(line);
    // A board that restarted and has not booted again fails like a vanished port.
    if (!plugged || board.device.dead) return Error::IoError;
    // The command is stamped with the current real time, so its press limit counts from now.
    UpdateClock();
    board.Send(line);
    return Error::Ok;
  }
  // Polls every 5 ms: hands out the next undelivered line, otherwise fails with IoError when
  // unplugged or dead, with Timeout after timeoutMs, or with Cancelled once the event is set. Each
  // round ticks the core, so presses and time limits advance while the host waits.
  Error Read(std::string& line, std::uint32_t timeoutMs, HANDLE cancel) override {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
      if (delivered < board.sent.size()) {
        line = board.sent[delivered++];
        return Error::Ok;
      }
      if (!plugged || board.device.dead) return Error::IoError;
      if (::GetTickCount64() - start >= timeoutMs) return Error::Timeout;
      if (cancel && ::WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0) return Error::Cancelled;
      Tick();
      ::Sleep(5);
    }
  }
};

// Passes reads and writes through to one FakeDevice. Writes check the cancel event only before
// writing and ignore their timeout, and reads clear the line first so a failed read leaves it
// empty.
class FakeTransport : public pico::Transport {
 public:
  explicit FakeTransport(FakeDevice& device) : device_(device) {}
  Error WriteLine(const std::string& line, std::uint32_t, HANDLE cancel) override {
    if (cancel && ::WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0) return Error::Cancelled;
    return device_.Write(line);
  }
  Error ReadLine(std::string& line, std::uint32_t timeoutMs, HANDLE cancel) override {
    line.clear();
    return device_.Read(line, timeoutMs, cancel);
  }

 private:
  FakeDevice& device_;
};

// The device set over fake devices, by port name, listed in the order given.
struct FakeSet {
  std::vector<std::pair<std::wstring, FakeDevice*>> ports;
  // The listing function is run again on every call, so it sees ports added or unplugged meanwhile
  // and keeps the vector's order. The opener counts the attempt before Open and returns nullptr
  // for an unknown or unplugged name.
  pico::Devices Devices() {
    return pico::Devices{[this] {
                           std::vector<std::wstring> names;
                           for (auto& [name, device] : ports) {
                             if (device->plugged) names.push_back(name);
                           }
                           return names;
                         },
                         [this](const std::wstring& name) -> std::unique_ptr<pico::Transport> {
                           for (auto& [n, device] : ports) {
                             if (n == name) {
                               ++device->opens;
                               if (device->Open()) return std::make_unique<FakeTransport>(*device);
                             }
                           }
                           return nullptr;
                         }};
  }
};

std::string StatusLine(const char* word, int revision = 3) {
  // The build is always 1, the same as FakeBoard's, so these lines compare equal to a CoreDevice's
  // status.
  return std::string("TESSARY-PICO 2 ") + word + " " + std::to_string(revision) + " 1";
}

// Answers "V" with the given lines and everything else with `other`.
std::function<std::vector<std::string>(const std::string&)> Script(std::vector<std::string> onV,
                                                                   std::vector<std::string> other = {}) {
  // Both vectors are captured by copy, so the function outlives the arguments.
  return [onV, other](const std::string& line) { return line == "V" ? onV : other; };
}

// 32 bytes start, start + 5, ..., wrapping modulo 256, so each start gives a distinct secret or
// challenge.
CryptoPP::SecByteBlock Bytes(std::uint8_t start) {
  CryptoPP::SecByteBlock b(32);
  for (int i = 0; i < 32; ++i) b[i] = static_cast<std::uint8_t>(start + 5 * i);
  return b;
}

// Reference HMAC-SHA256 from Crypto++, compared with what Respond returns.
CryptoPP::SecByteBlock Hmac(const CryptoPP::SecByteBlock& key, const CryptoPP::SecByteBlock& data) {
  CryptoPP::HMAC<CryptoPP::SHA256> hmac(key.data(), key.size());
  CryptoPP::SecByteBlock mac(32);
  hmac.CalculateDigest(mac.data(), data.data(), data.size());
  return mac;
}

class Procedures : public ::testing::Test {
 protected:
  // Short timings keep each test fast. The timing is registered by pointer to this member, and
  // TearDown unregisters it before the fixture goes away. The event is manual-reset, so once set
  // it stays signalled for every later wait.
  void SetUp() override {
    timing_.identifyMs = 300;
    timing_.commandMs = 3000;
    timing_.searchPauseMs = 30;
    pico::detail::SetTimingForTesting(&timing_);
    cancel_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    options_.settleMs = 10;
    options_.reappearMs = 600;
    options_.pollMs = 20;
    options_.cancelSettleMs = 30;
    options_.cancelReappearMs = 400;
    // Every phase the procedure reports is recorded in order, and the step, the was-locked flag
    // and the port come back through these pointers.
    options_.onPhase = [this](Phase p) { phases_.push_back(p); };
    options_.stepOut = &step_;
    options_.wasLockedOut = &wasLocked_;
    options_.portOut = &portOut_;
  }
  void TearDown() override { pico::detail::SetTimingForTesting(nullptr); }

  // Sets the cancel event from another thread after ms milliseconds, while the procedure runs on
  // this one.
  void CancelAfter(DWORD ms) {
    canceller_ = std::thread([this, ms] {
      ::Sleep(ms);
      ::SetEvent(cancel_.get());
    });
  }
  // Tests that never start a canceller leave the thread unjoinable, so the join is skipped.
  void JoinCanceller() {
    if (canceller_.joinable()) canceller_.join();
  }
  // The destructor body runs before the members are destroyed, so the thread has finished before
  // cancel_, which it sets, is closed and before the std::thread itself is destroyed.
  ~Procedures() override { JoinCanceller(); }

  Error Prepare(FakeSet& set, const CryptoPP::SecByteBlock* secret) {
    return pico::Prepare(secret, cancel_.get(), set.Devices(), options_);
  }

  pico::detail::Timing timing_;
  base::UniqueKernel cancel_;
  pico::PrepareOptions options_;
  std::vector<Phase> phases_;
  std::int32_t step_ = 0;
  bool wasLocked_ = false;
  std::wstring portOut_;
  std::thread canceller_;
};

// Identify with a 300 ms limit: up to three unrelated lines, empty or over-long ones included, may
// come before the status line, and a fourth gives BadReply. Version 1 gives OldFirmware, a build
// spelt 01 or a line missing its numbers gives BadReply, silence after two lines gives Timeout,
// and a vanished port gives IoError.
TEST_F(Procedures, IdentifySkipsUpToThreeUnrelatedLines) {
  struct Case {
    std::vector<std::string> lines;
    Error want;
  };
  const Case cases[] = {
      {{StatusLine("READY")}, Error::Ok},
      {{"boot", "!long", "", StatusLine("READY")}, Error::Ok},
      {{"a", "b", "c", "d", StatusLine("READY")}, Error::BadReply},
      {{"!long", "!long", "!long", "!long"}, Error::BadReply},
      {{"noise", "TESSARY-PICO 1 READY 3 1"}, Error::OldFirmware},
      {{"TESSARY-PICO 2 READY 3 01"}, Error::BadReply},
      {{"TESSARY-PICO 2 READY"}, Error::BadReply},  // identifies, but not a status line
      {{"a", "b"}, Error::Timeout},
      {{"a", "!io"}, Error::IoError},
  };
  for (const Case& c : cases) {
    ScriptedDevice device(Script(c.lines));
    FakeTransport transport(device);
    pico::Status status;
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(pico::Identify(transport, status, nullptr, 300), c.want) << c.lines.front();
    // Each case must end well inside a second, so no case waits more than about one identify
    // limit.
    EXPECT_LT(::GetTickCount64() - start, 1000u);
    if (c.want == Error::Ok) {
      EXPECT_EQ(status.state, State::Ready);
    }
  }
}

// Three CoreDevices are prepared, two with the same secret, and then answer one challenge. The
// blank board has no Locking phase because its lock answers OK without a restart.
TEST_F(Procedures, RespondGetsTheHmacOfTheSecretFromAPreparedBoard) {
  CoreDevice blank, same, other;
  const auto secret = Bytes(0x10);
  FakeSet prep{{{L"COM5", &blank}}};
  ASSERT_EQ(Prepare(prep, &secret), Error::Ok);
  EXPECT_EQ(phases_, (std::vector<Phase>{Phase::Searching, Phase::PressToLock, Phase::PressToStore, Phase::Storing}));
  EXPECT_EQ(portOut_, L"COM5");
  EXPECT_FALSE(wasLocked_);
  FakeSet prepSame{{{L"COM6", &same}}};
  ASSERT_EQ(Prepare(prepSame, &secret), Error::Ok);
  const auto otherSecret = Bytes(0x11);
  FakeSet prepOther{{{L"COM7", &other}}};
  ASSERT_EQ(Prepare(prepOther, &otherSecret), Error::Ok);

  const auto challenge = Bytes(0xA0);
  CryptoPP::SecByteBlock first, second, third;
  FakeSet one{{{L"COM5", &blank}}}, two{{{L"COM6", &same}}}, three{{{L"COM7", &other}}};
  ASSERT_EQ(pico::Respond(challenge, first, cancel_.get(), one.Devices()), Error::Ok);
  ASSERT_EQ(pico::Respond(challenge, second, cancel_.get(), two.Devices()), Error::Ok);
  ASSERT_EQ(pico::Respond(challenge, third, cancel_.get(), three.Devices()), Error::Ok);
  EXPECT_EQ(first, Hmac(secret, challenge));
  EXPECT_EQ(first, second);
  EXPECT_NE(first, third);
}

TEST_F(Procedures, RespondMovesOnWhenTheFirstBoardVanishesDuringTheChallenge) {
  // Answers V with READY, so it is chosen first, then vanishes on the challenge.
  ScriptedDevice vanishing(Script({StatusLine("READY")}, {"!io"}));
  CoreDevice good;
  const auto secret = Bytes(1);
  FakeSet prep{{{L"COM4", &good}}};
  ASSERT_EQ(Prepare(prep, &secret), Error::Ok);
  FakeSet set{{{L"COM10", &vanishing}, {L"COM4", &good}}};
  CryptoPP::SecByteBlock response;
  EXPECT_EQ(pico::Respond(Bytes(2), response, cancel_.get(), set.Devices()), Error::Ok);
  EXPECT_EQ(response, Hmac(secret, Bytes(2)));
  // Exactly V and C reach the vanishing device, so once unplugged it is neither listed nor tried
  // again.
  EXPECT_EQ(vanishing.received.size(), 2u);
}

TEST_F(Procedures, RespondResults) {
  struct Case {
    const char* what;
    // The first line answers V and the rest answer the C command.
    std::vector<std::vector<std::string>> devices;  // per device: reply to V, then reply to C
    Error want;
  };
  const std::string r(64, 'a');
  // One old device beside a blank one gives OldFirmware rather than NotPrepared. An E OTP reply to
  // a challenge counts as BadReply, not DeviceFailure. A device that never sends a status line is
  // passed over for the next port.
  const Case cases[] = {
      {"blank board", {{StatusLine("EMPTY")}}, Error::NotPrepared},
      {"old and blank", {{StatusLine("EMPTY")}, {"TESSARY-PICO 1 X"}}, Error::OldFirmware},
      {"no press", {{StatusLine("READY"), "E TIMEOUT"}}, Error::Timeout},
      {"forgot its secret", {{StatusLine("READY"), "E EMPTY"}}, Error::NotPrepared},
      {"uppercase response", {{StatusLine("READY"), "R " + std::string(64, 'A')}}, Error::BadReply},
      {"OTP error", {{StatusLine("READY"), "E OTP 7"}}, Error::BadReply},
      {"overlong reply", {{StatusLine("READY"), "!long"}}, Error::BadReply},
      {"garbage first, then a good one", {{"\x01\x02garbage"}, {StatusLine("READY"), "R " + r}}, Error::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<ScriptedDevice>> devices;
    FakeSet set;
    for (const auto& replies : c.devices) {
      std::vector<std::string> onV{replies[0]};
      std::vector<std::string> onC(replies.begin() + 1, replies.end());
      devices.push_back(std::make_unique<ScriptedDevice>(Script(onV, onC)));
      // Ports are named COM1, COM2 and so on in the order the cases list the devices.
      set.ports.emplace_back(L"COM" + std::to_wstring(devices.size()), devices.back().get());
    }
    CryptoPP::SecByteBlock response;
    EXPECT_EQ(pico::Respond(Bytes(3), response, cancel_.get(), set.Devices()), c.want);
  }
}

// The unplugged device is never listed, so Respond keeps polling until the event set after 300 ms
// and must return well inside 1.5 s.
TEST_F(Procedures, RespondWithoutBoardsPollsUntilCancelled) {
  ScriptedDevice unplugged(Script({StatusLine("READY")}));
  unplugged.plugged = false;
  FakeSet set{{{L"COM3", &unplugged}}};
  CancelAfter(300);
  const ULONGLONG start = ::GetTickCount64();
  CryptoPP::SecByteBlock response;
  EXPECT_EQ(pico::Respond(Bytes(3), response, cancel_.get(), set.Devices()), Error::Cancelled);
  EXPECT_LT(::GetTickCount64() - start, 1500u);
}

// Each device would answer any command with OK, yet only V may reach it: every refusal must come
// from identification alone. Revision 2 boards that are EMPTY or PARTIAL give OldChipRevision
// while acceptOldChip is false.
TEST_F(Procedures, PrepareRefusesWhatItMustNotTouch) {
  struct Case {
    const char* what;
    std::vector<std::string> statusLines;
    bool acceptOldChip;
    Error want;
  };
  const Case cases[] = {
      {"only prepared boards", {StatusLine("READY"), StatusLine("READY", 4)}, false, Error::AlreadyPrepared},
      {"old firmware beside a prepared board", {"TESSARY-PICO 1 READY 3 1", StatusLine("READY")}, false,
       Error::OldFirmware},
      {"revision A2, not agreed", {StatusLine("EMPTY", 2)}, false, Error::OldChipRevision},
      {"revision A2, partial, not agreed", {StatusLine("PARTIAL", 2)}, false, Error::OldChipRevision},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<ScriptedDevice>> devices;
    FakeSet set;
    for (const std::string& line : c.statusLines) {
      devices.push_back(std::make_unique<ScriptedDevice>(Script({line}, {"OK"})));
      set.ports.emplace_back(L"COM" + std::to_wstring(devices.size()), devices.back().get());
    }
    options_.acceptOldChip = c.acceptOldChip;
    const auto secret = Bytes(9);
    EXPECT_EQ(Prepare(set, &secret), c.want);
    for (const auto& d : devices) {
      for (const std::string& line : d->received) EXPECT_EQ(line, "V");  // nothing but identification
    }
  }
}

// A revision 2 board that is already LOCKED goes ahead even with acceptOldChip false; PressToLock
// is skipped and wasLocked is reported.
TEST_F(Procedures, RevisionA2ThatIsLockedAlreadyIsPreparedWithoutAsking) {
  CoreDevice board(2);
  board.board.Send("L");
  board.board.Press();
  ASSERT_EQ(board.board.Status(), StatusLine("LOCKED", 2));
  FakeSet set{{{L"COM8", &board}}};
  const auto secret = Bytes(4);
  EXPECT_EQ(Prepare(set, &secret), Error::Ok);
  EXPECT_TRUE(wasLocked_);
  EXPECT_EQ(phases_, (std::vector<Phase>{Phase::Searching, Phase::PressToStore, Phase::Storing}));
  EXPECT_EQ(board.board.Status(), StatusLine("READY", 2));
}

// With lock_needs_restart the lock adds a Locking phase, and the board restarts twice: once after
// the lock and once after the store.
TEST_F(Procedures, LockThatRestartsIsFollowedThroughTheRestart) {
  CoreDevice board(3, 1);
  FakeSet set{{{L"COM8", &board}}};
  const auto secret = Bytes(4);
  EXPECT_EQ(Prepare(set, &secret), Error::Ok);
  EXPECT_EQ(phases_, (std::vector<Phase>{Phase::Searching, Phase::PressToLock, Phase::Locking, Phase::PressToStore,
                                         Phase::Storing}));
  EXPECT_EQ(board.board.restarts, 2);
  EXPECT_EQ(board.board.Status(), StatusLine("READY"));
}

// A null secret only locks, so the board ends LOCKED and not READY.
TEST_F(Procedures, LockOnlyWithoutSecretStopsAfterLocking) {
  CoreDevice board;
  FakeSet set{{{L"COM8", &board}}};
  EXPECT_EQ(Prepare(set, nullptr), Error::Ok);
  EXPECT_EQ(board.board.Status(), StatusLine("LOCKED"));
}

TEST_F(Procedures, DeviceFailureSteps) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(const std::string&)> script;
    bool unplugAfterRestart;
    Error want;
    int step;
  };
  int vCount = 0;
  // Steps 91, 92 and 93 come from the procedure itself: the board never returns after a restart,
  // restarts again every time, or comes back from the store still LOCKED. Step 7 is passed through
  // from the board, and E OTP 0 is not a valid step. A board that is READY after its lock restart
  // counts as already prepared, and a store answered OK is a bad reply because a store must
  // restart.
  const Case cases[] = {
      {"OTP error on lock", Script({StatusLine("EMPTY")}, {"E OTP 7"}), false, Error::DeviceFailure, 7},
      {"bad OTP number", Script({StatusLine("EMPTY")}, {"E OTP 0"}), false, Error::BadReply, 0},
      {"restarts forever", Script({StatusLine("EMPTY")}, {"RESTART"}), false, Error::DeviceFailure, 92},
      {"never back after restart", Script({StatusLine("EMPTY")}, {"RESTART"}), true, Error::DeviceFailure, 91},
      {"ready after a lock restart", [&vCount](const std::string& l) -> std::vector<std::string> {
         if (l != "V") return {"RESTART"};
         // Only the first V reports EMPTY; every later one reports READY, so the V after the lock
         // restart finds the board prepared.
         return {StatusLine(vCount++ == 0 ? "EMPTY" : "READY")};
       }, false, Error::AlreadyPrepared, 0},
      {"store comes back locked", [](const std::string& l) -> std::vector<std::string> {
         if (l == "V") return {StatusLine("LOCKED")};
         return {"RESTART"};
       }, false, Error::DeviceFailure, 93},
      {"store finds a secret", Script({StatusLine("LOCKED")}, {"E EXISTS"}), false, Error::AlreadyPrepared, 0},
      {"store without press", Script({StatusLine("LOCKED")}, {"E TIMEOUT"}), false, Error::Timeout, 0},
      {"store answered OK", Script({StatusLine("LOCKED")}, {"OK"}), false, Error::BadReply, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vCount = 0;
    step_ = 0;
    auto script = c.script;
    ScriptedDevice* self = nullptr;
    const bool unplug = c.unplugAfterRestart;
    // Wraps the row's script so that, for rows that ask for it, the device unplugs itself as soon
    // as it answers RESTART.
    ScriptedDevice device([&](const std::string& line) {
      auto replies = script(line);
      // self is captured by reference and assigned just after construction, before any line can be
      // written.
      if (unplug && !replies.empty() && replies[0] == "RESTART") self->plugged = false;
      return replies;
    });
    self = &device;
    FakeSet set{{{L"COM2", &device}}};
    const auto secret = Bytes(5);
    EXPECT_EQ(Prepare(set, &secret), c.want);
    EXPECT_EQ(step_, c.step);
  }
}

TEST_F(Procedures, CancelWhileTheStoreWaitsButThePressLandsAnywayIsOk) {
  CoreDevice board;
  board.board.Send("L");
  board.board.Press();
  // No press until the user has cancelled; the press comes just after.
  board.presser = [this](CoreDevice&) { return ::WaitForSingleObject(cancel_.get(), 0) == WAIT_OBJECT_0; };
  FakeSet set{{{L"COM8", &board}}};
  CancelAfter(200);
  const auto secret = Bytes(6);
  EXPECT_EQ(Prepare(set, &secret), Error::Ok);
  EXPECT_EQ(board.board.Status(), StatusLine("READY"));
}

TEST_F(Procedures, CancelWhileTheLockWaitsWithoutPressIsCancelled) {
  CoreDevice board;
  // No press ever comes, so the cancel at 200 ms must end the lock wait within 2 s and leave the
  // board EMPTY.
  board.presser = [](CoreDevice&) { return false; };
  FakeSet set{{{L"COM8", &board}}};
  CancelAfter(200);
  const auto secret = Bytes(6);
  const ULONGLONG start = ::GetTickCount64();
  EXPECT_EQ(Prepare(set, &secret), Error::Cancelled);
  EXPECT_LT(::GetTickCount64() - start, 2000u);
  EXPECT_EQ(board.board.Status(), StatusLine("EMPTY"));
}

TEST_F(Procedures, CancelWhileTheLockWaitsButThePressLandsAnywayCountsAsLocked) {
  // The lock-only first step: the person cancels, and the press reaches the board just after.
  CoreDevice board;
  // The press arrives only after the cancel, and the lock it completes is reported as Ok with the
  // board's port.
  board.presser = [this](CoreDevice&) { return ::WaitForSingleObject(cancel_.get(), 0) == WAIT_OBJECT_0; };
  FakeSet set{{{L"COM8", &board}}};
  CancelAfter(200);
  EXPECT_EQ(Prepare(set, nullptr), Error::Ok);
  EXPECT_EQ(portOut_, L"COM8");
  EXPECT_EQ(board.board.Status(), StatusLine("LOCKED"));
}

TEST_F(Procedures, UnpluggedDuringLockThePreparationWaitsForTheSameBoard) {
  CoreDevice board, stranger;
  FakeSet set{{{L"COM8", &board}}};
  std::thread replug;
  int presses = 0;
  // The first lock attempt loses the board, and another blank board turns up on a port that
  // is listed first; the board is plugged back in a moment later.
  board.presser = [&](CoreDevice& d) {
    // Only the first call disturbs the board; every later call presses.
    if (presses++ > 0) return true;
    d.plugged = false;
    // The blank stranger is listed first, so a procedure that took any blank board would open it.
    set.ports.emplace(set.ports.begin(), L"COM1", &stranger);
    // Replugs after 150 ms, well inside reappearMs of 600.
    replug = std::thread([&d] {
      ::Sleep(150);
      d.plugged = true;
    });
    return false;
  };
  const auto secret = Bytes(7);
  EXPECT_EQ(Prepare(set, &secret), Error::Ok);
  replug.join();
  EXPECT_EQ(portOut_, L"COM8");
  EXPECT_EQ(board.board.Status(), StatusLine("READY"));
  // Zero opens show that the procedure waited only for COM8 and never tried the stranger.
  EXPECT_EQ(stranger.opens, 0);
}

TEST_F(Procedures, WaitForDeviceReturnsWhenThePortAnswersOrAfterItsTime) {
  CoreDevice board;
  board.plugged = false;
  FakeSet set{{{L"COM9", &board}}};
  pico::Status status;
  ULONGLONG start = ::GetTickCount64();
  // The unplugged port fails only after about the 200 ms limit, no sooner.
  EXPECT_FALSE(pico::WaitForDevice(set.Devices(), L"COM9", 200, 20, status, nullptr));
  EXPECT_GE(::GetTickCount64() - start, 190u);
  std::thread plug([&] {
    ::Sleep(100);
    board.plugged = true;
  });
  start = ::GetTickCount64();
  // Plugged after 100 ms, the board is found long before the 3000 ms limit and reports its blank
  // state.
  EXPECT_TRUE(pico::WaitForDevice(set.Devices(), L"COM9", 3000, 20, status, nullptr));
  EXPECT_LT(::GetTickCount64() - start, 1500u);
  EXPECT_EQ(status.state, State::Empty);
  plug.join();
  ::SetEvent(cancel_.get());
  // The event is manual-reset and already signalled, so the wait ends with false at once even
  // though the limit is 3000 ms.
  EXPECT_FALSE(pico::WaitForDevice(set.Devices(), L"COM9", 3000, 20, status, cancel_.get()));
}

}  // namespace

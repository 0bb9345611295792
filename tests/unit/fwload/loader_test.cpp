// The loader's state machine against fake drives, a fake clock and lists of serial ports:
// what it writes when, which ports it lets through, and which state the dialog sees.
#include "fwload/loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace fwload {
namespace {

using Ports = std::vector<std::wstring>;

// Builds the same layout as the image rules: count blocks at consecutive 256-byte targets from
// 0x10000000, by default 3 blocks or 1536 bytes.
std::vector<std::uint8_t> ValidImage(std::size_t count = 3) {
  std::vector<std::uint8_t> image(count * 512, 0);
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  for (std::size_t n = 0; n < count; ++n) {
    const std::size_t at = n * 512;
    put(at, 0x0A324655), put(at + 4, 0x9E5D5157), put(at + 8, 0x2000);
    put(at + 12, static_cast<std::uint32_t>(0x10000000 + 256 * n)), put(at + 16, 256);
    put(at + 20, static_cast<std::uint32_t>(n)), put(at + 24, static_cast<std::uint32_t>(count));
    put(at + 28, 0xE48BFF59), put(at + 508, 0x0AB16F30);
  }
  return image;
}

// Drives that come and go, writes that are recorded (and may fail), a clock set by hand.
struct Fixture {
  // Returned by every drive listing; tests change it between calls to plug or unplug drives.
  Ports drives;
  // The root of each write, in order, so tests can count writes and see which drive got the last
  // one.
  std::vector<std::wstring> writes;
  std::size_t lastSize = 0;
  // What every write reports; false makes each attempt fail.
  bool writeResult = true;
  // The fake clock in milliseconds; tests advance it by hand.
  std::uint64_t now = 1000;

  // The listing, write and clock functions capture this, so the Fixture must outlive the Loader it
  // makes.
  Loader Make(const std::vector<std::uint8_t>& image = ValidImage()) {
    Volumes volumes{[this] { return drives; },
                    [this](const std::wstring& root, const std::uint8_t*, std::size_t size) {
                      writes.push_back(root);
                      lastSize = size;
                      return writeResult;
                    }};
    // Timing{} supplies the default waits that the tests below measure: 2 s before a retry, 8 s
    // before a second write, 30 s for a port, and a 5 s window for the new port.
    return Loader(volumes, image.data(), image.size(), Timing{}, [this] { return now; });
  }
};

const Ports kOld = {L"COM3", L"COM4"};
// kWithNew is kOld plus COM9, the port a restarted board adds.
const Ports kWithNew = {L"COM3", L"COM4", L"COM9"};

// With no drive present, List passes the ports through unchanged and the state stays Idle.
TEST(Loader, WithoutBootDrivesEveryPortPassesAndNothingIsWritten) {
  Fixture f;
  Loader loader = f.Make();
  EXPECT_EQ(loader.List(kOld), kOld);
  EXPECT_EQ(loader.State(), LoadState::Idle);
  EXPECT_TRUE(f.writes.empty());
}

TEST(Loader, BoardRestartsWithNewPortThenOnlyThatPortForFiveSeconds) {
  Fixture f;
  Loader loader = f.Make();
  // A drive that appears is written within the same listing, and List returns no ports while the
  // load is under way.
  f.drives = {L"E:\\"};
  EXPECT_EQ(loader.List(kOld), Ports{}) << "ports are hidden while loading";
  ASSERT_EQ(f.writes, Ports{L"E:\\"});
  EXPECT_EQ(f.lastSize, 3u * 512);
  EXPECT_EQ(loader.State(), LoadState::Written);

  // Timeline: the write is at 1000 and the drive is gone at 2500. COM9 shows up at 3000 and the
  // state is Loaded. Only COM9 passes through 7999, and all ports pass from 8000.
  f.now += 1500;
  f.drives.clear();  // the board restarts; its port is not there yet
  EXPECT_EQ(loader.List(kOld), Ports{});
  EXPECT_EQ(loader.State(), LoadState::Written);

  f.now += 500;
  // COM9 was in none of the earlier listings, so it is taken as the board's port and it alone
  // passes.
  EXPECT_EQ(loader.List(kWithNew), Ports{L"COM9"});
  EXPECT_EQ(loader.State(), LoadState::Loaded);
  f.now += 4999;
  EXPECT_EQ(loader.List(kWithNew), Ports{L"COM9"});
  f.now += 1;
  EXPECT_EQ(loader.List(kWithNew), kWithNew);
  EXPECT_EQ(f.writes.size(), 1u);
}

// Drive E never leaves. 8000 ms after the first write it is written again, 8000 ms later the load
// fails, and while it stays it is never written a third time.
TEST(Loader, DriveThatStaysIsWrittenTwiceThenFailsAndIsLeftAlone) {
  Fixture f;
  Loader loader = f.Make();
  f.drives = {L"E:\\"};
  loader.List(kOld);
  f.now += 7999;
  EXPECT_EQ(loader.List(kOld), Ports{});
  EXPECT_EQ(f.writes.size(), 1u);
  f.now += 1;
  EXPECT_EQ(loader.List(kOld), Ports{});
  EXPECT_EQ(f.writes.size(), 2u) << "second write after 8 s";
  EXPECT_EQ(loader.State(), LoadState::Written);
  f.now += 8000;
  EXPECT_EQ(loader.List(kOld), Ports{});
  EXPECT_EQ(loader.State(), LoadState::Failed);
  f.now += 60000;
  EXPECT_EQ(loader.List(kOld), Ports{}) << "ports stay hidden after a failure";
  EXPECT_EQ(f.writes.size(), 2u) << "a drive that stays is not written a third time";

  // Unplugged for two listings, the drive counts as new when it returns.
  f.drives.clear();
  // A drive missing from one listing is still remembered. After two listings in a row without it,
  // it is forgotten, and it is written again when it returns.
  loader.List(kOld);
  f.drives = {L"E:\\"};
  loader.List(kOld);
  EXPECT_EQ(f.writes.size(), 2u) << "missing from one listing only";
  f.drives.clear();
  loader.List(kOld);
  loader.List(kOld);
  f.drives = {L"E:\\"};
  loader.List(kOld);
  EXPECT_EQ(f.writes.size(), 3u);
  EXPECT_EQ(loader.State(), LoadState::Written);
}

// With every write failing, a retry comes 2000 ms after the first attempt. 2000 ms after the
// second attempt the state is Failed, with no third attempt.
TEST(Loader, FailedWriteIsRetriedAfterTwoSeconds) {
  Fixture f;
  f.writeResult = false;
  Loader loader = f.Make();
  f.drives = {L"E:\\"};
  loader.List(kOld);
  f.now += 1999;
  loader.List(kOld);
  EXPECT_EQ(f.writes.size(), 1u);
  f.now += 1;
  loader.List(kOld);
  EXPECT_EQ(f.writes.size(), 2u);
  f.now += 2000;
  loader.List(kOld);
  EXPECT_EQ(loader.State(), LoadState::Failed);
  EXPECT_EQ(f.writes.size(), 2u);
}

// With no new port 30000 ms after the write, the load fails, but ports stay hidden. When COM9
// appears even later, it alone passes and the state becomes Loaded.
TEST(Loader, NoPortWithinThirtySecondsFailsButALatePortStillCounts) {
  Fixture f;
  Loader loader = f.Make();
  f.drives = {L"E:\\"};
  loader.List(kOld);
  f.drives.clear();
  f.now += 29999;
  loader.List(kOld);
  EXPECT_EQ(loader.State(), LoadState::Written);
  f.now += 1;
  EXPECT_EQ(loader.List(kOld), Ports{});
  EXPECT_EQ(loader.State(), LoadState::Failed);
  f.now += 10000;
  EXPECT_EQ(loader.List(kOld), Ports{});
  EXPECT_EQ(loader.List(kWithNew), Ports{L"COM9"});
  EXPECT_EQ(loader.State(), LoadState::Loaded);
}

TEST(Loader, WithoutAValidImageNothingIsWrittenAndEveryDriveFails) {
  Fixture f;
  auto image = ValidImage();
  // Block 1 claims number 7, which breaks the sequence. The empty image is the second candidate.
  image[512 + 20] = 7;  // a wrong block number
  for (const auto& candidate : {image, std::vector<std::uint8_t>()}) {
    f.writes.clear();
    Loader loader = f.Make(candidate);
    EXPECT_FALSE(loader.ImageValid());
    f.drives = {L"E:\\", L"F:\\"};
    // The drives are seen but never written, so the state is Failed and no port is hidden.
    EXPECT_EQ(loader.List(kOld), kOld) << "nothing is loading, so nothing is hidden";
    EXPECT_EQ(loader.State(), LoadState::Failed);
    f.now += 60000;
    loader.List(kOld);
    EXPECT_TRUE(f.writes.empty());
    f.drives.clear();
  }
}

// After a failure, the unseen drive F starts another write. Reset returns to Idle and forgets E,
// so E is written on the next listing.
TEST(Loader, ANewDriveAfterAFailureStartsAnotherLoadAndResetForgetsAll) {
  Fixture f;
  Loader loader = f.Make();
  f.drives = {L"E:\\"};
  loader.List(kOld);
  f.now += 8000;
  loader.List(kOld);
  f.now += 8000;
  loader.List(kOld);
  ASSERT_EQ(loader.State(), LoadState::Failed);
  f.drives = {L"E:\\", L"F:\\"};
  loader.List(kOld);
  EXPECT_EQ(f.writes.back(), L"F:\\");
  EXPECT_EQ(loader.State(), LoadState::Written);

  loader.Reset();
  EXPECT_EQ(loader.State(), LoadState::Idle);
  loader.List(kOld);
  EXPECT_EQ(f.writes.back(), L"E:\\") << "after a reset the remembered drive is new again";
}

// Four threads list 20 times each, against a write that takes 20 ms and a clock that never moves.
// The drive must be written once, and every state seen must be Writing or Written.
TEST(Loader, ConcurrentListingsWriteANewDriveOnce) {
  Fixture f;
  std::atomic<int> writes{0};
  const auto image = ValidImage();
  Ports drives = {L"E:\\"};
  Loader loader(Volumes{[&] { return drives; },
                        [&](const std::wstring&, const std::uint8_t*, std::size_t) {
                          ++writes;
                          std::this_thread::sleep_for(std::chrono::milliseconds(20));
                          return true;
                        }},
                image.data(), image.size(), Timing{}, [] { return std::uint64_t{5}; });
  std::vector<std::thread> threads;
  std::atomic<bool> sawBad{false};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 20; ++n) {
        loader.List(kOld);
        const LoadState s = loader.State();
        if (s != LoadState::Writing && s != LoadState::Written) sawBad = true;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(writes.load(), 1);
  EXPECT_FALSE(sawBad.load());
}

// Idle has an empty key, Writing and Written share one key, and Loaded and Failed each have their
// own.
TEST(Loader, StateTexts) {
  EXPECT_STREQ(StateTextKey(LoadState::Idle), "");
  EXPECT_STREQ(StateTextKey(LoadState::Writing), "pico.firmware.nahrava");
  EXPECT_STREQ(StateTextKey(LoadState::Written), "pico.firmware.nahrava");
  EXPECT_STREQ(StateTextKey(LoadState::Loaded), "pico.firmware.nahrano");
  EXPECT_STREQ(StateTextKey(LoadState::Failed), "pico.firmware.selhalo");
}

}  // namespace
}  // namespace fwload

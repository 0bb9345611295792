// The serial transport's line rules, time budget, cancellation and failures, run over a
// named pipe standing in for the COM port (the same overlapped reads and writes).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/unique_handle.h"
#include "pico/transport.h"

namespace {

using pico::Error;

// A named pipe server plays the device, and its client end is opened overlapped and handed to
// TransportOverHandle. The counter plus process id gives each test its own pipe name, since each
// pipe allows only one instance.
class PipePort : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\qc-pico-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++);
    // The server end blocks in byte mode, so the device helpers are plain synchronous reads and
    // writes.
    device_.reset(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                     1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(device_);
    HANDLE client = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    transport_ = pico::detail::TransportOverHandle(client);
    ASSERT_TRUE(transport_);
    // Manual reset and initially unsignalled: once set it stays set, which the cancel test relies
    // on.
    cancel_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }

  void DeviceSends(const std::string& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(device_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
  }

  std::string DeviceReceives(std::size_t count) {
    std::string bytes(count, '\0');
    DWORD read = 0;
    EXPECT_TRUE(::ReadFile(device_.get(), bytes.data(), static_cast<DWORD>(count), &read, nullptr));
    bytes.resize(read);
    return bytes;
  }

  Error Read(std::string& line, std::uint32_t timeoutMs = 2000, HANDLE cancel = nullptr) {
    return transport_->ReadLine(line, timeoutMs, cancel);
  }

  static ULONGLONG Now() { return ::GetTickCount64(); }

  base::UniqueFile device_;
  std::unique_ptr<pico::Transport> transport_;
  base::UniqueKernel cancel_;
};

TEST_F(PipePort, LineEndsAtLfAndCrIsDropped) {
  struct Case {
    std::string bytes;
    std::string line;
  };
  const Case cases[] = {
      {"OK\r\n", "OK"},
      {"OK\n", "OK"},
      {"\r\n", ""},
      {"O\rK\r\r\n", "OK"},
      {std::string(80, 'x') + "\n", std::string(80, 'x')},
      {std::string("a\0b\xff\n", 5), std::string("a\0b\xff", 4)},
  };
  for (const Case& c : cases) {
    DeviceSends(c.bytes);
    // Preset text shows that ReadLine replaces the line instead of appending to it.
    std::string line = "left over";
    EXPECT_EQ(Read(line), Error::Ok);
    EXPECT_EQ(line, c.line);
  }
}

// Eighty x's fill the line and the 81st is taken with the BadReply, so 85 - 81 = 4 x's and the LF
// form the next line.
TEST_F(PipePort, EightyFirstCharacterIsBadReplyAndTheRestStaysForTheNextRead) {
  DeviceSends(std::string(85, 'x') + "\nOK\n");
  std::string line;
  EXPECT_EQ(Read(line), Error::BadReply);
  EXPECT_EQ(Read(line), Error::Ok);
  EXPECT_EQ(line, "xxxx");
  EXPECT_EQ(Read(line), Error::Ok);
  EXPECT_EQ(line, "OK");
}

// A zero budget times out even with a full line waiting, and leaves that line unread.
TEST_F(PipePort, ZeroTimeoutReadsNothing) {
  DeviceSends("OK\n");
  std::string line;
  EXPECT_EQ(Read(line, 0), Error::Timeout);
  EXPECT_EQ(Read(line), Error::Ok);
  EXPECT_EQ(line, "OK");
}

// The deadline covers the whole line, not each byte: a 'z' arrives every 20 ms for up to 1.4 s
// without an LF, yet the read must end near 400 ms, and the lower bound shows it does not end
// early.
TEST_F(PipePort, TimeoutBoundsTheWholeLineEvenWhileBytesKeepComing) {
  std::string line;
  ULONGLONG start = Now();
  EXPECT_EQ(Read(line, 300), Error::Timeout);
  EXPECT_LT(Now() - start, 1500u);

  // A device that trickles characters without ever ending the line.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (int i = 0; i < 70 && !stop; ++i) {
      DWORD written = 0;
      ::WriteFile(device_.get(), "z", 1, &written, nullptr);
      ::Sleep(20);
    }
  });
  start = Now();
  EXPECT_EQ(Read(line, 400), Error::Timeout);
  const ULONGLONG took = Now() - start;
  // Stopping before the join lets the writer quit instead of finishing all 70 writes.
  stop = true;
  trickle.join();
  EXPECT_GE(took, 350u);
  EXPECT_LT(took, 1500u);
}

TEST_F(PipePort, CancelEndsAWaitPromptlyAndNullCancelWaitsForData) {
  std::string line;
  std::thread signal([&] {
    ::Sleep(200);
    ::SetEvent(cancel_.get());
  });
  const ULONGLONG start = Now();
  EXPECT_EQ(Read(line, 10000, cancel_.get()), Error::Cancelled);
  EXPECT_LT(Now() - start, 2000u);
  signal.join();
  // Still signalled: the next wait ends at once.
  const ULONGLONG again = Now();
  EXPECT_EQ(Read(line, 10000, cancel_.get()), Error::Cancelled);
  EXPECT_LT(Now() - again, 500u);
  ::ResetEvent(cancel_.get());

  std::thread late([&] {
    ::Sleep(200);
    DWORD written = 0;
    ::WriteFile(device_.get(), "LATE\n", 5, &written, nullptr);
  });
  // A null cancel handle disables cancelling, so the read waits until the late line arrives.
  EXPECT_EQ(Read(line, 5000, nullptr), Error::Ok);
  EXPECT_EQ(line, "LATE");
  late.join();
}

// WriteLine adds exactly one LF and no CR.
TEST_F(PipePort, WriteSendsTheLineWithOneLf) {
  EXPECT_EQ(transport_->WriteLine("C 00ff", 1000, nullptr), Error::Ok);
  EXPECT_EQ(DeviceReceives(64), "C 00ff\n");
}

// The device sends half a reply and then closes its end. The read must report IoError well within
// its 5 s budget, and a later write fails the same way.
TEST_F(PipePort, VanishedPortIsAnIoError) {
  std::string line;
  std::thread unplug([&] {
    ::Sleep(200);
    DWORD written = 0;
    ::WriteFile(device_.get(), "TESSARY-PI", 10, &written, nullptr);  // mid-reply
    ::Sleep(100);
    device_.reset();
  });
  const ULONGLONG start = Now();
  EXPECT_EQ(Read(line, 5000), Error::IoError);
  EXPECT_LT(Now() - start, 3000u);
  unplug.join();
  EXPECT_EQ(transport_->WriteLine("V", 1000, nullptr), Error::IoError);
}

// Malformed names, including device paths and a trailing colon, give null just as a well-formed
// name with no port behind it does.
TEST(OpenSerial, MalformedNamesAreRefusedAndMissingPortsGiveNull) {
  for (const wchar_t* name : {L"COM", L"COM1234", L"LPT1", L"COMx", L"", L"\\\\.\\COM1", L"COM1:"}) {
    EXPECT_EQ(pico::OpenSerial(name), nullptr);
  }
  EXPECT_EQ(pico::OpenSerial(L"COM987"), nullptr);  // no such port
}

}  // namespace

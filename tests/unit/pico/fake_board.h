// A board around the protocol core for the tests: OTP rows in memory with the chip's
// 0 -> 1 rule, a button that the test presses, the lines the core sent, and faults.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device_core.h"

namespace testboard {

struct FakeBoard {
  std::array<std::uint16_t, QCD_OTP_ROWS> otp{};
  std::vector<std::string> sent;
  bool pressed = false;
  int restarts = 0;
  int waitingOn = 0;
  // Faults: a row whose writes fail, a row whose writes land with an extra bit, a row that
  // cannot be read.
  int failWriteRow = -1;
  int extraBitRow = -1;
  int failReadRow = -1;
  std::uint32_t now = 1000;

  qcd_platform platform{};
  qcd_device device{};

  explicit FakeBoard(unsigned revision = 3, int lockNeedsRestart = 0, std::uint32_t pressTimeoutMs = 0) {
    platform.ctx = this;
    platform.send_line = [](void* ctx, const char* line) { static_cast<FakeBoard*>(ctx)->sent.emplace_back(line); };
    platform.button_pressed = [](void* ctx) {
      auto* b = static_cast<FakeBoard*>(ctx);
      const bool p = b->pressed;
      b->pressed = false;
      return p ? 1 : 0;
    };
    platform.otp_read = [](void* ctx, unsigned row, std::uint16_t* value) {
      auto* b = static_cast<FakeBoard*>(ctx);
      if (row >= QCD_OTP_ROWS || static_cast<int>(row) == b->failReadRow) return -1;
      *value = b->otp[row];
      return 0;
    };
    platform.otp_write = [](void* ctx, unsigned row, std::uint16_t value) {
      auto* b = static_cast<FakeBoard*>(ctx);
      if (row >= QCD_OTP_ROWS || static_cast<int>(row) == b->failWriteRow) return -1;
      b->otp[row] |= value;
      if (static_cast<int>(row) == b->extraBitRow) b->otp[row] |= 0x8000;
      return 0;
    };
    platform.restart = [](void* ctx) { ++static_cast<FakeBoard*>(ctx)->restarts; };
    platform.waiting = [](void* ctx, int on) { static_cast<FakeBoard*>(ctx)->waitingOn = on; };
    platform.revision = revision;
    platform.build = 1;
    platform.lock_needs_restart = lockNeedsRestart;
    platform.press_timeout_ms = pressTimeoutMs;
    Boot();
  }
  FakeBoard(const FakeBoard&) = delete;
  FakeBoard& operator=(const FakeBoard&) = delete;

  void Boot() { qcd_init(&device, &platform, now); }

  // Sends one line (LF added) and returns what the core answered at once, if anything.
  std::string Send(const std::string& line) {
    const std::size_t before = sent.size();
    const std::string bytes = line + "\n";
    qcd_receive(&device, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), now);
    return sent.size() > before ? sent.back() : std::string();
  }

  // Lets time pass in ticks of 10 ms; returns the first line sent meanwhile, if any.
  std::string Wait(std::uint32_t ms) {
    const std::size_t before = sent.size();
    for (std::uint32_t t = 0; t < ms && sent.size() == before; t += 10) {
      now += 10;
      qcd_tick(&device, now);
    }
    return sent.size() > before ? sent[before] : std::string();
  }

  std::string Press() {
    pressed = true;
    return Wait(10);
  }

  std::string Status() { return Send("V"); }
};

}  // namespace testboard

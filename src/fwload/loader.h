// The firmware loader: while a board is being prepared, every listing of serial ports first
// looks for RP2350 boot drives, writes the firmware image onto a new one, and hides the
// serial ports until the restarted board's new port appears (or loading has failed).
// Pure: the drives and the clock come in as functions, so the state machine runs natively
// under test with a fake clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fwload {

struct Volumes {
  // Root paths ("E:\") of the connected RP2350 boot drives.
  std::function<std::vector<std::wstring>()> list;
  // Writes the image onto the drive at that root.
  std::function<bool(const std::wstring& root, const std::uint8_t* bytes, std::size_t size)> write;
};

struct Timing {
  std::uint32_t writtenTimeoutMs = 8000;  // after a good write: how long the drive may stay
  std::uint32_t failedRetryMs = 2000;     // after a failed write: until the next try
  std::uint32_t appearTimeoutMs = 30000;  // after the drive went: how long the new port may take
  std::uint32_t freshWindowMs = 5000;     // after loading: how long only the new ports are listed
};

enum class LoadState : std::int32_t { Idle = 0, Writing = 1, Written = 2, Loaded = 3, Failed = 4 };

// The catalog key the preparation dialog shows for a state; empty for Idle.
const char* StateTextKey(LoadState state);

using Clock = std::function<std::uint64_t()>;

class Loader {
 public:
  // Copies the image and decides once whether it may ever be written. Without a clock a
  // monotonic millisecond clock is used.
  Loader(Volumes volumes, const std::uint8_t* image, std::size_t size, Timing timing, Clock clock = {});

  // The serial ports the caller may use now, of `ports` (all present ones). Runs on the
  // worker thread of the current dialog; may write the image.
  std::vector<std::wstring> List(const std::vector<std::wstring>& ports);
  // Back to Idle, forgetting every drive and port; the dialog calls it when it opens.
  void Reset();
  // Read from another thread at any time.
  LoadState State() const { return state_.load(std::memory_order_acquire); }
  bool ImageValid() const { return imageValid_; }

 private:
  void StartWrite(const std::wstring& drive, const std::vector<std::wstring>& ports);
  bool HasNewPort(const std::vector<std::wstring>& ports) const;
  void Succeeded();
  void Failed();
  void SetState(LoadState state) { state_.store(state, std::memory_order_release); }

  const Volumes volumes_;
  const std::vector<std::uint8_t> image_;
  const bool imageValid_;
  const Timing timing_;
  const Clock clock_;
  std::atomic<LoadState> state_{LoadState::Idle};

  // Everything below belongs to whoever holds mutex_ (one listing at a time).
  std::mutex mutex_;
  bool active_ = false;    // a write was made; waiting for its outcome
  bool awaiting_ = false;  // loading failed; a new serial port still counts as success
  bool fresh_ = false;     // loading succeeded less than freshWindowMs ago
  bool writeOk_ = false;
  int attempts_ = 0;
  std::uint64_t writeTime_ = 0;
  std::uint64_t loadedTime_ = 0;
  std::wstring volume_;
  std::vector<std::wstring> snapshot_;
  std::vector<std::pair<std::wstring, int>> known_;  // drive, listings in a row it was missing
};

}  // namespace fwload

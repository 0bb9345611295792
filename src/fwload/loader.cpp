/*
 * A state machine for loading firmware onto boot drives, advanced by calling List. Each call
 * updates the missing counts of the drives already handled and times out or retries the write in
 * progress. If no write is in progress, it starts one on a new drive, and it returns the ports the
 * caller may use. Success is inferred when the written drive disappears and a port absent from the
 * snapshot taken at write time appears. Reset and List take mutex_, and the private helpers assume
 * it is already held.
 */
#include "fwload/loader.h"

#include <algorithm>
#include <chrono>

#include "fwload/boot_drive.h"

namespace fwload {
namespace {

bool Contains(const std::vector<std::wstring>& list, const std::wstring& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

std::uint64_t SteadyMilliseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

// Writing and Written share one text key; Idle has no text and gives an empty string.
const char* StateTextKey(LoadState state) {
  switch (state) {
    case LoadState::Writing:
    case LoadState::Written:
      return "pico.firmware.nahrava";
    case LoadState::Loaded:
      return "pico.firmware.nahrano";
    case LoadState::Failed:
      return "pico.firmware.selhalo";
    case LoadState::Idle:
      break;
  }
  return "";
}

// The image is copied, so the caller's buffer does not need to outlive the Loader. A null image
// leaves image_ empty, which makes imageValid_ false.
Loader::Loader(Volumes volumes, const std::uint8_t* image, std::size_t size, Timing timing, Clock clock)
    : volumes_(std::move(volumes)),
      image_(image != nullptr ? std::vector<std::uint8_t>(image, image + size) : std::vector<std::uint8_t>()),
      imageValid_(IsValidImage(image_.data(), image_.size())),
      timing_(timing),
      clock_(clock ? std::move(clock) : Clock(SteadyMilliseconds)) {}

// Clearing known_ lets every drive that was handled before be written again.
void Loader::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  SetState(LoadState::Idle);
  active_ = awaiting_ = fresh_ = writeOk_ = false;
  attempts_ = 0;
  volume_.clear();
  snapshot_.clear();
  known_.clear();
}

bool Loader::HasNewPort(const std::vector<std::wstring>& ports) const {
  return std::any_of(ports.begin(), ports.end(), [&](const std::wstring& port) { return !Contains(snapshot_, port); });
}

void Loader::StartWrite(const std::wstring& drive, const std::vector<std::wstring>& ports) {
  SetState(LoadState::Writing);
  volume_ = drive;
  snapshot_ = ports;
  ++attempts_;
  writeOk_ = volumes_.write && volumes_.write(drive, image_.data(), image_.size());
  writeTime_ = clock_();
  active_ = true;
  awaiting_ = false;
  fresh_ = false;
  SetState(LoadState::Written);
}

void Loader::Succeeded() {
  active_ = awaiting_ = false;
  fresh_ = true;
  loadedTime_ = clock_();
  SetState(LoadState::Loaded);
}

void Loader::Failed() {
  active_ = fresh_ = false;
  awaiting_ = true;
  SetState(LoadState::Failed);
}

std::vector<std::wstring> Loader::List(const std::vector<std::wstring>& ports) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::wstring> drives = volumes_.list ? volumes_.list() : std::vector<std::wstring>();

  // A drive absent from two listings in a row may be loaded again when it comes back.
  for (auto& [drive, missing] : known_) missing = Contains(drives, drive) ? 0 : missing + 1;
  known_.erase(std::remove_if(known_.begin(), known_.end(), [](const auto& entry) { return entry.second >= 2; }),
               known_.end());

  const bool activeOnEntry = active_;
  if (active_) {
    const std::uint64_t elapsed = clock_() - writeTime_;
    if (!Contains(drives, volume_)) {
      if (HasNewPort(ports)) {
        Succeeded();
      } else if (elapsed >= timing_.appearTimeoutMs) {
        Failed();
      }
    } else if (elapsed >= (writeOk_ ? timing_.writtenTimeoutMs : timing_.failedRetryMs)) {
      if (attempts_ < 2) {
        StartWrite(volume_, ports);
      } else {
        known_.emplace_back(volume_, 0);
        Failed();
      }
    }
    // While a write is pending, no ports are offered.
    if (active_) return {};
  }
  if (!activeOnEntry && awaiting_ && HasNewPort(ports)) Succeeded();

  for (const std::wstring& drive : drives) {
    // Drives in known_ are skipped until they have been missing from two listings.
    if (std::any_of(known_.begin(), known_.end(), [&](const auto& entry) { return entry.first == drive; })) continue;
    if (!imageValid_) {
      known_.emplace_back(drive, 0);
      SetState(LoadState::Failed);
      continue;
    }
    // At most one new drive is started per call.
    attempts_ = 0;
    StartWrite(drive, ports);
    return {};
  }

  if (awaiting_) return {};
  // Inside freshWindowMs after success, only the ports absent from the snapshot are returned; once
  // the window has passed, fresh_ is cleared and all ports are returned.
  if (fresh_) {
    if (clock_() - loadedTime_ >= timing_.freshWindowMs) {
      fresh_ = false;
      return ports;
    }
    std::vector<std::wstring> fresh;
    for (const std::wstring& port : ports) {
      if (!Contains(snapshot_, port)) fresh.push_back(port);
    }
    return fresh;
  }
  return ports;
}

}  // namespace fwload

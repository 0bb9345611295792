/*
 * Builds device procedures on the single commands. Respond searches every listed port for a ready
 * key and has it answer the challenge. WaitForDevice polls one port until it identifies. Prepare
 * runs a Preparation that finds an unprepared board, pins its port, locks it and stores the
 * secret, following the board through restarts. Each attempt opens a fresh transport through
 * Devices::open and drops it at the end of its scope. Timings come from CurrentTiming, which a
 * test may replace through detail::testTiming.
 */
#include "pico/protocol.h"

#include <atomic>

namespace pico {
namespace detail {

// When non-null, CurrentTiming copies the Timing it points to; each procedure takes its copy once
// at start.
std::atomic<const Timing*> testTiming{nullptr};

Timing CurrentTiming() {
  const Timing* t = testTiming.load(std::memory_order_acquire);
  return t ? *t : Timing{};
}

}  // namespace detail

namespace {

// A null event is never signalled; the zero timeout only polls.
bool Signalled(HANDLE cancel) { return cancel && ::WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0; }

// Sleeps ms, or less when the cancel event is signalled; true when it was.
bool PauseOrCancel(HANDLE cancel, std::uint32_t ms) {
  if (!cancel) {
    ::Sleep(ms);
    return false;
  }
  return ::WaitForSingleObject(cancel, ms) == WAIT_OBJECT_0;
}

}  // namespace

// Repeats passes over the ports until a ready board gives a result, cancel is signalled, or a pass
// saw old or unprepared boards, with old firmware ranked first. Ports that fail to open or
// identify otherwise are skipped, so with a null cancel it returns only once a board answers.
Error Respond(const CryptoPP::SecByteBlock& challenge, CryptoPP::SecByteBlock& response, HANDLE cancel,
              const Devices& devices) {
  const detail::Timing timing = detail::CurrentTiming();
  for (;;) {
    if (Signalled(cancel)) return Error::Cancelled;
    bool oldSeen = false, unpreparedSeen = false;
    for (const std::wstring& port : devices.list()) {
      std::unique_ptr<Transport> transport = devices.open(port);
      if (!transport) continue;
      Status status;
      Error result = Identify(*transport, status, cancel, timing.identifyMs);
      if (result == Error::Cancelled) return result;
      if (result == Error::OldFirmware) {
        oldSeen = true;
      } else if (result == Error::Ok && status.state == State::Ready) {
        result = Challenge(*transport, challenge, response, cancel, timing.commandMs);
        // A board unplugged during the challenge: another connected one may still answer.
        if (result != Error::IoError) return result;
      } else if (result == Error::Ok) {
        unpreparedSeen = true;
      }
    }
    if (oldSeen) return Error::OldFirmware;
    if (unpreparedSeen) return Error::NotPrepared;
    if (PauseOrCancel(cancel, timing.searchPauseMs)) return Error::Cancelled;
  }
}

// Identify gets a null cancel here, so cancel is checked only between passes, and the pause is a
// plain Sleep. The time check follows the attempt, so even totalMs 0 tries once.
bool WaitForDevice(const Devices& devices, const std::wstring& port, std::uint32_t totalMs, std::uint32_t pollMs,
                   Status& status, HANDLE cancel) {
  const ULONGLONG start = ::GetTickCount64();
  const detail::Timing timing = detail::CurrentTiming();
  for (;;) {
    if (Signalled(cancel)) return false;
    for (const std::wstring& listed : devices.list()) {
      if (listed != port) continue;
      std::unique_ptr<Transport> transport = devices.open(port);
      Status found;
      if (transport && Identify(*transport, found, nullptr, timing.identifyMs) == Error::Ok) {
        status = found;
        return true;
      }
      // The port was listed but did not identify; this pass ends.
      break;
    }
    if (::GetTickCount64() - start >= totalMs) return false;
    ::Sleep(pollMs);
  }
}

namespace {

// One run of Prepare; its state is local to the call.
class Preparation {
 public:
  // pin_ starts as options.port; empty means any port.
  Preparation(const CryptoPP::SecByteBlock* secret, HANDLE cancel, const Devices& devices, PrepareOptions& options)
      : secret_(secret), cancel_(cancel), devices_(devices), options_(options), pin_(options.port),
        timing_(detail::CurrentTiming()) {}

  // A stage setting `again` restarts from the search, now limited to the pinned port. The
  // revision-2 check is skipped for a board already locked.
  Error Run() {
    for (;;) {
      Report(Phase::Searching);
      Error result = Search();
      if (result != Error::Ok) return result;
      // Found: from now on this board only, through every restart.
      pin_ = port_;
      if (options_.portOut) *options_.portOut = port_;
      if (options_.wasLockedOut) *options_.wasLockedOut = status_.state == State::Locked;
      if (status_.revision == 2 && status_.state != State::Locked && !options_.acceptOldChip) {
        return Error::OldChipRevision;
      }
      bool again = false;
      if (status_.state != State::Locked) {
        result = LockStage(again);
        if (again) continue;
        if (result != Error::Ok) return result;
      }
      result = StoreStage(again);
      if (again) continue;
      return result;
    }
  }

 private:
  void Report(Phase phase) {
    if (options_.onPhase) options_.onPhase(phase);
  }

  // Records the failing step for the caller.
  Error Fail(std::int32_t step) {
    if (options_.stepOut) *options_.stepOut = step;
    return Error::DeviceFailure;
  }

  bool WaitForPinned(std::uint32_t totalMs, HANDLE cancel, Status& status) {
    return WaitForDevice(devices_, pin_, totalMs, options_.pollMs, status, cancel);
  }

  // Unlike Respond, a ready board only counts as already prepared; the first board identifying in
  // any other state is taken.
  Error Search() {
    for (;;) {
      if (Signalled(cancel_)) return Error::Cancelled;
      bool oldSeen = false, preparedSeen = false;
      for (const std::wstring& port : devices_.list()) {
        if (!pin_.empty() && port != pin_) continue;
        std::unique_ptr<Transport> transport = devices_.open(port);
        if (!transport) continue;
        Status status;
        const Error result = Identify(*transport, status, cancel_, timing_.identifyMs);
        if (result == Error::Cancelled) return result;
        if (result == Error::OldFirmware) {
          oldSeen = true;
        } else if (result == Error::Ok && status.state == State::Ready) {
          preparedSeen = true;
        } else if (result == Error::Ok) {
          port_ = port;
          status_ = status;
          return Error::Ok;
        }
      }
      if (oldSeen) return Error::OldFirmware;
      if (preparedSeen) return Error::AlreadyPrepared;
      if (PauseOrCancel(cancel_, timing_.searchPauseMs)) return Error::Cancelled;
    }
  }

  // Ok when the board is locked (go on to store); `again` asks for a new search.
  Error LockStage(bool& again) {
    // The first attempt shows PressToLock and can be cancelled; later ones show Locking and pass
    // no cancel.
    for (bool first = true;; first = false) {
      Report(first ? Phase::PressToLock : Phase::Locking);
      const State before = status_.state;
      bool restarts = false;
      std::int32_t step = 0;
      // Stays IoError when the port does not open.
      Error result = Error::IoError;
      if (std::unique_ptr<Transport> transport = devices_.open(pin_)) {
        // Only the first attempt waits for a press the user can still call off; later ones
        // finish what the board has started.
        result = Lock(*transport, restarts, step, first ? cancel_ : nullptr, timing_.commandMs);
      }
      if (result == Error::Cancelled) {
        // The press may have landed after all: ask the board where it is now.
        ::Sleep(options_.cancelSettleMs);
        Status now;
        // Cancelled stands if the board does not come back or its state is unchanged; a locked
        // board goes on to store, and any other new state tries the lock again.
        if (!WaitForPinned(options_.cancelReappearMs, nullptr, now) || now.state == before) return Error::Cancelled;
        status_ = now;
        if (now.state == State::Locked) return Error::Ok;
        continue;
      }
      // After a pause, a new search on the pinned port.
      if (result == Error::IoError) {
        if (PauseOrCancel(cancel_, options_.pollMs)) return Error::Cancelled;
        again = true;
        return Error::Ok;
      }
      if (result == Error::DeviceFailure) return Fail(step);
      if (result != Error::Ok) return result;
      if (!restarts) {
        status_.state = State::Locked;
        return Error::Ok;
      }
      // The fourth RESTART reply fails. The counter lives in the Preparation, so it keeps counting
      // across new searches.
      if (++restartReplies_ >= 4) return Fail(kStepTooManyRestarts);
      Report(Phase::Locking);
      ::Sleep(options_.settleMs);
      Status now;
      if (!WaitForPinned(options_.reappearMs, nullptr, now)) return Fail(kStepNoReappear);
      status_ = now;
      // A board that comes back Ready ends the run as AlreadyPrepared; any other state tries the
      // lock again.
      if (now.state == State::Ready) return Error::AlreadyPrepared;
      if (now.state == State::Locked) return Error::Ok;
    }
  }

  Error StoreStage(bool& again) {
    // With no secret, Prepare only locks.
    if (!secret_) return Error::Ok;
    Report(Phase::PressToStore);
    std::int32_t step = 0;
    Error result = Error::IoError;
    if (std::unique_ptr<Transport> transport = devices_.open(pin_)) {
      result = Store(*transport, *secret_, step, cancel_, timing_.commandMs);
    }
    Status now;
    switch (result) {
      case Error::Cancelled:
        ::Sleep(options_.cancelSettleMs);
        // A cancelled store still counts as done if the board comes back Ready after settling.
        return WaitForPinned(options_.cancelReappearMs, nullptr, now) && now.state == State::Ready
                   ? Error::Ok
                   : Error::Cancelled;
      case Error::IoError:
        // The store may have gone through just before the board vanished.
        if (WaitForPinned(options_.cancelReappearMs, cancel_, now) && now.state == State::Ready) return Error::Ok;
        again = true;
        return Error::Ok;
      case Error::DeviceFailure:
        return Fail(step);
      case Error::Ok:
        break;
      default:
        return result;
    }
    Report(Phase::Storing);
    ::Sleep(options_.settleMs);
    if (!WaitForPinned(options_.reappearMs, nullptr, now)) return Fail(kStepNoReappear);
    return now.state == State::Ready ? Error::Ok : Fail(kStepNotReadyAfterStore);
  }

  const CryptoPP::SecByteBlock* secret_;
  HANDLE cancel_;
  const Devices& devices_;
  PrepareOptions& options_;
  std::wstring pin_;
  const detail::Timing timing_;
  std::wstring port_;
  Status status_;
  int restartReplies_ = 0;  // RESTART replies to the lock command in this run
};

}  // namespace

// The size check runs before any device is touched. Preparation holds a reference to this by-value
// copy of options, while its output pointers still write to the caller's variables.
Error Prepare(const CryptoPP::SecByteBlock* secret, HANDLE cancel, const Devices& devices, PrepareOptions options) {
  if (secret && secret->size() != kValueSize) return Error::BadReply;
  Preparation preparation(secret, cancel, devices, options);
  return preparation.Run();
}

}  // namespace pico

/*
 * Implements the line transport over an overlapped COM handle. Every read and write goes through
 * Transfer, which starts one overlapped operation signalling the transport's single manual-reset
 * event and waits on that event together with the caller's cancel event. Finish maps the outcome
 * to an Error; unless the operation completed, it cancels the operation and waits until it has
 * ended. ReadLine assembles a line one byte at a time within one overall budget using
 * ClassifyByte, and WriteLine appends the LF and wipes its copy. OpenSerial opens and configures a
 * port, and TransportOverHandle wraps an already opened handle.
 */
#include <windows.h>

#include "base/unique_handle.h"
#include "pico/reply.h"
#include "pico/transport.h"

namespace pico {
namespace {

class SerialTransport final : public Transport {
 public:
  SerialTransport(HANDLE port, HANDLE ioEvent) : port_(port), ioEvent_(ioEvent) {}
  ~SerialTransport() override {
    ::CancelIoEx(port_.get(), nullptr);
    // Members are destroyed in reverse order, which would close the event first; the explicit
    // reset closes the port while its event still exists.
    port_.reset();  // the port before its event
  }

  Error WriteLine(const std::string& line, std::uint32_t timeoutMs, HANDLE cancel) override;
  Error ReadLine(std::string& line, std::uint32_t timeoutMs, HANDLE cancel) override;

 private:
  Error Transfer(bool read, void* buffer, DWORD length, DWORD& done, std::uint32_t timeoutMs, HANDLE cancel);
  Error Finish(OVERLAPPED& overlapped, DWORD wait, DWORD& done);

  base::UniqueFile port_;
  base::UniqueKernel ioEvent_;
};

// Maps the end of a wait on {ioEvent, cancel}. Anything but completion cancels the I/O and
// waits for it to end, so nothing is left referring to the buffer or the OVERLAPPED.
Error SerialTransport::Finish(OVERLAPPED& overlapped, DWORD wait, DWORD& done) {
  if (wait == WAIT_OBJECT_0) {
    // FALSE is enough because the signalled event means the operation has already completed.
    return ::GetOverlappedResult(port_.get(), &overlapped, &done, FALSE) ? Error::Ok : Error::IoError;
  }
  ::CancelIoEx(port_.get(), &overlapped);
  DWORD ignored = 0;
  ::GetOverlappedResult(port_.get(), &overlapped, &ignored, TRUE);
  done = 0;
  if (wait == WAIT_OBJECT_0 + 1) return Error::Cancelled;
  if (wait == WAIT_TIMEOUT) return Error::Timeout;
  // WAIT_FAILED and any other result become IoError.
  return Error::IoError;
}

Error SerialTransport::Transfer(bool read, void* buffer, DWORD length, DWORD& done, std::uint32_t timeoutMs,
                                HANDLE cancel) {
  done = 0;
  ::ResetEvent(ioEvent_.get());
  OVERLAPPED overlapped{};
  overlapped.hEvent = ioEvent_.get();
  const BOOL started = read ? ::ReadFile(port_.get(), buffer, length, nullptr, &overlapped)
                            : ::WriteFile(port_.get(), buffer, length, nullptr, &overlapped);
  // An operation that completes at once also signals the event, so the wait below returns
  // immediately.
  if (!started && ::GetLastError() != ERROR_IO_PENDING) return Error::IoError;
  const HANDLE waits[2] = {ioEvent_.get(), cancel};
  // With a null cancel handle only the I/O event is waited on.
  const DWORD wait = ::WaitForMultipleObjects(cancel ? 2 : 1, waits, FALSE, timeoutMs);
  return Finish(overlapped, wait, done);
}

Error SerialTransport::WriteLine(const std::string& line, std::uint32_t timeoutMs, HANDLE cancel) {
  std::string bytes;
  // At least 88 characters are reserved, so the copy and its LF sit in one buffer that WipeLine
  // then clears completely.
  bytes.reserve(std::max(kLineReserve, line.size() + 1));
  bytes = line;
  bytes += '\n';
  DWORD written = 0;
  Error result = Transfer(false, bytes.data(), static_cast<DWORD>(bytes.size()), written, timeoutMs, cancel);
  // A partial write counts as IoError.
  if (result == Error::Ok && written < bytes.size()) result = Error::IoError;
  WipeLine(bytes);
  return result;
}

Error SerialTransport::ReadLine(std::string& line, std::uint32_t timeoutMs, HANDLE cancel) {
  // Clears the previous reply, including its spare capacity, before reading a new one.
  WipeLine(line);
  line.reserve(kLineReserve);
  const ULONGLONG start = ::GetTickCount64();
  // A zero budget returns Timeout before any I/O starts.
  if (timeoutMs == 0) return Error::Timeout;
  for (;;) {
    // One byte, within what is left of the budget; a read that completes empty is retried.
    const ULONGLONG remaining = timeoutMs - std::min<ULONGLONG>(timeoutMs, ::GetTickCount64() - start);
    const ULONGLONG byteStart = ::GetTickCount64();
    std::uint8_t byte = 0;
    DWORD got = 0;
    for (;;) {
      const ULONGLONG spent = ::GetTickCount64() - byteStart;
      if (spent >= remaining) return Error::Timeout;
      // With the read timeouts set by OpenSerial, a read returns as soon as a byte is there. A
      // completion with got 0 loops again within the same remaining time.
      const Error r = Transfer(true, &byte, 1, got, static_cast<std::uint32_t>(remaining - spent), cancel);
      if (r != Error::Ok) return r;
      if (got == 1) break;
    }
    switch (ClassifyByte(line.size(), byte)) {
      case LineByte::End: return Error::Ok;
      case LineByte::Ignore: break;
      case LineByte::TooLong: return Error::BadReply;
      case LineByte::Append: line += static_cast<char>(byte); break;
    }
    // Clears the received byte so that it does not stay on the stack.
    byte = 0;
    // Checked after every byte, so a steady stream of CRs or other bytes cannot stretch the read
    // past the budget.
    if (::GetTickCount64() - start >= timeoutMs) return Error::Timeout;
  }
}

}  // namespace

namespace detail {

std::unique_ptr<Transport> TransportOverHandle(HANDLE port) {
  // The handle is owned at once, so it is closed if creating the event fails.
  base::UniqueFile owned(port);
  base::UniqueKernel ioEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!owned || !ioEvent) return nullptr;
  return std::make_unique<SerialTransport>(owned.release(), ioEvent.release());
}

}  // namespace detail

std::unique_ptr<Transport> OpenSerial(const std::wstring& portName) {
  // Validated before the "\\.\" device path is built, which also reaches COM10 and above.
  if (!IsPortName(portName)) return nullptr;
  const std::wstring path = L"\\\\.\\" + portName;
  // Share mode 0 opens the port exclusively, and FILE_FLAG_OVERLAPPED is required by Transfer's
  // overlapped calls.
  base::UniqueFile port(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr));
  if (!port) return nullptr;
  base::UniqueKernel ioEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ioEvent) return nullptr;

  // The driver's settings stay in use wherever ours cannot be applied.
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (::GetCommState(port.get(), &dcb)) {
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    ::SetCommState(port.get(), &dcb);
  }
  // A read returns as soon as one byte is there; every real limit comes from our waits.
  COMMTIMEOUTS timeouts{};
  // A maximal interval and multiplier with a constant below MAXDWORD make ReadFile return as soon
  // as a byte is buffered, and otherwise wait for the first byte.
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = 0xFFFFFFFE;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  // Writes are also limited to 2000 ms by the driver, besides the caller's wait.
  timeouts.WriteTotalTimeoutConstant = 2000;
  ::SetCommTimeouts(port.get(), &timeouts);
  ::EscapeCommFunction(port.get(), SETDTR);
  ::PurgeComm(port.get(), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  // The purge above drops bytes left over from before the port was opened, so the first ReadLine
  // sees only new replies.
  return std::make_unique<SerialTransport>(port.release(), ioEvent.release());
}

}  // namespace pico

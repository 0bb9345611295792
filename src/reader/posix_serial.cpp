/*
 * Implements the pico::Transport line interface over a nonblocking POSIX descriptor.
 * OpenSerialPort opens and configures the device, then hands the descriptor to PosixSerial, which
 * owns it and closes it on destruction. Writes add a newline and loop until every byte is out.
 * Reads take one byte at a time and let pico::ClassifyByte decide whether to append, ignore, end
 * the line or give up. Both paths wait in Wait against one deadline fixed at the start of the
 * call, so the timeout bounds the whole line rather than each byte.
 */
#include "reader/posix_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "pico/reply.h"

namespace reader {
namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds and clamps at zero; for example, 0.7 ms left gives 0, which Wait
// reports as a timeout.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

class PosixSerial final : public pico::Transport {
 public:
  explicit PosixSerial(int fd) : fd_(fd) {}
  ~PosixSerial() override { ::close(fd_); }

  pico::Error WriteLine(const std::string& line, std::uint32_t timeoutMs, pico::Cancel) override {
    std::string bytes;
    // Capacity is reserved before the copy so that appending the newline does not have to regrow
    // the buffer.
    bytes.reserve(std::max(pico::kLineReserve, line.size() + 1));
    bytes = line;
    bytes.push_back('\n');
    const pico::Error result = WriteAll(bytes, timeoutMs);
    // The copy with the newline is wiped on every outcome, after WriteAll returns.
    pico::WipeLine(bytes);
    return result;
  }

  pico::Error ReadLine(std::string& line, std::uint32_t timeoutMs, pico::Cancel) override {
    // The caller's previous contents are wiped before the string is reused, and each read starts
    // from an empty line.
    pico::WipeLine(line);
    line.clear();
    // One deadline covers the whole line, so a board that trickles bytes still times out after
    // timeoutMs in total.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      unsigned char byte = 0;
      const pico::Error got = ReadByte(byte, deadline);
      if (got != pico::Error::Ok) return got;
      switch (pico::ClassifyByte(line.size(), byte)) {
        case pico::LineByte::Append: line.push_back(static_cast<char>(byte)); break;
        case pico::LineByte::Ignore: break;
        case pico::LineByte::End: return pico::Error::Ok;
        case pico::LineByte::TooLong: return pico::Error::BadReply;
      }
    }
  }

 private:
  pico::Error WriteAll(const std::string& bytes, std::uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      // A zero count, EAGAIN or EINTR means the descriptor cannot take more yet, so the code waits
      // for POLLOUT instead of spinning.
      if (n < 0 && errno != EAGAIN && errno != EINTR) return pico::Error::IoError;
      const pico::Error waited = Wait(POLLOUT, deadline);
      if (waited != pico::Error::Ok) return waited;
    }
    return pico::Error::Ok;
  }

  // Reading a single byte at a time means nothing past the line's end is taken from the port.
  pico::Error ReadByte(unsigned char& byte, Clock::time_point deadline) {
    for (;;) {
      const ssize_t n = ::read(fd_, &byte, 1);
      if (n == 1) return pico::Error::Ok;
      // A pty whose other side closed reads as end of file or EIO: the board is gone.
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) return pico::Error::IoError;
      const pico::Error waited = Wait(POLLIN, deadline);
      if (waited != pico::Error::Ok) return waited;
    }
  }

  // Error flags are checked first, then the requested readiness, then hangup. A pty that is closed
  // but still has buffered bytes therefore delivers them before IoError.
  pico::Error Wait(short events, Clock::time_point deadline) {
    for (;;) {
      const int left = MillisecondsLeft(deadline);
      // The remaining time is recomputed on each pass, so a retry after EINTR does not restart the
      // full timeout.
      if (left == 0) return pico::Error::Timeout;
      pollfd p{fd_, events, 0};
      const int r = ::poll(&p, 1, left);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return pico::Error::IoError;
      if (r == 0) return pico::Error::Timeout;
      if (p.revents & (POLLERR | POLLNVAL)) return pico::Error::IoError;
      if (p.revents & events) return pico::Error::Ok;
      if (p.revents & POLLHUP) return pico::Error::IoError;
    }
  }

  int fd_;
};

}  // namespace

std::unique_ptr<pico::Transport> OpenSerialPort(const std::string& path, std::string& why) {
  // O_NONBLOCK keeps open and the later reads and writes from blocking, so that poll decides when
  // to proceed. O_NOCTTY stops the port from becoming the process's controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  termios tio{};
  // tcgetattr fails on anything that is not a terminal, so a regular file is rejected here.
  if (::tcgetattr(fd, &tio) != 0) {
    why = path + " is not a serial device";
    ::close(fd);
    return nullptr;
  }
  ::ioctl(fd, TIOCEXCL);  // another program opening the port now fails
  ::cfmakeraw(&tio);
  // CLOCAL ignores the modem status lines and CREAD enables the receiver. Cleared CSTOPB and
  // PARENB give one stop bit and no parity.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  ::cfsetispeed(&tio, B115200);
  ::cfsetospeed(&tio, B115200);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    why = "cannot set up " + path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  int dtr = TIOCM_DTR;
  ::ioctl(fd, TIOCMBIS, &dtr);  // a pty has no modem lines; the board needs DTR to talk
  ::tcflush(fd, TCIOFLUSH);
  return std::make_unique<PosixSerial>(fd);
}

}  // namespace reader

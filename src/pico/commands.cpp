/*
 * Runs one hardware-key command per call on a transport the caller opened and parses the reply
 * with the Parse functions. Each reply is read into a LineBuffer that is wiped when the buffer
 * goes out of scope. Challenge and Store also wipe the hex command they built once the exchange
 * ends. Identify differs from the rest: it sends "V" and looks through up to four lines for the
 * identification line, all within one time budget.
 */
#include "pico/commands.h"

#include <chrono>
#include <string>

namespace pico {
namespace {

// The write limit is fixed; the caller's timeout bounds only the reply read.
constexpr std::uint32_t kCommandWriteMs = 1000;

// Wipes the line buffer when the exchange ends, however it ends.
struct LineBuffer {
  std::string text;
  LineBuffer() { text.reserve(kLineReserve); }
  ~LineBuffer() { WipeLine(text); }
};

// Sends a command line and reads the one reply line.
Error Exchange(Transport& transport, const std::string& command, LineBuffer& reply, Cancel cancel,
               std::uint32_t timeoutMs) {
  const Error written = transport.WriteLine(command, kCommandWriteMs, cancel);
  if (written != Error::Ok) return written;
  return transport.ReadLine(reply.text, timeoutMs, cancel);
}

}  // namespace

Error Identify(Transport& transport, Status& status, Cancel cancel, std::uint32_t budgetMs) {
  // The read budget below is measured from after this write.
  const Error written = transport.WriteLine("V", budgetMs, cancel);
  if (written != Error::Ok) return written;
  const auto start = std::chrono::steady_clock::now();
  LineBuffer line;
  // The device may print a few lines of its own before the status line.
  for (int examined = 0; examined < 4; ++examined) {
    // Each read gets only what remains, e.g. a 1000 ms budget with 300 ms spent leaves 700 ms.
    const auto elapsed = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    if (elapsed >= budgetMs) return Error::Timeout;
    const Error read = transport.ReadLine(line.text, static_cast<std::uint32_t>(budgetMs - elapsed), cancel);
    if (read == Error::BadReply) continue;  // an over-long line is just another unrelated line
    if (read != Error::Ok) return read;
    // The first identification line decides, and ParseStatusLine's result is returned as it
    // stands.
    if (IsIdentificationLine(line.text)) return ParseStatusLine(line.text, status);
  }
  // Four lines without an identification line.
  return Error::BadReply;
}

Error Challenge(Transport& transport, const CryptoPP::SecByteBlock& challenge, CryptoPP::SecByteBlock& response,
                Cancel cancel, std::uint32_t timeoutMs) {
  // A secret or challenge of the wrong size is refused before anything is sent.
  if (challenge.size() != kValueSize) return Error::BadReply;
  std::string command = HexCommand('C', challenge.data());
  LineBuffer reply;
  Error result = Exchange(transport, command, reply, cancel, timeoutMs);
  WipeLine(command);
  if (result == Error::Ok) result = ParseChallengeReply(reply.text, response);
  return result;
}

Error Lock(Transport& transport, bool& restarts, std::int32_t& step, Cancel cancel, std::uint32_t timeoutMs) {
  LineBuffer reply;
  const Error result = Exchange(transport, "L", reply, cancel, timeoutMs);
  return result == Error::Ok ? ParseLockReply(reply.text, restarts, step) : result;
}

Error Store(Transport& transport, const CryptoPP::SecByteBlock& secret, std::int32_t& step, Cancel cancel,
            std::uint32_t timeoutMs) {
  if (secret.size() != kValueSize) return Error::BadReply;
  std::string command = HexCommand('S', secret.data());
  LineBuffer reply;
  Error result = Exchange(transport, command, reply, cancel, timeoutMs);
  WipeLine(command);
  if (result == Error::Ok) result = ParseStoreReply(reply.text, step);
  return result;
}

}  // namespace pico

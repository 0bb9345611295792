// libFuzzer target: the board's protocol core under arbitrary host input, button presses,
// passing time, OTP faults and restarts. The core must not crash, must only ever set OTP
// bits, and every line it sends must fit the protocol's 80 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>

#include "fake_board.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testboard::FakeBoard board(data && size ? 2 + data[0] % 8 : 3, size > 1 ? data[1] & 1 : 0, 2000);
  // The first bytes may prepare the board, so that locked and ready states get explored.
  if (size > 2 && (data[2] & 3) != 0) {
    board.Send("L");
    board.Press();
    if ((data[2] & 3) == 2) {
      board.Send("S " + std::string(64, 'a'));
      board.Press();
      board.Boot();
    }
  }
  std::size_t i = 3;
  while (i < size) {
    const std::uint8_t op = data[i++];
    std::uint16_t snapshot[QCD_OTP_ROWS];
    std::memcpy(snapshot, board.otp.data(), sizeof snapshot);
    switch (op >> 5) {
      case 0:
      case 1:
      case 2: {  // host bytes, up to 32 at a time
        const std::size_t n = std::min<std::size_t>(op & 31, size - i);
        qcd_receive(&board.device, data + i, n, board.now);
        i += n;
        break;
      }
      case 3: board.pressed = true; break;
      case 4: board.Wait((op & 31) * 100u); break;
      case 5: board.failWriteRow = (op & 31) < QCD_OTP_ROWS ? op & 31 : -1; break;
      case 6: board.extraBitRow = (op & 31) < QCD_OTP_ROWS ? op & 31 : -1; break;
      case 7: board.failReadRow = (op & 31) < QCD_OTP_ROWS ? op & 31 : -1; break;
    }
    if (board.device.dead) board.Boot();
    for (unsigned row = 0; row < QCD_OTP_ROWS; ++row) Check((board.otp[row] & snapshot[row]) == snapshot[row]);
  }
  board.Wait(2100);  // any waiting command ends
  for (const std::string& line : board.sent) Check(line.size() <= QCD_MAX_LINE && line.find('\n') == std::string::npos);
  return 0;
}

// A model of the RP2350's USB device controller for host tests of the driver (usb.c). It is
// written from the datasheet's register descriptions (12.7, "USB") and pico-sdk's public
// register header hardware/regs/usb.h, not from the driver, and keeps its own copy of every
// offset and bit it uses:
//   - INTR is the raw status, derived from SIE_STATUS, BUFF_STATUS and EP_ABORT_DONE;
//     INTS = (INTR & INTE) | INTF; INTE and INTF are 0 after a controller reset.
//   - SIE_STATUS, BUFF_STATUS and EP_ABORT_DONE bits are write-1-to-clear; only the model's
//     own bus events set them.
//   - A buffer is handed to the controller only by the two-step write of its buffer-control
//     word: first the word with AVAILABLE clear, then the same word with AVAILABLE set. A
//     one-step write, or a write to a word the controller owns, is recorded as a violation.
//   - EP_ABORT makes an endpoint NAK and hands its buffer back (EP_ABORT_DONE).
//   - EP_STALL_ARM is cleared by every SETUP packet.
// Tests play the host through the bus events below (reset, SETUP, IN and OUT tokens) and never
// write a status register themselves.
#ifndef QC_FIRMWARE_TESTS_USB_CONTROLLER_MODEL_H
#define QC_FIRMWARE_TESTS_USB_CONTROLLER_MODEL_H

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The 4 KiB the driver sees as the USB DPRAM (rp2350.h, QC_REGISTER_SIM).
extern "C" uint8_t qc_sim_dpram[0x1000];

namespace usbmodel {

// Register addresses (12.7.5; hardware/regs/usb.h, hardware/regs/resets.h).
constexpr uintptr_t kRegs = 0x50110000u;
constexpr uintptr_t kAddrEndp = kRegs + 0x00u;
constexpr uintptr_t kMainCtrl = kRegs + 0x40u;
constexpr uintptr_t kSieCtrl = kRegs + 0x4cu;
constexpr uintptr_t kSieStatus = kRegs + 0x50u;
constexpr uintptr_t kBuffStatus = kRegs + 0x58u;
constexpr uintptr_t kEpAbort = kRegs + 0x60u;
constexpr uintptr_t kEpAbortDone = kRegs + 0x64u;
constexpr uintptr_t kEpStallArm = kRegs + 0x68u;
constexpr uintptr_t kUsbMuxing = kRegs + 0x74u;
constexpr uintptr_t kUsbPwr = kRegs + 0x78u;
constexpr uintptr_t kIntr = kRegs + 0x8cu;
constexpr uintptr_t kInte = kRegs + 0x90u;
constexpr uintptr_t kIntf = kRegs + 0x94u;
constexpr uintptr_t kInts = kRegs + 0x98u;
constexpr uintptr_t kResetsReset = 0x40020000u;
constexpr uintptr_t kResetsDone = 0x40020008u;
constexpr uint32_t kResetUsbctrl = 1u << 28;

// SIE_STATUS fields.
constexpr uint32_t kSieDataSeqError = 1u << 31;
constexpr uint32_t kSieBusReset = 1u << 19;
constexpr uint32_t kSieSetupRec = 1u << 17;
constexpr uint32_t kSieConnected = 1u << 16;
constexpr uint32_t kSieVbusDetected = 1u << 0;
constexpr uint32_t kSieWriteClear = 0xff8e1800u;  // the fields marked WC
// INTR fields.
constexpr uint32_t kIntAbortDone = 1u << 18;
constexpr uint32_t kIntSetupReq = 1u << 16;
constexpr uint32_t kIntBusReset = 1u << 12;
constexpr uint32_t kIntVbusDetect = 1u << 11;
constexpr uint32_t kIntBuffStatus = 1u << 4;
// Buffer control (12.7.3.7), low half: FULL, LAST, DATA PID, STALL, AVAILABLE, LENGTH.
constexpr uint32_t kBcFull = 1u << 15;
constexpr uint32_t kBcPid1 = 1u << 13;
constexpr uint32_t kBcStall = 1u << 11;
constexpr uint32_t kBcAvailable = 1u << 10;
constexpr uint32_t kBcLength = 0x3ffu;

enum class Reply { Nak, Stall, Ack, Data, NoResponse };

struct InResult {
  Reply reply = Reply::NoResponse;
  bool pid1 = false;
  std::vector<uint8_t> data;
};

class Controller {
 public:
  // dpram: the 4 KiB the driver sees as USB DPRAM.
  explicit Controller(uint8_t* dpram);

  // The driver's bus accesses (qc_sim_read / qc_sim_write land here).
  uint32_t Read(uintptr_t addr);
  void Write(uintptr_t addr, uint32_t value);

  // What the host can see: the pull-up is on and the PHY is connected.
  bool Connected() const;
  uint8_t Address() const { return static_cast<uint8_t>(reg(kAddrEndp) & 0x7fu); }

  // Bus events, as a host causes them.
  void BusReset();
  Reply Setup(uint8_t address, const std::array<uint8_t, 8>& packet);
  InResult In(uint8_t address, unsigned ep);
  Reply Out(uint8_t address, unsigned ep, bool pid1, const std::vector<uint8_t>& data);

  // Everything the driver did against the register descriptions, for the tests to show.
  const std::vector<std::string>& Violations() const { return violations_; }
  uint32_t RawRegister(uintptr_t addr) const { return reg(addr); }

 private:
  struct Buffer {
    bool owned = false;        // handed over to the controller
    bool staged = false;       // the last write was the word with AVAILABLE clear
    uint32_t stagedValue = 0;
  };
  uint32_t reg(uintptr_t addr) const;
  uint32_t Intr() const;
  void ResetController();
  uint32_t Word(uint32_t offset) const;
  void SetWord(uint32_t offset, uint32_t value);
  void WriteDpramWord(uint32_t offset, uint32_t value);
  void WriteUsbRegister(uintptr_t addr, uint32_t value);
  bool Addressed(uint8_t address) const { return Connected() && address == Address(); }
  bool EndpointEnabled(unsigned ep, bool in) const;
  uint32_t BufferOffset(unsigned ep, bool in) const;
  static uint32_t ControlOffset(unsigned ep, bool in) { return 0x80u + 8u * ep + (in ? 0u : 4u); }
  static unsigned BitOf(unsigned ep, bool in) { return 2u * ep + (in ? 0u : 1u); }
  Buffer& buffer(unsigned ep, bool in) { return buffers_[BitOf(ep, in)]; }

  uint8_t* dpram_;
  std::unordered_map<uintptr_t, uint32_t> regs_;
  std::array<Buffer, 32> buffers_{};
  std::vector<std::string> violations_;
};

// The model the simulated register accesses of the current test go to.
void SetCurrent(Controller* model);

}  // namespace usbmodel

#endif

#include "usb_controller_model.h"

#include <cstring>

extern "C" {
uint8_t qc_sim_dpram[0x1000];
}

namespace usbmodel {
namespace {

Controller* g_current = nullptr;

bool InDpram(uintptr_t addr) {
  uintptr_t base = reinterpret_cast<uintptr_t>(qc_sim_dpram);
  return addr >= base && addr < base + sizeof qc_sim_dpram;
}

std::string EpName(unsigned ep, bool in) { return "EP" + std::to_string(ep) + (in ? " IN" : " OUT"); }

}  // namespace

void SetCurrent(Controller* model) { g_current = model; }

Controller::Controller(uint8_t* dpram) : dpram_(dpram) {
  // Whatever ran before left the controller out of reset and configured its own way, with
  // every interrupt enabled: a driver that relies on any of that is not tested by luck.
  regs_[kResetsReset] = 0;
  regs_[kInte] = 0x00ffffffu;
  regs_[kMainCtrl] = 0x1u;
  regs_[kSieCtrl] = 0x00010000u;
}

uint32_t Controller::reg(uintptr_t addr) const {
  auto it = regs_.find(addr);
  return it == regs_.end() ? 0u : it->second;
}

uint32_t Controller::Word(uint32_t offset) const {
  uint32_t v;
  std::memcpy(&v, dpram_ + offset, 4);
  return v;
}

void Controller::SetWord(uint32_t offset, uint32_t value) { std::memcpy(dpram_ + offset, &value, 4); }

bool Controller::Connected() const {
  uint32_t main = reg(kMainCtrl), pwr = reg(kUsbPwr);
  bool vbus = (pwr & (1u << 3)) && (pwr & (1u << 2));  // VBUS_DETECT_OVERRIDE_EN, VBUS_DETECT
  return (reg(kResetsReset) & kResetUsbctrl) == 0 && (main & 0x1u) && !(main & 0x2u) &&
         !(main & 0x4u) && (reg(kSieCtrl) & (1u << 16)) && (reg(kUsbMuxing) & 0x1u) && vbus;
}

uint32_t Controller::Intr() const {
  uint32_t sie = reg(kSieStatus), intr = 0;
  if (sie & kSieSetupRec) intr |= kIntSetupReq;
  if (sie & kSieBusReset) intr |= kIntBusReset;
  if (Connected()) intr |= kIntVbusDetect;
  if (reg(kBuffStatus) != 0) intr |= kIntBuffStatus;
  if (reg(kEpAbortDone) != 0) intr |= kIntAbortDone;
  return intr;
}

void Controller::ResetController() {
  // Reset values from the register list: PHY_ISO set in MAIN_CTRL, PULLDOWN_EN in SIE_CTRL,
  // TO_PHY in USB_MUXING, everything else (INTE and INTF included) zero.
  for (uintptr_t addr : {kAddrEndp, kSieStatus, kBuffStatus, kEpAbort, kEpAbortDone, kEpStallArm,
                         kUsbPwr, kInte, kIntf})
    regs_[addr] = 0;
  regs_[kMainCtrl] = 0x4u;
  regs_[kSieCtrl] = 0x8000u;
  regs_[kUsbMuxing] = 0x1u;
  buffers_ = {};
}

uint32_t Controller::Read(uintptr_t addr) {
  if (InDpram(addr)) return Word(static_cast<uint32_t>(addr - reinterpret_cast<uintptr_t>(dpram_)));
  switch (addr) {
    case kIntr: return Intr();
    case kInts: return (Intr() & reg(kInte)) | reg(kIntf);
    case kSieStatus:
      return reg(kSieStatus) | (Connected() ? kSieConnected | kSieVbusDetected : 0u);
    case kResetsDone: return ~reg(kResetsReset);
    default: return reg(addr);
  }
}

void Controller::Write(uintptr_t addr, uint32_t value) {
  if (InDpram(addr)) {
    WriteDpramWord(static_cast<uint32_t>(addr - reinterpret_cast<uintptr_t>(dpram_)), value);
    return;
  }
  // 2.1.3: +0x1000 XOR, +0x2000 set, +0x3000 clear, for every peripheral register.
  uintptr_t base = addr & ~uintptr_t{0x3000};
  unsigned alias = (addr >> 12) & 3u;
  if (base == kResetsReset) {
    uint32_t old = reg(base), now = value;
    if (alias == 1) now = old ^ value;
    if (alias == 2) now = old | value;
    if (alias == 3) now = old & ~value;
    regs_[base] = now;
    if ((now & kResetUsbctrl) && !(old & kResetUsbctrl)) ResetController();
    return;
  }
  if (base >= kRegs && base < kRegs + 0x1000u) {
    if (alias != 0) {
      violations_.push_back("atomic alias write to USB register 0x" + std::to_string(base - kRegs));
      return;
    }
    WriteUsbRegister(base, value);
    return;
  }
  regs_[addr] = value;
}

void Controller::WriteUsbRegister(uintptr_t addr, uint32_t value) {
  switch (addr) {
    case kSieStatus: regs_[addr] &= ~(value & kSieWriteClear); return;
    case kBuffStatus:
    case kEpAbortDone: regs_[addr] &= ~value; return;
    case kIntr:
    case kInts: violations_.push_back("write to a read-only interrupt status register"); return;
    case kEpAbort: {
      uint32_t fresh = value & ~reg(kEpAbort);
      regs_[addr] = value;
      // No transaction is ever in flight between two bus events: the endpoints are idle at
      // once, and their buffers are the processor's again.
      for (unsigned bit = 0; bit < 32; ++bit)
        if (fresh & (1u << bit)) buffers_[bit] = Buffer{};
      regs_[kEpAbortDone] |= fresh;
      return;
    }
    default: regs_[addr] = value; return;
  }
}

void Controller::WriteDpramWord(uint32_t offset, uint32_t value) {
  if (offset >= 0x80u && offset < 0x100u) {
    unsigned bit = (offset - 0x80u) / 4u, ep = bit / 2u;
    bool in = bit % 2u == 0;
    Buffer& b = buffers_[bit];
    if (b.owned) violations_.push_back(EpName(ep, in) + " buffer control written while the controller owns it");
    if (value & kBcAvailable) {
      // 12.7.3.7: the rest of the word first, AVAILABLE in a second write.
      if (!b.staged || b.stagedValue != (value & ~kBcAvailable))
        violations_.push_back(EpName(ep, in) + " AVAILABLE set in the same write as the rest");
      b.owned = true;
      b.staged = false;
    } else {
      b.owned = false;
      b.staged = true;
      b.stagedValue = value;
    }
  }
  SetWord(offset, value);
}

bool Controller::EndpointEnabled(unsigned ep, bool in) const {
  if (ep == 0) return true;
  return (Word(8u * ep + (in ? 0u : 4u)) & (1u << 31)) != 0;
}

uint32_t Controller::BufferOffset(unsigned ep, bool in) const {
  if (ep == 0) return 0x100u;  // EP0 single-buffered: both directions share 0x100
  return Word(8u * ep + (in ? 0u : 4u)) & 0xffc0u;
}

void Controller::BusReset() {
  if (!Connected()) return;
  // The device address is the driver's to clear; the controller only reports the reset.
  regs_[kSieStatus] |= kSieBusReset;
}

Reply Controller::Setup(uint8_t address, const std::array<uint8_t, 8>& packet) {
  if (!Addressed(address)) return Reply::NoResponse;
  std::memcpy(dpram_, packet.data(), 8);
  regs_[kSieStatus] |= kSieSetupRec;
  regs_[kEpStallArm] = 0;  // "cleared when a SETUP packet is received"
  // A SETUP ends whatever control transfer EP0 was in (USB 2.0 8.5.3): its buffers are the
  // processor's again.
  buffers_[0] = Buffer{};
  buffers_[1] = Buffer{};
  return Reply::Ack;
}

InResult Controller::In(uint8_t address, unsigned ep) {
  InResult r;
  if (!Addressed(address) || !EndpointEnabled(ep, true)) return r;
  unsigned bit = BitOf(ep, true);
  uint32_t bc = Word(ControlOffset(ep, true));
  if (reg(kEpAbort) & (1u << bit)) return r.reply = Reply::Nak, r;
  if ((bc & kBcStall) && (ep != 0 || (reg(kEpStallArm) & 0x1u))) return r.reply = Reply::Stall, r;
  Buffer& b = buffer(ep, true);
  if (!b.owned || !(bc & kBcAvailable)) return r.reply = Reply::Nak, r;
  if (!(bc & kBcFull)) {
    violations_.push_back(EpName(ep, true) + " handed over without FULL");
    return r.reply = Reply::Nak, r;
  }
  uint32_t len = bc & kBcLength, at = BufferOffset(ep, true);
  r.reply = Reply::Data;
  r.pid1 = (bc & kBcPid1) != 0;
  r.data.assign(dpram_ + at, dpram_ + at + len);
  // The host acknowledged: the buffer is done and the processor's again.
  SetWord(ControlOffset(ep, true), bc & ~(kBcAvailable | kBcFull));
  b = Buffer{};
  regs_[kBuffStatus] |= 1u << bit;
  return r;
}

Reply Controller::Out(uint8_t address, unsigned ep, bool pid1, const std::vector<uint8_t>& data) {
  if (!Addressed(address) || !EndpointEnabled(ep, false)) return Reply::NoResponse;
  unsigned bit = BitOf(ep, false);
  uint32_t bc = Word(ControlOffset(ep, false));
  if (reg(kEpAbort) & (1u << bit)) return Reply::Nak;
  if ((bc & kBcStall) && (ep != 0 || (reg(kEpStallArm) & 0x2u))) return Reply::Stall;
  Buffer& b = buffer(ep, false);
  if (!b.owned || !(bc & kBcAvailable) || (bc & kBcFull)) return Reply::Nak;
  if (data.size() > (bc & kBcLength)) {
    violations_.push_back(EpName(ep, false) + " armed for fewer bytes than a packet");
    return Reply::NoResponse;
  }
  if (pid1 != ((bc & kBcPid1) != 0)) {
    // A packet with the other toggle is a repeat of one already taken: acknowledged and
    // dropped, the buffer stays armed.
    regs_[kSieStatus] |= kSieDataSeqError;
    return Reply::Ack;
  }
  uint32_t at = BufferOffset(ep, false);
  if (!data.empty()) std::memcpy(dpram_ + at, data.data(), data.size());
  SetWord(ControlOffset(ep, false),
          (bc & ~(kBcAvailable | kBcLength)) | kBcFull | static_cast<uint32_t>(data.size()));
  b = Buffer{};
  regs_[kBuffStatus] |= 1u << bit;
  return Reply::Ack;
}

}  // namespace usbmodel

extern "C" uint32_t qc_sim_read(uintptr_t addr) { return usbmodel::g_current->Read(addr); }
extern "C" void qc_sim_write(uintptr_t addr, uint32_t value) { usbmodel::g_current->Write(addr, value); }

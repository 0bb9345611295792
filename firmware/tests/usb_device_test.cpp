// The USB device driver (usb.c) against a simulated controller: the registers in a map, the
// DPRAM in an array, and a test playing the host the way Windows enumerates a CDC-ACM
// device. Checks what the controller would send: descriptors split into 64-byte packets,
// DATA0/DATA1 toggles, the address taking effect only after the status stage, stalls for
// what the device does not support, line coding, and serial data both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" {
#include "rp2350.h"
#include "usb.h"
#include "usb_descriptors.h"

uint8_t qc_sim_dpram[0x1000];
static std::unordered_map<uintptr_t, uint32_t>* g_regs;
volatile uint32_t* qc_sim_reg(uintptr_t addr) {
  uintptr_t base = reinterpret_cast<uintptr_t>(qc_sim_dpram);
  if (addr >= base && addr < base + sizeof qc_sim_dpram) return reinterpret_cast<volatile uint32_t*>(addr);
  return &(*g_regs)[addr];
}
uint32_t board_ms(void) { return 0; }
}

namespace {

uint32_t& Reg(uintptr_t addr) { return (*g_regs)[addr]; }
uint32_t& Dp32(uint32_t offset) { return *reinterpret_cast<uint32_t*>(qc_sim_dpram + offset); }
uint32_t InCtrl(unsigned ep) { return Dp32(0x80 + 8 * ep); }
uint32_t OutCtrl(unsigned ep) { return Dp32(0x84 + 8 * ep); }
uint32_t Buffer(unsigned ep, bool in) { return ep == 0 ? 0x100 : (in ? 0x1c0 : 0x180); }

class UsbDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    g_regs = &regs_;
    std::memset(qc_sim_dpram, 0xee, sizeof qc_sim_dpram);
    Reg(RESETS_RESET_DONE) = RESET_USBCTRL;
    usb_init("E4630C0D1F2A3B4C");
  }
  void TearDown() override { g_regs = nullptr; }

  void Poll(uint32_t ints, uint32_t buffStatus = 0) {
    Reg(USB_INTS) = ints;
    Reg(USB_BUFF_STATUS) = buffStatus;
    usb_poll();
    Reg(USB_INTS) = 0;
    Reg(USB_BUFF_STATUS) = 0;
  }
  void SendSetup(uint8_t type, uint8_t request, uint16_t value, uint16_t index, uint16_t length) {
    const uint8_t packet[8] = {type, request, uint8_t(value), uint8_t(value >> 8),
                               uint8_t(index), uint8_t(index >> 8), uint8_t(length), uint8_t(length >> 8)};
    std::memcpy(qc_sim_dpram, packet, 8);
    Poll(USB_INTS_SETUP_REQ);
  }
  // The host takes the packet the device offered on an IN endpoint.
  std::vector<uint8_t> TakeIn(unsigned ep, uint32_t* pid = nullptr) {
    uint32_t ctrl = InCtrl(ep);
    EXPECT_TRUE(ctrl & USB_BUF_AVAILABLE) << "nothing offered on EP" << ep << " IN";
    EXPECT_TRUE(ctrl & USB_BUF_FULL);
    if (pid) *pid = ctrl & USB_BUF_DATA1;
    uint32_t len = ctrl & USB_BUF_LEN_MASK;
    std::vector<uint8_t> data(qc_sim_dpram + Buffer(ep, true), qc_sim_dpram + Buffer(ep, true) + len);
    Dp32(0x80 + 8 * ep) = ctrl & ~(USB_BUF_AVAILABLE | USB_BUF_FULL);
    Poll(USB_INTS_BUFF_STATUS, 1u << (2 * ep));
    return data;
  }
  // The host sends a packet on an OUT endpoint the device armed.
  void GiveOut(unsigned ep, const std::vector<uint8_t>& data, uint32_t* pid = nullptr) {
    uint32_t ctrl = OutCtrl(ep);
    ASSERT_TRUE(ctrl & USB_BUF_AVAILABLE) << "EP" << ep << " OUT not armed";
    ASSERT_FALSE(ctrl & USB_BUF_FULL);
    if (pid) *pid = ctrl & USB_BUF_DATA1;
    if (!data.empty()) std::memcpy(qc_sim_dpram + Buffer(ep, false), data.data(), data.size());
    Dp32(0x84 + 8 * ep) = (ctrl & ~(USB_BUF_AVAILABLE | USB_BUF_LEN_MASK)) | USB_BUF_FULL | uint32_t(data.size());
    Poll(USB_INTS_BUFF_STATUS, 1u << (2 * ep + 1));
  }
  // A control read: data packets until a short one or `length` bytes, then the status OUT.
  std::vector<uint8_t> ControlRead(uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                                   uint16_t length, std::vector<size_t>* packets = nullptr) {
    SendSetup(type, request, value, index, length);
    std::vector<uint8_t> all;
    uint32_t expectPid = USB_BUF_DATA1;
    for (;;) {
      uint32_t pid = 0;
      std::vector<uint8_t> p = TakeIn(0, &pid);
      EXPECT_EQ(pid, expectPid) << "data toggle";
      expectPid ^= USB_BUF_DATA1;
      if (packets) packets->push_back(p.size());
      all.insert(all.end(), p.begin(), p.end());
      if (p.size() < USB_EP0_SIZE || all.size() >= length) break;
    }
    uint32_t pid = 0;
    GiveOut(0, {}, &pid);  // status stage
    EXPECT_EQ(pid, USB_BUF_DATA1);
    return all;
  }
  void ControlNoData(uint8_t type, uint8_t request, uint16_t value, uint16_t index) {
    SendSetup(type, request, value, index, 0);
    uint32_t pid = 0;
    EXPECT_TRUE(TakeIn(0, &pid).empty()) << "status stage is a zero-length packet";
    EXPECT_EQ(pid, USB_BUF_DATA1);
  }
  bool Stalled() {
    return (InCtrl(0) & USB_BUF_STALL) && (OutCtrl(0) & USB_BUF_STALL) &&
           (Reg(USB_EP_STALL_ARM) & 3u) == 3u;
  }
  void Enumerate() {
    Poll(USB_INTS_BUS_RESET);
    ControlRead(0x80, 6, 0x0100, 0, 64);
    ControlNoData(0x00, 5, 7, 0);
    ControlRead(0x80, 6, 0x0200, 0, 255);
    ControlNoData(0x00, 9, 1, 0);
  }

  std::unordered_map<uintptr_t, uint32_t> regs_;
};

TEST_F(UsbDevice, InitialisationConnectsThroughThePhy) {
  EXPECT_EQ(Reg(USB_MAIN_CTRL), USB_MAIN_CTRL_CONTROLLER_EN) << "device mode, PHY isolation off";
  EXPECT_EQ(Reg(USB_MUXING), USB_MUXING_TO_PHY | USB_MUXING_SOFTCON);
  EXPECT_EQ(Reg(USB_PWR), USB_PWR_VBUS_DETECT | USB_PWR_VBUS_DETECT_OVERRIDE_EN);
  EXPECT_TRUE(Reg(USB_SIE_CTRL) & USB_SIE_CTRL_PULLUP_EN);
  EXPECT_TRUE(Reg(USB_SIE_CTRL) & USB_SIE_CTRL_EP0_INT_1BUF);
  EXPECT_EQ(Dp32(0x100), 0u) << "DPRAM cleared";
  EXPECT_FALSE(usb_configured());
}

TEST_F(UsbDevice, EnumeratesLikeWindows) {
  Poll(USB_INTS_BUS_RESET);
  std::vector<uint8_t> dev = ControlRead(0x80, 6, 0x0100, 0, 64);
  EXPECT_EQ(dev, std::vector<uint8_t>(usb_device_descriptor, usb_device_descriptor + 18));

  Poll(USB_INTS_BUS_RESET);
  SendSetup(0x00, 5, 7, 0, 0);  // SET_ADDRESS 7: only after its status stage
  EXPECT_EQ(Reg(USB_ADDR_ENDP), 0u);
  EXPECT_TRUE(TakeIn(0).empty());
  EXPECT_EQ(Reg(USB_ADDR_ENDP), 7u);

  EXPECT_EQ(ControlRead(0x80, 6, 0x0200, 0, 9).size(), 9u);
  std::vector<size_t> packets;
  std::vector<uint8_t> config = ControlRead(0x80, 6, 0x0200, 0, 255, &packets);
  EXPECT_EQ(config, std::vector<uint8_t>(usb_config_descriptor, usb_config_descriptor + sizeof usb_config_descriptor));
  EXPECT_EQ(packets, (std::vector<size_t>{64, 11}));
  packets.clear();
  EXPECT_EQ(ControlRead(0x80, 6, 0x0200, 0, 64, &packets).size(), 64u);
  EXPECT_EQ(packets, (std::vector<size_t>{64})) << "exactly as asked: no extra zero-length packet";

  std::vector<uint8_t> langs = ControlRead(0x80, 6, 0x0300, 0, 255);
  EXPECT_EQ(langs, (std::vector<uint8_t>{4, 3, 0x09, 0x04}));
  std::vector<uint8_t> serial = ControlRead(0x80, 6, 0x0303, 0x0409, 255);
  ASSERT_EQ(serial.size(), 34u);
  EXPECT_EQ(serial[2], 'E');
  EXPECT_EQ(serial[32], 'C');

  SendSetup(0x80, 6, 0x0600, 0, 10);  // device qualifier: full-speed only
  EXPECT_TRUE(Stalled());
  SendSetup(0x80, 6, 0x0309, 0x0409, 255);  // no such string
  EXPECT_TRUE(Stalled());

  ControlNoData(0x00, 9, 1, 0);
  EXPECT_TRUE(usb_configured());
  EXPECT_EQ(ControlRead(0x80, 8, 0, 0, 1), std::vector<uint8_t>{1});
  uint32_t outCtrl = Dp32(0x14), inCtrl = Dp32(0x10), notifyCtrl = Dp32(0x08);
  EXPECT_EQ(outCtrl & (USB_EP_CTRL_ENABLE | (3u << 26)), USB_EP_CTRL_ENABLE | USB_EP_CTRL_TYPE_BULK);
  EXPECT_EQ(inCtrl & (USB_EP_CTRL_ENABLE | (3u << 26)), USB_EP_CTRL_ENABLE | USB_EP_CTRL_TYPE_BULK);
  EXPECT_EQ(notifyCtrl & (USB_EP_CTRL_ENABLE | (3u << 26)), USB_EP_CTRL_ENABLE | USB_EP_CTRL_TYPE_INTERRUPT);
  for (uint32_t c : {outCtrl, inCtrl, notifyCtrl}) {
    EXPECT_EQ(c & 0x3fu, 0u) << "buffers 64-byte aligned";
    EXPECT_GE(c & 0xffffu, 0x180u) << "buffers after EP0's";
  }
  EXPECT_NE(outCtrl & 0xffffu, inCtrl & 0xffffu);
  EXPECT_TRUE(OutCtrl(2) & USB_BUF_AVAILABLE) << "ready to receive";
}

TEST_F(UsbDevice, LineCodingIsKeptAndControlLinesAcknowledged) {
  Enumerate();
  const std::vector<uint8_t> coding = {0x80, 0x25, 0, 0, 0, 0, 8};  // 9600 8N1
  SendSetup(0x21, 0x20, 0, 0, 7);
  uint32_t pid = 0;
  GiveOut(0, coding, &pid);
  EXPECT_EQ(pid, USB_BUF_DATA1);
  EXPECT_TRUE(TakeIn(0).empty()) << "status stage";
  EXPECT_EQ(ControlRead(0xa1, 0x21, 0, 0, 7), coding);
  ControlNoData(0x21, 0x22, 0x0003, 0);  // DTR and RTS on
  SendSetup(0x21, 0x7f, 0, 0, 0);            // a class request the device does not know
  EXPECT_TRUE(Stalled());
}

TEST_F(UsbDevice, SerialDataBothWaysWithToggles) {
  EXPECT_EQ(OutCtrl(2) & USB_BUF_AVAILABLE, 0u) << "nothing armed before configuration";
  Enumerate();
  uint32_t pid = 1;
  GiveOut(2, {'V', '\n'}, &pid);
  EXPECT_EQ(pid, 0u) << "first bulk OUT is DATA0";
  uint8_t rx[64];
  ASSERT_EQ(usb_read(rx, sizeof rx), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rx), 2), "V\n");
  EXPECT_EQ(usb_read(rx, sizeof rx), 0u);
  GiveOut(2, {'C'}, &pid);
  EXPECT_EQ(pid, USB_BUF_DATA1);

  std::string line(100, 'x');
  line.back() = '\n';
  ASSERT_EQ(usb_write(reinterpret_cast<const uint8_t*>(line.data()), line.size()), line.size());
  std::vector<uint8_t> first = TakeIn(2, &pid);
  EXPECT_EQ(first.size(), 64u);
  EXPECT_EQ(pid, 0u);
  std::vector<uint8_t> second = TakeIn(2, &pid);
  EXPECT_EQ(second.size(), 36u);
  EXPECT_EQ(pid, USB_BUF_DATA1);
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(std::string(first.begin(), first.end()), line);

  Poll(USB_INTS_BUS_RESET);  // the host resets: unconfigured, nothing left in flight
  EXPECT_FALSE(usb_configured());
}

}  // namespace

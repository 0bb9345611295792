// The USB device driver (usb.c) against the controller model (usb_controller_model.h): the
// test plays the host through bus events only (bus reset, SETUP, IN and OUT tokens), the way
// Windows enumerates a CDC-ACM device and its serial driver moves data, and lets the driver
// run (usb_poll) between packets as the firmware's main loop would. What the host receives
// is checked: descriptors split into 64-byte packets, DATA0/DATA1 toggles, the address
// taking effect only after the status stage, stalls for what the device does not support,
// line coding, serial data both ways. Every test also fails on any register-level violation
// the model recorded (a buffer handed over in one write, or changed while the controller
// owned it).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "usb_controller_model.h"

extern "C" {
#include "usb.h"
#include "usb_descriptors.h"

uint32_t board_ms(void) { return 0; }
}

namespace {

using usbmodel::Controller;
using usbmodel::InResult;
using usbmodel::Reply;

constexpr int kPatience = 20;  // polls a host waits through NAKs before it gives up

struct SetupPacket {
  uint8_t type, request;
  uint16_t value, index, length;
  std::array<uint8_t, 8> Bytes() const {
    return {type, request, uint8_t(value), uint8_t(value >> 8), uint8_t(index), uint8_t(index >> 8),
            uint8_t(length), uint8_t(length >> 8)};
  }
};

// A host on the other end of the cable.
class Host {
 public:
  explicit Host(Controller& bus) : bus_(bus) {}

  void Reset() {
    bus_.BusReset();
    usb_poll();
    address_ = 0;
    inToggle_ = {};
    outToggle_ = {};
  }

  // IN tokens until the device answers with something other than NAK.
  InResult In(unsigned ep) {
    InResult r;
    for (int i = 0; i < kPatience; ++i) {
      r = bus_.In(address_, ep);
      if (r.reply != Reply::Nak) return r;
      usb_poll();
    }
    return r;
  }
  Reply Out(unsigned ep, bool pid1, const std::vector<uint8_t>& data) {
    Reply r = Reply::Nak;
    for (int i = 0; i < kPatience; ++i) {
      r = bus_.Out(address_, ep, pid1, data);
      if (r != Reply::Nak) return r;
      usb_poll();
    }
    return r;
  }

  // A control read. Returns false on a STALL (or no answer); packets gets each packet's size.
  bool ControlRead(const SetupPacket& s, std::vector<uint8_t>* data, std::vector<size_t>* packets = nullptr) {
    if (bus_.Setup(address_, s.Bytes()) != Reply::Ack) return false;
    usb_poll();
    bool pid1 = true;
    data->clear();
    for (;;) {
      InResult r = In(0);
      if (r.reply != Reply::Data) return false;
      EXPECT_EQ(r.pid1, pid1) << "data stage toggle, packet " << (packets ? packets->size() : 0);
      pid1 = !pid1;
      if (packets) packets->push_back(r.data.size());
      data->insert(data->end(), r.data.begin(), r.data.end());
      if (r.data.size() < USB_EP0_SIZE || data->size() >= s.length) break;
    }
    EXPECT_EQ(Out(0, true, {}), Reply::Ack) << "status stage";
    usb_poll();
    return true;
  }
  // A control write with data (or none): the status stage is a zero-length DATA1 IN.
  bool ControlWrite(const SetupPacket& s, const std::vector<uint8_t>& data = {}) {
    if (bus_.Setup(address_, s.Bytes()) != Reply::Ack) return false;
    usb_poll();
    if (!data.empty() && Out(0, true, data) != Reply::Ack) return false;
    InResult r = In(0);
    if (r.reply != Reply::Data) return false;
    EXPECT_TRUE(r.data.empty()) << "status stage is a zero-length packet";
    EXPECT_TRUE(r.pid1);
    usb_poll();
    return true;
  }

  void SetAddress(uint8_t address) {
    ASSERT_TRUE(ControlWrite({0x00, 5, address, 0, 0}));
    address_ = address;
  }
  // The host's side of an address the device took.
  void UseAddress(uint8_t address) { address_ = address; }

  // Windows: 64 bytes of the device descriptor at address 0, reset, address, the full
  // descriptors, configuration 1.
  void Enumerate() {
    std::vector<uint8_t> d;
    Reset();
    ASSERT_TRUE(ControlRead({0x80, 6, 0x0100, 0, 64}, &d));
    Reset();
    SetAddress(7);
    ASSERT_TRUE(ControlRead({0x80, 6, 0x0100, 0, 18}, &d));
    ASSERT_TRUE(ControlRead({0x80, 6, 0x0200, 0, 255}, &d));
    ASSERT_TRUE(ControlWrite({0x00, 9, 1, 0, 0}));
    ASSERT_TRUE(usb_configured());
  }

  // Bulk transfers as the serial driver does them: the host keeps its own toggles.
  Reply BulkOut(const std::string& text) {
    Reply r = Out(2, outToggle_[2], std::vector<uint8_t>(text.begin(), text.end()));
    if (r == Reply::Ack) outToggle_[2] = !outToggle_[2];
    usb_poll();
    return r;
  }
  // One packet from EP2 IN; a packet with the wrong toggle is taken as a repeat and dropped.
  bool BulkIn(std::string* text) {
    InResult r = In(2);
    usb_poll();
    if (r.reply != Reply::Data || r.pid1 != inToggle_[2]) return false;
    inToggle_[2] = !inToggle_[2];
    text->assign(r.data.begin(), r.data.end());
    return true;
  }
  // USB 2.0 9.4.5: after CLEAR_FEATURE(ENDPOINT_HALT) both sides start again at DATA0.
  void ClearHalt(uint8_t endpoint) {
    ASSERT_TRUE(ControlWrite({0x02, 1, 0, endpoint, 0}));
    (endpoint & 0x80 ? inToggle_ : outToggle_)[endpoint & 0xf] = false;
  }

  uint8_t address() const { return address_; }

 private:
  Controller& bus_;
  uint8_t address_ = 0;
  std::array<bool, 16> inToggle_{}, outToggle_{};
};

std::string Received() {
  uint8_t rx[256];
  size_t n = usb_read(rx, sizeof rx);
  return std::string(reinterpret_cast<char*>(rx), n);
}

void Send(const std::string& text) {
  ASSERT_EQ(usb_write(reinterpret_cast<const uint8_t*>(text.data()), text.size()), text.size());
}

class UsbDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(qc_sim_dpram, 0xee, sizeof qc_sim_dpram);
    usbmodel::SetCurrent(&bus_);
    usb_init("E4630C0D1F2A3B4C");
  }
  void TearDown() override {
    for (const std::string& v : bus_.Violations()) ADD_FAILURE() << "register use: " << v;
    usbmodel::SetCurrent(nullptr);
  }

  Controller bus_{qc_sim_dpram};
  Host host_{bus_};
};

TEST_F(UsbDevice, ConnectsThroughThePhyUnconfigured) {
  EXPECT_TRUE(bus_.Connected()) << "pull-up on, PHY not isolated, VBUS seen, controller on";
  EXPECT_FALSE(usb_configured());
  EXPECT_EQ(bus_.In(0, 2).reply, Reply::NoResponse) << "no data endpoint before configuration";
}

TEST_F(UsbDevice, EnumeratesLikeWindows) {
  std::vector<uint8_t> d;
  host_.Reset();
  ASSERT_TRUE(host_.ControlRead({0x80, 6, 0x0100, 0, 64}, &d)) << "no answer to the first SETUP";
  EXPECT_EQ(d, std::vector<uint8_t>(usb_device_descriptor, usb_device_descriptor + 18));

  host_.Reset();
  ASSERT_TRUE(bus_.Setup(0, SetupPacket{0x00, 5, 7, 0, 0}.Bytes()) == Reply::Ack);
  usb_poll();
  EXPECT_EQ(bus_.Address(), 0u) << "the address waits for the status stage";
  InResult status = host_.In(0);
  ASSERT_EQ(status.reply, Reply::Data);
  EXPECT_TRUE(status.data.empty());
  usb_poll();
  EXPECT_EQ(bus_.Address(), 7u);
  host_.UseAddress(7);

  ASSERT_TRUE(host_.ControlRead({0x80, 6, 0x0200, 0, 9}, &d));
  EXPECT_EQ(d.size(), 9u);
  std::vector<size_t> packets;
  ASSERT_TRUE(host_.ControlRead({0x80, 6, 0x0200, 0, 255}, &d, &packets));
  EXPECT_EQ(d, std::vector<uint8_t>(usb_config_descriptor, usb_config_descriptor + sizeof usb_config_descriptor));
  EXPECT_EQ(packets, (std::vector<size_t>{64, 11}));
  packets.clear();
  ASSERT_TRUE(host_.ControlRead({0x80, 6, 0x0200, 0, 64}, &d, &packets));
  EXPECT_EQ(packets, (std::vector<size_t>{64})) << "exactly as asked: no extra zero-length packet";

  ASSERT_TRUE(host_.ControlRead({0x80, 6, 0x0300, 0, 255}, &d));
  EXPECT_EQ(d, (std::vector<uint8_t>{4, 3, 0x09, 0x04}));
  ASSERT_TRUE(host_.ControlRead({0x80, 6, 0x0303, 0x0409, 255}, &d));
  ASSERT_EQ(d.size(), 34u);
  EXPECT_EQ(d[2], 'E');
  EXPECT_EQ(d[32], 'C');

  ASSERT_TRUE(host_.ControlWrite({0x00, 9, 1, 0, 0}));
  EXPECT_TRUE(usb_configured());
  ASSERT_TRUE(host_.ControlRead({0x80, 8, 0, 0, 1}, &d));
  EXPECT_EQ(d, std::vector<uint8_t>{1});
}

TEST_F(UsbDevice, StallsWhatItDoesNotSupportAndRecoversAtTheNextSetup) {
  host_.Enumerate();
  struct Case { const char* what; SetupPacket setup; };
  const Case cases[] = {
      {"device qualifier (full-speed only)", {0x80, 6, 0x0600, 0, 10}},
      {"a string that does not exist", {0x80, 6, 0x0309, 0x0409, 255}},
      {"an unknown class request", {0xa1, 0x7f, 0, 0, 8}},
      {"an unknown vendor request", {0xc0, 0x01, 0, 0, 8}},
  };
  std::vector<uint8_t> d;
  for (const Case& c : cases) {
    EXPECT_FALSE(host_.ControlRead(c.setup, &d)) << c.what;
    ASSERT_TRUE(host_.ControlRead({0x80, 6, 0x0100, 0, 18}, &d)) << "after " << c.what;
    EXPECT_EQ(d.size(), 18u);
  }
}

TEST_F(UsbDevice, LineCodingIsKeptAndControlLinesAcknowledged) {
  host_.Enumerate();
  const std::vector<uint8_t> coding = {0x80, 0x25, 0, 0, 0, 0, 8};  // 9600 8N1
  ASSERT_TRUE(host_.ControlWrite({0x21, 0x20, 0, 0, 7}, coding));
  std::vector<uint8_t> d;
  ASSERT_TRUE(host_.ControlRead({0xa1, 0x21, 0, 0, 7}, &d));
  EXPECT_EQ(d, coding);
  EXPECT_TRUE(host_.ControlWrite({0x21, 0x22, 0x0003, 0, 0}));  // DTR and RTS on
}

TEST_F(UsbDevice, SerialDataBothWaysWithToggles) {
  host_.Enumerate();
  ASSERT_EQ(host_.BulkOut("V\n"), Reply::Ack);
  EXPECT_EQ(Received(), "V\n");
  EXPECT_EQ(Received(), "");
  ASSERT_EQ(host_.BulkOut("C"), Reply::Ack);  // DATA1 now
  EXPECT_EQ(Received(), "C");

  std::string line(100, 'x');
  line.back() = '\n';
  Send(line);
  std::string first, second;
  ASSERT_TRUE(host_.BulkIn(&first));
  ASSERT_TRUE(host_.BulkIn(&second));
  EXPECT_EQ(first.size(), 64u);
  EXPECT_EQ(first + second, line);
  std::string none;
  EXPECT_FALSE(host_.BulkIn(&none)) << "nothing more to send";

  // The host resets and enumerates again (a replug through a hub looks like this): the
  // device starts from scratch, the buffers it had armed are taken back, data flows again.
  Send("left over\n");
  host_.Reset();
  EXPECT_FALSE(usb_configured());
  host_.Enumerate();
  ASSERT_EQ(host_.BulkOut("V\n"), Reply::Ack);
  EXPECT_EQ(Received(), "V\n");
  Send("TESSARY-PICO 2 EMPTY 3 1\n");
  std::string reply;
  ASSERT_TRUE(host_.BulkIn(&reply));
  EXPECT_EQ(reply, "TESSARY-PICO 2 EMPTY 3 1\n");
}

// A SETUP that arrives before the driver saw the last packet of the previous control transfer
// taken: in the same poll the controller reports both. The old completion must not advance the
// new transfer.
TEST_F(UsbDevice, SetupWithAStaleBufferDoneStartsTheNewTransferCleanly) {
  host_.Enumerate();
  ASSERT_EQ(bus_.Setup(host_.address(), SetupPacket{0x80, 6, 0x0200, 0, 255}.Bytes()), Reply::Ack);
  usb_poll();
  ASSERT_EQ(host_.In(0).reply, Reply::Data);  // the host takes the first packet and gives up
  std::vector<uint8_t> d;
  std::vector<size_t> packets;
  ASSERT_TRUE(host_.ControlRead({0x80, 6, 0x0200, 0, 255}, &d, &packets));
  EXPECT_EQ(d, std::vector<uint8_t>(usb_config_descriptor, usb_config_descriptor + sizeof usb_config_descriptor));
  EXPECT_EQ(packets, (std::vector<size_t>{64, 11}));
}

// USB 2.0 9.4.5: CLEAR_FEATURE(ENDPOINT_HALT) resets the endpoint's data toggle to DATA0 on
// both sides. Windows sends it when it resets a pipe.
TEST_F(UsbDevice, ClearHaltResetsTheDataToggle) {
  host_.Enumerate();
  ASSERT_EQ(host_.BulkOut("a"), Reply::Ack);  // the device now expects DATA1
  EXPECT_EQ(Received(), "a");
  host_.ClearHalt(0x02);
  ASSERT_EQ(host_.BulkOut("V\n"), Reply::Ack);
  EXPECT_EQ(Received(), "V\n") << "a DATA0 packet after the clear must not be taken as a repeat";

  std::string line(100, 'y'), got;
  Send(line);
  ASSERT_TRUE(host_.BulkIn(&got));  // DATA0 taken; the next packet waits armed as DATA1
  host_.ClearHalt(0x82);
  std::string rest;
  ASSERT_TRUE(host_.BulkIn(&rest)) << "the waiting packet must go out as DATA0";
  EXPECT_EQ(got + rest, line);
}

// Replies the host never read (it had closed the port, or gave up on a command) must not be
// the first thing the next reader sees.
TEST_F(UsbDevice, UnsentRepliesAreDroppedWhenThePortIsOpenedOrTheQueueIsCleared) {
  struct Case { const char* trigger; bool dtr; };
  for (const Case c : {Case{"DTR raised", true}, Case{"usb_discard_unsent", false}}) {
    SCOPED_TRACE(c.trigger);
    host_.Enumerate();
    ASSERT_TRUE(host_.ControlWrite({0x21, 0x22, 0x0000, 0, 0}));  // the port is closed
    Send(std::string(100, 's') + "\n");  // nobody reads: one packet armed, the rest queued
    if (c.dtr) ASSERT_TRUE(host_.ControlWrite({0x21, 0x22, 0x0003, 0, 0}));
    else usb_discard_unsent();
    std::string got;
    EXPECT_FALSE(host_.BulkIn(&got)) << "stale bytes still offered: " << got;
    Send("TESSARY-PICO 2 READY 3 1\n");
    ASSERT_TRUE(host_.BulkIn(&got)) << "the new reply goes out with the toggle the host expects";
    EXPECT_EQ(got, "TESSARY-PICO 2 READY 3 1\n");
  }
}

}  // namespace

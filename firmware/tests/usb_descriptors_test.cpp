// The hardware key's USB descriptors, checked as bytes against the USB 2.0 and CDC 1.2
// (PSTN) rules that decide whether Windows binds its in-box serial driver: a device
// announcing interface associations, one configuration with a CDC communication interface
// (header, call management, ACM and union functional descriptors, interrupt IN endpoint)
// and a CDC data interface with one bulk endpoint each way.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "usb_descriptors.h"

namespace {

// A view of one descriptor: byte 0 is its length and byte 1 its type.
struct Desc {
  const uint8_t* p;
  uint8_t len() const { return p[0]; }
  uint8_t type() const { return p[1]; }
};

// Reads a little-endian 16-bit field. For example, bytes 0x8a then 0x2e give 0x2e8a.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Splits a concatenated descriptor block by each descriptor's own length byte. A length below 2
// would never advance or would not cover the type byte, so it is reported and the walk stops. The
// final check catches a last descriptor that runs past size (off > size) or a walk cut short.
std::vector<Desc> Walk(const uint8_t* data, size_t size) {
  std::vector<Desc> out;
  size_t off = 0;
  while (off < size) {
    EXPECT_GE(data[off], 2u) << "descriptor at " << off;
    if (data[off] < 2) break;
    out.push_back({data + off});
    off += data[off];
  }
  EXPECT_EQ(off, size) << "descriptors overrun the configuration";
  return out;
}

// Device descriptor offsets: 2 bcdUSB, 4–6 class/subclass/protocol, 7 EP0 packet size, 8 vendor,
// 10 product, 14–16 string indices, 17 configuration count.
TEST(UsbDescriptors, DeviceAnnouncesCdcFunctionThroughIad) {
  const uint8_t* d = usb_device_descriptor;
  EXPECT_EQ(d[0], 18);
  EXPECT_EQ(d[1], 0x01);
  EXPECT_EQ(U16(d + 2), 0x0200);
  // Class EF/02/01: "uses interface association descriptors".
  EXPECT_EQ(d[4], 0xef);
  EXPECT_EQ(d[5], 0x02);
  EXPECT_EQ(d[6], 0x01);
  // The EP0 maximum packet size must be one of the four values USB allows.
  EXPECT_TRUE(d[7] == 8 || d[7] == 16 || d[7] == 32 || d[7] == 64);
  EXPECT_EQ(U16(d + 8), 0x2e8a);
  EXPECT_EQ(U16(d + 10), 0x0009);
  EXPECT_EQ(d[17], 1);
  uint8_t buf[255];
  // Each string index must be nonzero and yield more than the 2-byte header.
  for (int i : {14, 15, 16}) {  // manufacturer, product, serial all resolvable
    ASSERT_NE(d[i], 0);
    EXPECT_GT(usb_string_descriptor(d[i], "0123456789ABCDEF", buf, sizeof buf), 2u);
  }
}

TEST(UsbDescriptors, ConfigurationFollowsCdcAcmRules) {
  const uint8_t* c = usb_config_descriptor;
  ASSERT_EQ(c[1], 0x02);
  ASSERT_EQ(c[0], 9);
  // wTotalLength must equal the whole array, so Walk below covers every descriptor.
  EXPECT_EQ(U16(c + 2), sizeof usb_config_descriptor);
  EXPECT_EQ(c[5], 1) << "bConfigurationValue";
  // bMaxPower counts 2 mA units, so 250 is the 500 mA limit.
  EXPECT_TRUE(c[7] & 0x80) << "bmAttributes bit 7 must be set";
  EXPECT_LE(c[8], 250);

  std::vector<Desc> ds = Walk(c, sizeof usb_config_descriptor);
  ASSERT_GE(ds.size(), 2u);
  // current is the interface that later functional and endpoint descriptors belong to; it is -1
  // before the first interface.
  int interfaces = 0, current = -1, iadIndex = -1, firstInterfaceIndex = -1;
  std::vector<int> endpointsIn(2), endpointsDeclared(2);
  std::set<uint8_t> addresses;
  std::vector<uint8_t> cdcSubtypes;
  bool notifyIn = false, bulkIn = false, bulkOut = false;
  // Starts at 1 to skip the configuration descriptor itself.
  for (size_t i = 1; i < ds.size(); ++i) {
    const uint8_t* p = ds[i].p;
    switch (ds[i].type()) {
      case 0x0b:  // interface association
        EXPECT_EQ(ds[i].len(), 8);
        iadIndex = static_cast<int>(i);
        EXPECT_EQ(p[2], 0) << "bFirstInterface";
        // The association groups interfaces 0 and 1 under class 02/02, matching the communication
        // interface.
        EXPECT_EQ(p[3], 2) << "bInterfaceCount";
        EXPECT_EQ(p[4], 0x02);
        EXPECT_EQ(p[5], 0x02);
        break;
      case 0x04:  // interface
        EXPECT_EQ(ds[i].len(), 9);
        if (firstInterfaceIndex < 0) firstInterfaceIndex = static_cast<int>(i);
        current = p[2];
        ASSERT_EQ(current, interfaces) << "interfaces numbered from 0 in order";
        ++interfaces;
        // Stores bNumEndpoints so it can be compared at the end with the endpoints actually found.
        endpointsDeclared[current] = p[4];
        if (current == 0) {
          EXPECT_EQ(p[5], 0x02) << "communication class";
          EXPECT_EQ(p[6], 0x02) << "abstract control model";
        } else {
          EXPECT_EQ(p[5], 0x0a) << "data class";
        }
        break;
      case 0x24:  // class-specific interface (CDC functional)
        EXPECT_EQ(current, 0) << "functional descriptors belong to the communication interface";
        cdcSubtypes.push_back(p[2]);
        // Subtypes checked: 0x00 header with bcdCDC 1.10; 0x01 call management pointing at data
        // interface 1; 0x02 ACM with bit 1 (line coding, control line state); 0x06 union with
        // control 0 and data 1.
        if (p[2] == 0x00) EXPECT_EQ(U16(p + 3), 0x0110);
        if (p[2] == 0x01) EXPECT_EQ(p[4], 1) << "call management names the data interface";
        if (p[2] == 0x02) EXPECT_TRUE(p[3] & 0x02) << "line coding and control line state";
        if (p[2] == 0x06) {
          EXPECT_EQ(p[3], 0);
          EXPECT_EQ(p[4], 1);
        }
        break;
      case 0x05: {  // endpoint
        EXPECT_EQ(ds[i].len(), 7);
        ASSERT_GE(current, 0);
        ++endpointsIn[current];
        // set::insert returns false on a repeat. The direction bit is part of the address, so 0x81
        // and 0x01 count as different.
        EXPECT_TRUE(addresses.insert(p[2]).second) << "endpoint address used twice";
        EXPECT_NE(p[2] & 0x0f, 0) << "endpoint 0 is never described";
        uint16_t size = U16(p + 4);
        if (current == 0) {
          // The notification endpoint must be IN (bit 7) and interrupt (type 3), with an interval
          // of at least 1.
          notifyIn = (p[2] & 0x80) && (p[3] & 3) == 3;
          EXPECT_GE(p[6], 1);
        } else {
          EXPECT_EQ(p[3] & 3, 2) << "data endpoints are bulk";
          EXPECT_TRUE(size == 8 || size == 16 || size == 32 || size == 64) << "full-speed bulk size";
          (p[2] & 0x80 ? bulkIn : bulkOut) = true;
        }
        EXPECT_LE(size, 64);
        break;
      }
      default:
        ADD_FAILURE() << "unexpected descriptor type " << int(ds[i].type());
    }
  }
  EXPECT_EQ(interfaces, c[4]);
  EXPECT_EQ(interfaces, 2);
  EXPECT_GE(iadIndex, 0);
  EXPECT_LT(iadIndex, firstInterfaceIndex) << "the IAD precedes the interfaces it groups";
  // Each interface must declare exactly as many endpoints as follow it.
  EXPECT_EQ(endpointsIn, endpointsDeclared);
  ASSERT_FALSE(cdcSubtypes.empty());
  EXPECT_EQ(cdcSubtypes.front(), 0x00) << "the header functional descriptor comes first";
  // Exactly these four subtypes must appear, in any order after the header; repeats collapse in
  // the set.
  EXPECT_EQ(std::set<uint8_t>(cdcSubtypes.begin(), cdcSubtypes.end()),
            (std::set<uint8_t>{0x00, 0x01, 0x02, 0x06}));
  EXPECT_TRUE(notifyIn);
  EXPECT_TRUE(bulkIn);
  EXPECT_TRUE(bulkOut);
}

// Index 0 is the language list: 4 bytes holding one language ID, 0x0409.
TEST(UsbDescriptors, StringsAreUtf16WithLengths) {
  uint8_t buf[255];
  ASSERT_EQ(usb_string_descriptor(0, "", buf, sizeof buf), 4u);
  EXPECT_EQ(U16(buf + 2), 0x0409);

  struct Case {
    uint8_t index;
    std::string want;
  } cases[] = {{USB_STRING_MANUFACTURER, "Hollowbrick"},
               {USB_STRING_PRODUCT, "Quillcrest Pico"},
               {USB_STRING_SERIAL, "E4630C0D1F2A3B4C"}};
  for (const Case& k : cases) {
    size_t n = usb_string_descriptor(k.index, "E4630C0D1F2A3B4C", buf, sizeof buf);
    // Length is 2 header bytes plus 2 per character. For example, an 11-character string gives 24.
    ASSERT_EQ(n, 2 + 2 * k.want.size()) << int(k.index);
    EXPECT_EQ(buf[0], n);
    EXPECT_EQ(buf[1], 0x03);
    std::string text;
    // Every high byte must be zero: each ASCII character is one UTF-16LE code unit.
    for (size_t i = 2; i < n; i += 2) {
      EXPECT_EQ(buf[i + 1], 0);
      text += static_cast<char>(buf[i]);
    }
    EXPECT_EQ(text, k.want);
  }
  // An unknown index returns 0, and so does a buffer too small for the whole descriptor (10 bytes
  // for the product, 3 for the language list).
  EXPECT_EQ(usb_string_descriptor(9, "x", buf, sizeof buf), 0u) << "unknown index";
  EXPECT_EQ(usb_string_descriptor(USB_STRING_PRODUCT, "x", buf, 10), 0u) << "buffer too small";
  EXPECT_EQ(usb_string_descriptor(0, "", buf, 3), 0u);
}

// 17 bytes hold 16 uppercase hex digits plus the terminator. Zero is padded to full width.
TEST(UsbDescriptors, SerialTextIsTheChipIdInHex) {
  char text[17];
  usb_serial_text(0xe4630c0d1f2a3b4cull, text);
  EXPECT_STREQ(text, "E4630C0D1F2A3B4C");
  usb_serial_text(0, text);
  EXPECT_STREQ(text, "0000000000000000");
}

}  // namespace

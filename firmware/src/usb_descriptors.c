#include "usb_descriptors.h"

#define LO(x) ((uint8_t)((x) & 0xffu))
#define HI(x) ((uint8_t)(((x) >> 8) & 0xffu))

/* USB 2.0 9.6.1. Class EF/02/01 announces interface association descriptors (USB IAD ECN),
 * which Windows' composite driver needs to hand the two CDC interfaces to usbser.sys. */
const uint8_t usb_device_descriptor[18] = {
    18, 0x01,               /* bLength, DEVICE */
    LO(0x0200), HI(0x0200), /* bcdUSB 2.00 */
    0xef, 0x02, 0x01,       /* miscellaneous device, common class, IAD */
    USB_EP0_SIZE,           /* bMaxPacketSize0 */
    LO(USB_VID), HI(USB_VID), LO(USB_PID), HI(USB_PID),
    LO(0x0100), HI(0x0100), /* bcdDevice 1.00 */
    USB_STRING_MANUFACTURER, USB_STRING_PRODUCT, USB_STRING_SERIAL,
    1,                      /* bNumConfigurations */
};

const uint8_t usb_config_descriptor[75] = {
    /* Configuration (USB 2.0 9.6.3) */
    9, 0x02, LO(75), HI(75), 2, 1, 0, 0x80, 50, /* 2 interfaces, bus powered, 100 mA */
    /* Interface association: interfaces 0-1, CDC / ACM / no protocol */
    8, 0x0b, 0, 2, 0x02, 0x02, 0x00, 0,
    /* Interface 0: communication class, abstract control model, no AT commands */
    9, 0x04, 0, 0, 1, 0x02, 0x02, 0x00, 0,
    /* CDC header functional descriptor, CDC 1.10 (CDC 1.2 5.2.3.1) */
    5, 0x24, 0x00, LO(0x0110), HI(0x0110),
    /* Call management: no call management, data interface 1 */
    5, 0x24, 0x01, 0x00, 1,
    /* ACM: supports Set/Get_Line_Coding, Set_Control_Line_State and Serial_State (0x02) */
    4, 0x24, 0x02, 0x02,
    /* Union: control interface 0, subordinate interface 1 */
    5, 0x24, 0x06, 0, 1,
    /* Notification endpoint: interrupt IN, 16 bytes, every 16 ms */
    7, 0x05, USB_EP_NOTIFY, 0x03, LO(USB_NOTIFY_SIZE), HI(USB_NOTIFY_SIZE), 16,
    /* Interface 1: CDC data */
    9, 0x04, 1, 0, 2, 0x0a, 0x00, 0x00, 0,
    /* Bulk OUT and bulk IN, 64 bytes */
    7, 0x05, USB_EP_DATA_OUT, 0x02, LO(USB_DATA_SIZE), HI(USB_DATA_SIZE), 0,
    7, 0x05, USB_EP_DATA_IN, 0x02, LO(USB_DATA_SIZE), HI(USB_DATA_SIZE), 0,
};

static const char *const kStrings[] = {
    [USB_STRING_MANUFACTURER] = "Hollowbrick",
    [USB_STRING_PRODUCT] = "Quillcrest Pico",
};

size_t usb_string_descriptor(uint8_t index, const char *serial, uint8_t *out, size_t cap) {
  if (index == 0) { /* supported languages: US English */
    if (cap < 4) return 0;
    out[0] = 4;
    out[1] = 0x03;
    out[2] = 0x09;
    out[3] = 0x04;
    return 4;
  }
  const char *text = NULL;
  if (index == USB_STRING_SERIAL) text = serial;
  else if (index < sizeof kStrings / sizeof kStrings[0]) text = kStrings[index];
  if (text == NULL) return 0;
  size_t n = 0;
  while (text[n] != '\0') ++n;
  size_t len = 2 + 2 * n;
  if (len > 255 || len > cap) return 0;
  out[0] = (uint8_t)len;
  out[1] = 0x03;
  for (size_t i = 0; i < n; ++i) { /* ASCII to UTF-16LE */
    out[2 + 2 * i] = (uint8_t)text[i];
    out[3 + 2 * i] = 0;
  }
  return len;
}

void usb_serial_text(uint64_t chip_id, char out[17]) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < 16; ++i) out[i] = kHex[(chip_id >> (60 - 4 * i)) & 0xfu];
  out[16] = '\0';
}

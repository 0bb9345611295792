/*
 * USB device controller driver (datasheet 12.7). Polled from the main loop; interrupts
 * stay off. EP0 is single-buffered at DPRAM 0x100 (12.7.3.7.2); the data endpoints have
 * one 64-byte buffer each from 0x180.
 */
#include "usb.h"

#include "board.h"
#include "rp2350.h"
#include "usb_descriptors.h"

#define EP_NOTIFY_NUM 1u
#define EP_DATA_NUM 2u
#define BUF_DATA_OUT 0x180u /* offsets inside DPRAM, 64-byte aligned (12.7.3.7.3) */
#define BUF_DATA_IN 0x1c0u
#define BUF_NOTIFY 0x200u

#define RX_SIZE 256u
#define TX_SIZE 512u

static struct {
  const char *serial;
  uint8_t pending_address; /* set after the status stage of SET_ADDRESS */
  uint8_t configured;
  uint32_t ep0_pid;        /* USB_BUF_DATA1 or 0 for the next EP0 packet */
  const uint8_t *ep0_data; /* rest of an IN data stage */
  uint16_t ep0_left;
  uint8_t ep0_zlp;         /* the data stage ends with a zero-length packet */
  uint8_t ep0_out_line_coding; /* an OUT data stage of SET_LINE_CODING is expected */
  uint8_t line_coding[7];
  uint8_t ep0_scratch[255];
  uint32_t in_pid, out_pid;
  uint8_t in_busy, out_armed;
  uint8_t rx[RX_SIZE];
  uint16_t rx_head, rx_tail;
  uint8_t tx[TX_SIZE];
  uint16_t tx_head, tx_tail;
} usb;

static void buf_ctrl_write(uintptr_t reg, uint32_t value) {
  /* 12.7.3.7.4: AVAILABLE is written separately, after the rest of the register. */
  reg_write(reg, value & ~USB_BUF_AVAILABLE);
  __asm__ volatile("nop\n nop\n nop");
  reg_write(reg, value);
}

static void ep0_send_chunk(void) {
  uint16_t n = usb.ep0_left > USB_EP0_SIZE ? USB_EP0_SIZE : usb.ep0_left;
  volatile uint8_t *buf = (volatile uint8_t *)USB_EP0_BUFFER;
  for (uint16_t i = 0; i < n; ++i) buf[i] = usb.ep0_data[i];
  usb.ep0_data += n;
  usb.ep0_left -= n;
  if (n < USB_EP0_SIZE) usb.ep0_zlp = 0;
  buf_ctrl_write(USB_EP_IN_BUF_CTRL(0), n | USB_BUF_FULL | usb.ep0_pid | USB_BUF_AVAILABLE);
  usb.ep0_pid ^= USB_BUF_DATA1;
}

static void ep0_start_in(const uint8_t *data, uint16_t len, uint16_t requested) {
  if (len > requested) len = requested;
  usb.ep0_data = data;
  usb.ep0_left = len;
  /* A data stage shorter than asked for that ends on a full packet needs a ZLP. */
  usb.ep0_zlp = len < requested && len % USB_EP0_SIZE == 0;
  usb.ep0_pid = USB_BUF_DATA1;
  ep0_send_chunk();
}

static void ep0_status_in(void) { /* zero-length DATA1 packet */
  usb.ep0_left = 0;
  usb.ep0_zlp = 0;
  usb.ep0_data = NULL;
  buf_ctrl_write(USB_EP_IN_BUF_CTRL(0), USB_BUF_FULL | USB_BUF_DATA1 | USB_BUF_AVAILABLE);
}

static void ep0_receive(uint32_t pid) {
  buf_ctrl_write(USB_EP_OUT_BUF_CTRL(0), USB_EP0_SIZE | pid | USB_BUF_AVAILABLE);
}

static void ep0_stall(void) {
  reg_write(USB_EP_STALL_ARM, 0x3u); /* EP0 IN and OUT */
  reg_write(USB_EP_IN_BUF_CTRL(0), USB_BUF_STALL);
  reg_write(USB_EP_OUT_BUF_CTRL(0), USB_BUF_STALL);
}

static void data_out_arm(void) {
  uint16_t used = (uint16_t)((usb.rx_head - usb.rx_tail) & (RX_SIZE - 1));
  if (!usb.configured || usb.out_armed || RX_SIZE - 1 - used < USB_DATA_SIZE) return;
  usb.out_armed = 1;
  buf_ctrl_write(USB_EP_OUT_BUF_CTRL(EP_DATA_NUM), USB_DATA_SIZE | usb.out_pid | USB_BUF_AVAILABLE);
  usb.out_pid ^= USB_BUF_DATA1;
}

static void data_in_kick(void) {
  if (usb.in_busy || !usb.configured || usb.tx_head == usb.tx_tail) return;
  volatile uint8_t *buf = (volatile uint8_t *)(USBCTRL_DPRAM_BASE + BUF_DATA_IN);
  uint16_t n = 0;
  while (n < USB_DATA_SIZE && usb.tx_tail != usb.tx_head) {
    buf[n++] = usb.tx[usb.tx_tail];
    usb.tx_tail = (uint16_t)((usb.tx_tail + 1) & (TX_SIZE - 1));
  }
  usb.in_busy = 1;
  buf_ctrl_write(USB_EP_IN_BUF_CTRL(EP_DATA_NUM), n | USB_BUF_FULL | usb.in_pid | USB_BUF_AVAILABLE);
  usb.in_pid ^= USB_BUF_DATA1;
}

static void configure_endpoints(void) {
  reg_write(USB_EP_IN_CTRL(EP_NOTIFY_NUM), USB_EP_CTRL_ENABLE | USB_EP_CTRL_INT_PER_BUFFER | USB_EP_CTRL_TYPE_INTERRUPT | BUF_NOTIFY);
  reg_write(USB_EP_OUT_CTRL(EP_DATA_NUM), USB_EP_CTRL_ENABLE | USB_EP_CTRL_INT_PER_BUFFER | USB_EP_CTRL_TYPE_BULK | BUF_DATA_OUT);
  reg_write(USB_EP_IN_CTRL(EP_DATA_NUM), USB_EP_CTRL_ENABLE | USB_EP_CTRL_INT_PER_BUFFER | USB_EP_CTRL_TYPE_BULK | BUF_DATA_IN);
  usb.in_pid = 0;
  usb.out_pid = 0;
  usb.in_busy = 0;
  usb.out_armed = 0;
  usb.configured = 1;
  data_out_arm();
}

static void handle_get_descriptor(uint16_t value, uint16_t length) {
  uint8_t type = (uint8_t)(value >> 8);
  uint8_t index = (uint8_t)value;
  if (type == 0x01) {
    ep0_start_in(usb_device_descriptor, sizeof usb_device_descriptor, length);
  } else if (type == 0x02) {
    ep0_start_in(usb_config_descriptor, sizeof usb_config_descriptor, length);
  } else if (type == 0x03) {
    size_t n = usb_string_descriptor(index, usb.serial, usb.ep0_scratch, sizeof usb.ep0_scratch);
    if (n == 0) ep0_stall();
    else ep0_start_in(usb.ep0_scratch, (uint16_t)n, length);
  } else {
    ep0_stall(); /* device qualifier and others: a full-speed-only device stalls them */
  }
}

static void handle_setup(void) {
  volatile uint8_t *s = (volatile uint8_t *)USB_SETUP_PACKET;
  uint8_t type = s[0], request = s[1];
  uint16_t value = (uint16_t)(s[2] | (s[3] << 8));
  uint16_t length = (uint16_t)(s[6] | (s[7] << 8));
  usb.ep0_out_line_coding = 0;
  usb.ep0_left = 0;
  if ((type & 0x60) == 0x00) { /* standard (USB 2.0 9.4) */
    switch (request) {
      case 0x06: handle_get_descriptor(value, length); return;
      case 0x05: usb.pending_address = (uint8_t)(value & 0x7f); ep0_status_in(); return;
      case 0x09:
        if (value == 1) configure_endpoints();
        else usb.configured = 0;
        ep0_status_in();
        return;
      case 0x08: usb.ep0_scratch[0] = usb.configured; ep0_start_in(usb.ep0_scratch, 1, length); return;
      case 0x00: usb.ep0_scratch[0] = 0; usb.ep0_scratch[1] = 0; ep0_start_in(usb.ep0_scratch, 2, length); return;
      case 0x0a: usb.ep0_scratch[0] = 0; ep0_start_in(usb.ep0_scratch, 1, length); return;
      case 0x0b: case 0x01: case 0x03: ep0_status_in(); return;
      default: ep0_stall(); return;
    }
  }
  if ((type & 0x60) == 0x20) { /* class (CDC PSTN 6.3) */
    switch (request) {
      case 0x20: /* SET_LINE_CODING: 7 bytes follow; accepted and ignored */
        usb.ep0_out_line_coding = 1;
        ep0_receive(USB_BUF_DATA1);
        return;
      case 0x21: ep0_start_in(usb.line_coding, 7, length); return;
      case 0x22: case 0x23: ep0_status_in(); return;
      default: ep0_stall(); return;
    }
  }
  ep0_stall();
}

static void handle_buffers(uint32_t status) {
  if (status & (1u << 0)) { /* EP0 IN done */
    reg_write(USB_BUFF_STATUS, 1u << 0);
    if (usb.pending_address != 0 && usb.ep0_data == NULL) {
      reg_write(USB_ADDR_ENDP, usb.pending_address);
      usb.pending_address = 0;
    } else if (usb.ep0_left > 0 || usb.ep0_zlp) {
      ep0_send_chunk();
    } else if (usb.ep0_data != NULL) {
      usb.ep0_data = NULL;
      ep0_receive(USB_BUF_DATA1); /* status stage: the host's zero-length OUT */
    }
  }
  if (status & (1u << 1)) { /* EP0 OUT done */
    reg_write(USB_BUFF_STATUS, 1u << 1);
    if (usb.ep0_out_line_coding) {
      volatile uint8_t *buf = (volatile uint8_t *)USB_EP0_BUFFER;
      for (int i = 0; i < 7; ++i) usb.line_coding[i] = buf[i];
      usb.ep0_out_line_coding = 0;
      ep0_status_in();
    }
  }
  uint32_t out_bit = 1u << (EP_DATA_NUM * 2 + 1), in_bit = 1u << (EP_DATA_NUM * 2);
  if (status & out_bit) {
    reg_write(USB_BUFF_STATUS, out_bit);
    uint32_t n = reg_read(USB_EP_OUT_BUF_CTRL(EP_DATA_NUM)) & USB_BUF_LEN_MASK;
    volatile uint8_t *buf = (volatile uint8_t *)(USBCTRL_DPRAM_BASE + BUF_DATA_OUT);
    for (uint32_t i = 0; i < n; ++i) {
      usb.rx[usb.rx_head] = buf[i];
      usb.rx_head = (uint16_t)((usb.rx_head + 1) & (RX_SIZE - 1));
    }
    usb.out_armed = 0;
    data_out_arm();
  }
  if (status & in_bit) {
    reg_write(USB_BUFF_STATUS, in_bit);
    usb.in_busy = 0;
    data_in_kick();
  }
  uint32_t rest = status & ~(3u | out_bit | in_bit);
  if (rest) reg_write(USB_BUFF_STATUS, rest);
}

void usb_init(const char *serial) {
  uint8_t *state = (uint8_t *)&usb;
  for (size_t i = 0; i < sizeof usb; ++i) state[i] = 0;
  usb.serial = serial;
  static const uint8_t kDefaultCoding[7] = {0x00, 0xc2, 0x01, 0x00, 0, 0, 8}; /* 115200 8N1 */
  for (int i = 0; i < 7; ++i) usb.line_coding[i] = kDefaultCoding[i];

  reg_set(RESETS_RESET, RESET_USBCTRL);
  reg_clr(RESETS_RESET, RESET_USBCTRL);
  while ((reg_read(RESETS_RESET_DONE) & RESET_USBCTRL) == 0) {
  }
  for (uint32_t off = 0; off < USB_DPRAM_SIZE; off += 4) reg_write(USBCTRL_DPRAM_BASE + off, 0);

  reg_write(USB_MUXING, USB_MUXING_TO_PHY | USB_MUXING_SOFTCON);
  /* The Pico 2 does not route VBUS to a GPIO the controller watches: claim it present. */
  reg_write(USB_PWR, USB_PWR_VBUS_DETECT | USB_PWR_VBUS_DETECT_OVERRIDE_EN);
  /* Device mode, controller on, PHY isolation off (12.7.2). */
  reg_write(USB_MAIN_CTRL, USB_MAIN_CTRL_CONTROLLER_EN);
  reg_write(USB_SIE_CTRL, USB_SIE_CTRL_EP0_INT_1BUF | USB_SIE_CTRL_PULLUP_EN);
}

void usb_poll(void) {
  uint32_t ints = reg_read(USB_INTS);
  if (ints & USB_INTS_BUS_RESET) {
    reg_write(USB_SIE_STATUS, USB_SIE_STATUS_BUS_RESET);
    reg_write(USB_ADDR_ENDP, 0);
    usb.pending_address = 0;
    usb.configured = 0;
    usb.in_busy = 0;
    usb.out_armed = 0;
    usb.ep0_left = 0;
    usb.ep0_data = NULL;
  }
  if (ints & USB_INTS_SETUP_REQ) {
    reg_write(USB_SIE_STATUS, USB_SIE_STATUS_SETUP_REC);
    handle_setup();
  }
  if (ints & USB_INTS_BUFF_STATUS) handle_buffers(reg_read(USB_BUFF_STATUS));
  data_out_arm();
  data_in_kick();
}

size_t usb_read(uint8_t *buf, size_t cap) {
  size_t n = 0;
  while (n < cap && usb.rx_tail != usb.rx_head) {
    buf[n++] = usb.rx[usb.rx_tail];
    usb.rx_tail = (uint16_t)((usb.rx_tail + 1) & (RX_SIZE - 1));
  }
  if (n > 0) data_out_arm();
  return n;
}

size_t usb_write(const uint8_t *data, size_t count) {
  size_t n = 0;
  while (n < count) {
    uint16_t next = (uint16_t)((usb.tx_head + 1) & (TX_SIZE - 1));
    if (next == usb.tx_tail) break;
    usb.tx[usb.tx_head] = data[n++];
    usb.tx_head = next;
  }
  data_in_kick();
  return n;
}

void usb_flush(uint32_t timeout_ms) {
  uint32_t start = board_ms();
  while ((usb.tx_head != usb.tx_tail || usb.in_busy) && board_ms() - start < timeout_ms) usb_poll();
}

int usb_configured(void) { return usb.configured; }

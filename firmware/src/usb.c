/*
 * USB device controller driver (datasheet 12.7). Polled from the main loop: the controller's
 * interrupt line stays off at the NVIC and usb_poll reads INTS. EP0 is single-buffered at
 * DPRAM 0x100 (12.7.3.7); the data endpoints have one 64-byte buffer each from 0x180.
 */
#include "usb.h"

#include "board.h"
#include "clock_plan.h"
#include "rp2350.h"
#include "usb_descriptors.h"

#define EP_NOTIFY_NUM 1u
#define EP_DATA_NUM 2u
#define BUF_DATA_OUT 0x180u /* offsets inside DPRAM, 64-byte aligned (12.7.3.7) */
#define BUF_DATA_IN 0x1c0u
#define BUF_NOTIFY 0x200u

/* One bit per endpoint and direction, the same in BUFF_STATUS, EP_ABORT, EP_ABORT_DONE. */
#define BIT_IN(ep) (1u << (2u * (ep)))
#define BIT_OUT(ep) (1u << (2u * (ep) + 1u))
#define EP0_BITS (BIT_IN(0) | BIT_OUT(0))
#define DATA_IN_BIT BIT_IN(EP_DATA_NUM)
#define DATA_OUT_BIT BIT_OUT(EP_DATA_NUM)
#define DATA_IN_CTRL USB_EP_IN_BUF_CTRL(EP_DATA_NUM)
#define DATA_OUT_CTRL USB_EP_OUT_BUF_CTRL(EP_DATA_NUM)

/* What usb_poll handles. INTS = (INTR & INTE) | INTF and INTE is 0 after the controller
 * reset (12.7.5; hardware/regs/usb.h): without these enables INTS reads 0 for ever. */
#define POLLED_INTS (USB_INTS_SETUP_REQ | USB_INTS_BUS_RESET | USB_INTS_BUFF_STATUS)

/* The wait between the two buffer-control writes: at least one clk_usb cycle, that is
 * ceil(clk_sys / clk_usb) clk_sys cycles. Each turn of the volatile loop takes several
 * cycles (load, add, store, compare, branch), unlike a nop, which the Cortex-M33 may fold. */
#define HANDOVER_WAIT_TURNS ((CLK_SYS_HZ + CLK_USB_HZ - 1u) / CLK_USB_HZ)
/* EP_ABORT_DONE comes as soon as the endpoint is idle, within one packet's time. */
#define ABORT_WAIT_TURNS 100000u

#define RX_SIZE 256u
#define TX_SIZE 512u

static struct {
  const char *serial;
  uint8_t address_pending; /* SET_ADDRESS takes effect after its status stage */
  uint8_t pending_address;
  uint8_t configured;
  uint8_t dtr;             /* the host's DTR line, from SET_CONTROL_LINE_STATE */
  uint32_t ep0_pid;        /* USB_BUF_DATA1 or 0 for the next EP0 packet */
  const uint8_t *ep0_data; /* rest of an IN data stage */
  uint16_t ep0_left;
  uint8_t ep0_zlp;         /* the data stage ends with a zero-length packet */
  uint8_t ep0_out_line_coding; /* an OUT data stage of SET_LINE_CODING is expected */
  uint8_t line_coding[7];
  uint8_t ep0_scratch[255];
  uint32_t in_pid, out_pid; /* the toggle of the next packet armed on EP2 */
  uint8_t in_busy, out_armed;
  uint8_t rx[RX_SIZE];
  uint16_t rx_head, rx_tail;
  uint8_t tx[TX_SIZE];
  uint16_t tx_head, tx_tail;
} usb;

static void buf_ctrl_write(uintptr_t reg, uint32_t value) {
  /* 12.7.3.7, buffer control: clk_sys and clk_usb are asynchronous, so the controller could
   * see AVAILABLE together with the previous packet's PID or length. The rest of the word
   * goes first, AVAILABLE in a second write at least one clk_usb cycle later. */
  reg_write(reg, value & ~USB_BUF_AVAILABLE);
  for (volatile uint32_t i = 0; i < HANDOVER_WAIT_TURNS; ++i) {
  }
  reg_write(reg, value);
}

/* 12.7.5 EP_ABORT: the endpoints in `bits` NAK every access from now on; once EP_ABORT_DONE
 * shows them idle, their buffer control belongs to the processor and may be changed even
 * if a buffer was handed over. ep_abort_end lets them run again. */
static void ep_abort_begin(uint32_t bits) {
  reg_write(USB_EP_ABORT, reg_read(USB_EP_ABORT) | bits);
  for (uint32_t i = 0; i < ABORT_WAIT_TURNS && (reg_read(USB_EP_ABORT_DONE) & bits) != bits; ++i) {
  }
}

static void ep_abort_end(uint32_t bits) {
  reg_write(USB_EP_ABORT_DONE, bits); /* write 1 to clear */
  reg_write(USB_EP_ABORT, reg_read(USB_EP_ABORT) & ~bits);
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
  buf_ctrl_write(DATA_OUT_CTRL, USB_DATA_SIZE | usb.out_pid | USB_BUF_AVAILABLE);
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
  buf_ctrl_write(DATA_IN_CTRL, n | USB_BUF_FULL | usb.in_pid | USB_BUF_AVAILABLE);
  usb.in_pid ^= USB_BUF_DATA1;
}

static void data_out_done(void) {
  reg_write(USB_BUFF_STATUS, DATA_OUT_BIT);
  uint32_t n = reg_read(DATA_OUT_CTRL) & USB_BUF_LEN_MASK;
  volatile uint8_t *buf = (volatile uint8_t *)(USBCTRL_DPRAM_BASE + BUF_DATA_OUT);
  for (uint32_t i = 0; i < n; ++i) {
    usb.rx[usb.rx_head] = buf[i];
    usb.rx_head = (uint16_t)((usb.rx_head + 1) & (RX_SIZE - 1));
  }
  usb.out_armed = 0;
}

static void data_in_done(void) {
  reg_write(USB_BUFF_STATUS, DATA_IN_BIT);
  usb.in_busy = 0;
}

/* Takes both data buffers back and forgets what was in flight: after a bus reset or a new
 * configuration nothing of the old session may go out or be taken for new data. */
static void data_endpoints_stop(void) {
  if (usb.in_busy || usb.out_armed) {
    ep_abort_begin(DATA_IN_BIT | DATA_OUT_BIT);
    reg_write(DATA_IN_CTRL, 0);
    reg_write(DATA_OUT_CTRL, 0);
    reg_write(USB_BUFF_STATUS, DATA_IN_BIT | DATA_OUT_BIT);
    ep_abort_end(DATA_IN_BIT | DATA_OUT_BIT);
  }
  usb.in_busy = 0;
  usb.out_armed = 0;
  usb.configured = 0;
  usb.tx_tail = usb.tx_head;
  usb.rx_tail = usb.rx_head;
}

static void configure_endpoints(void) {
  data_endpoints_stop();
  reg_write(USB_EP_IN_CTRL(EP_NOTIFY_NUM),
            USB_EP_CTRL_ENABLE | USB_EP_CTRL_INT_PER_BUFFER | USB_EP_CTRL_TYPE_INTERRUPT | BUF_NOTIFY);
  reg_write(USB_EP_OUT_CTRL(EP_DATA_NUM),
            USB_EP_CTRL_ENABLE | USB_EP_CTRL_INT_PER_BUFFER | USB_EP_CTRL_TYPE_BULK | BUF_DATA_OUT);
  reg_write(USB_EP_IN_CTRL(EP_DATA_NUM),
            USB_EP_CTRL_ENABLE | USB_EP_CTRL_INT_PER_BUFFER | USB_EP_CTRL_TYPE_BULK | BUF_DATA_IN);
  usb.in_pid = 0; /* USB 2.0 9.1.1.5: configuring starts every endpoint at DATA0 */
  usb.out_pid = 0;
  usb.configured = 1;
  data_out_arm();
}

/* USB 2.0 9.4.5: CLEAR_FEATURE(ENDPOINT_HALT) resets the endpoint's data toggle to DATA0,
 * and the host starts again from DATA0 whether or not the endpoint was halted. A buffer
 * already handed over with the old toggle is taken back (EP_ABORT) and handed over again
 * with DATA0. */
static void clear_halt(uint8_t endpoint) {
  if (!usb.configured) return;
  if (endpoint == USB_EP_DATA_OUT) {
    ep_abort_begin(DATA_OUT_BIT);
    uint32_t ctrl = reg_read(DATA_OUT_CTRL);
    if (usb.out_armed && (ctrl & USB_BUF_AVAILABLE)) {
      buf_ctrl_write(DATA_OUT_CTRL, USB_DATA_SIZE | USB_BUF_AVAILABLE); /* DATA0 */
      usb.out_pid = USB_BUF_DATA1;
    } else {
      usb.out_pid = 0; /* a packet that already arrived is taken by the next poll */
    }
    ep_abort_end(DATA_OUT_BIT);
  } else if (endpoint == USB_EP_DATA_IN) {
    ep_abort_begin(DATA_IN_BIT);
    uint32_t ctrl = reg_read(DATA_IN_CTRL);
    if (usb.in_busy && (ctrl & USB_BUF_AVAILABLE)) {
      buf_ctrl_write(DATA_IN_CTRL, (ctrl & USB_BUF_LEN_MASK) | USB_BUF_FULL | USB_BUF_AVAILABLE);
      usb.in_pid = USB_BUF_DATA1;
    } else {
      usb.in_pid = 0; /* a packet that already went is counted by the next poll */
    }
    ep_abort_end(DATA_IN_BIT);
  }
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

static void set_control_lines(uint16_t value) {
  uint8_t dtr = (uint8_t)(value & 1u); /* CDC PSTN 6.3.12: wValue bit 0 is DTR */
  /* A program that opens the port raises DTR (Windows' serial driver drops it on close):
   * whatever an earlier reader left unread is not an answer to anything it will send. */
  if (dtr && !usb.dtr) usb_discard_unsent();
  usb.dtr = dtr;
  ep0_status_in();
}

static void handle_setup(void) {
  volatile uint8_t *s = (volatile uint8_t *)USB_SETUP_PACKET;
  uint8_t type = s[0], request = s[1];
  uint16_t value = (uint16_t)(s[2] | (s[3] << 8));
  uint16_t index = (uint16_t)(s[4] | (s[5] << 8));
  uint16_t length = (uint16_t)(s[6] | (s[7] << 8));
  usb.ep0_out_line_coding = 0;
  usb.ep0_left = 0;
  usb.ep0_zlp = 0;
  usb.ep0_data = NULL;
  if ((type & 0x60) == 0x00) { /* standard (USB 2.0 9.4) */
    switch (request) {
      case 0x06: handle_get_descriptor(value, length); return;
      case 0x05:
        usb.pending_address = (uint8_t)(value & 0x7f);
        usb.address_pending = 1;
        ep0_status_in();
        return;
      case 0x09:
        if (value == 1) configure_endpoints();
        else data_endpoints_stop();
        ep0_status_in();
        return;
      case 0x08: usb.ep0_scratch[0] = usb.configured; ep0_start_in(usb.ep0_scratch, 1, length); return;
      case 0x00: usb.ep0_scratch[0] = 0; usb.ep0_scratch[1] = 0; ep0_start_in(usb.ep0_scratch, 2, length); return;
      case 0x0a: usb.ep0_scratch[0] = 0; ep0_start_in(usb.ep0_scratch, 1, length); return;
      case 0x01: /* CLEAR_FEATURE; ENDPOINT_HALT is feature 0 with an endpoint recipient */
        if ((type & 0x1f) == 0x02 && value == 0) clear_halt((uint8_t)index);
        ep0_status_in();
        return;
      case 0x0b: case 0x03: ep0_status_in(); return;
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
      case 0x22: set_control_lines(value); return;
      case 0x23: ep0_status_in(); return;
      default: ep0_stall(); return;
    }
  }
  ep0_stall();
}

static void ep0_in_done(void) {
  if (usb.address_pending && usb.ep0_data == NULL) {
    reg_write(USB_ADDR_ENDP, usb.pending_address);
    usb.address_pending = 0;
  } else if (usb.ep0_left > 0 || usb.ep0_zlp) {
    ep0_send_chunk();
  } else if (usb.ep0_data != NULL) {
    usb.ep0_data = NULL;
    ep0_receive(USB_BUF_DATA1); /* status stage: the host's zero-length OUT */
  }
}

static void ep0_out_done(void) {
  if (!usb.ep0_out_line_coding) return;
  volatile uint8_t *buf = (volatile uint8_t *)USB_EP0_BUFFER;
  for (int i = 0; i < 7; ++i) usb.line_coding[i] = buf[i];
  usb.ep0_out_line_coding = 0;
  ep0_status_in();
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
  /* INTE is 0 after the reset above; only the NVIC line stays off. */
  reg_write(USB_INTE, POLLED_INTS);
  reg_write(USB_SIE_CTRL, USB_SIE_CTRL_EP0_INT_1BUF | USB_SIE_CTRL_PULLUP_EN);
}

void usb_poll(void) {
  uint32_t ints = reg_read(USB_INTS);
  uint32_t status = (ints & USB_INTS_BUFF_STATUS) ? reg_read(USB_BUFF_STATUS) : 0;
  if (ints & USB_INTS_BUS_RESET) {
    reg_write(USB_SIE_STATUS, USB_SIE_STATUS_BUS_RESET); /* write 1 to clear */
    reg_write(USB_ADDR_ENDP, 0); /* the controller keeps the address: ours to clear */
    data_endpoints_stop();
    if (status) reg_write(USB_BUFF_STATUS, status); /* completions of the old session */
    status = 0;
    usb.address_pending = 0;
    usb.ep0_left = 0;
    usb.ep0_zlp = 0;
    usb.ep0_data = NULL;
    usb.ep0_out_line_coding = 0;
  }
  if (status & DATA_OUT_BIT) data_out_done();
  if (status & DATA_IN_BIT) data_in_done();
  if (ints & USB_INTS_SETUP_REQ) {
    reg_write(USB_SIE_STATUS, USB_SIE_STATUS_SETUP_REC);
    /* An EP0 completion seen together with a SETUP belongs to the transfer the SETUP ended:
     * it must not advance the new one, so its BUFF_STATUS bits (12.7.5, write 1 to clear)
     * are cleared unhandled. A pending address goes too: the controller only takes tokens
     * for ADDR_ENDP, so this SETUP came to the old address and the host has not moved. */
    if (status & EP0_BITS) reg_write(USB_BUFF_STATUS, status & EP0_BITS);
    usb.address_pending = 0;
    handle_setup();
  } else {
    if (status & BIT_IN(0)) {
      reg_write(USB_BUFF_STATUS, BIT_IN(0));
      ep0_in_done();
    }
    if (status & BIT_OUT(0)) {
      reg_write(USB_BUFF_STATUS, BIT_OUT(0));
      ep0_out_done();
    }
  }
  uint32_t rest = status & ~(EP0_BITS | DATA_IN_BIT | DATA_OUT_BIT);
  if (rest) reg_write(USB_BUFF_STATUS, rest);
  data_out_arm();
  data_in_kick();
}

void usb_discard_unsent(void) {
  usb.tx_tail = usb.tx_head;
  if (!usb.in_busy) return;
  ep_abort_begin(DATA_IN_BIT);
  if (reg_read(DATA_IN_CTRL) & USB_BUF_AVAILABLE) {
    /* Never went over the bus: the next packet takes its toggle. */
    reg_write(DATA_IN_CTRL, 0);
    usb.in_pid ^= USB_BUF_DATA1;
    usb.in_busy = 0;
  } /* else it went, and the next poll counts its completion as usual */
  ep_abort_end(DATA_IN_BIT);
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

/* The hardware key's firmware: USB serial in, device core, OTP and button out. */
#include "board.h"
#include "device_core.h"
#include "otp.h"
#include "platform.h"
#include "usb.h"
#include "usb_descriptors.h"

#ifdef QC_OTP_DRY_RUN
#include "otp_fake.h"
#endif

#ifndef QC_FIRMWARE_BUILD
#define QC_FIRMWARE_BUILD 1
#endif

#define BUTTON_SAMPLE_MS 10u  /* each sample pauses flash for ~20 us */
#define BUTTON_STABLE_SAMPLES 3u

static struct {
  uint32_t last_sample;
  unsigned down_samples;
  int reported; /* this hold was already counted */
  int waiting;  /* the core waits for a press: blink */
} ui;

static void send_line(void *ctx, const char *line) {
  (void)ctx;
  size_t n = 0;
  while (line[n] != '\0') ++n;
  usb_write((const uint8_t *)line, n);
  usb_write((const uint8_t *)"\n", 1);
  usb_flush(250);
}

static int button_pressed(void *ctx) {
  (void)ctx;
  uint32_t now = board_ms();
  if (now - ui.last_sample < BUTTON_SAMPLE_MS) return 0;
  ui.last_sample = now;
  if (!board_bootsel_down()) {
    ui.down_samples = 0;
    ui.reported = 0;
    return 0;
  }
  if (++ui.down_samples < BUTTON_STABLE_SAMPLES || ui.reported) return 0;
  ui.reported = 1;
  return 1;
}

static void restart(void *ctx) {
  (void)ctx;
  usb_flush(250);
  board_restart();
}

static void waiting(void *ctx, int on) {
  (void)ctx;
  ui.waiting = on;
}

static struct qcd_device device;

int main(void) {
  board_init_clocks();
  board_led_init();
#ifdef QC_OTP_DRY_RUN
  fake_otp_start();
#endif
  otp_hide_page_until_reset();
  otp_lock_debug_reenable();
  if (platform_repair()) board_restart();

  static char serial[17];
  usb_serial_text(board_chip_id(), serial);
  usb_init(serial);

  static struct qcd_platform platform = {
      .send_line = send_line,
      .button_pressed = button_pressed,
      .otp_read = platform_otp_read,
      .otp_write = platform_otp_write,
      .restart = restart,
      .waiting = waiting,
      .build = QC_FIRMWARE_BUILD,
      .lock_needs_restart = 1,
  };
  platform.revision = board_chip_revision();
  qcd_init(&device, &platform, board_ms());

  uint8_t rx[64];
  for (;;) {
    usb_poll();
    size_t n = usb_read(rx, sizeof rx);
    if (n > 0) {
      /* A new command: a reply still queued from before (usb_flush gave up on it) was for
       * someone who stopped reading, and must not be taken as the answer to this one. */
      usb_discard_unsent();
      qcd_receive(&device, rx, n, board_ms());
    }
    qcd_tick(&device, board_ms());
    /* LED: steady when idle, blinking at 4 Hz while a press is awaited. */
    board_led(ui.waiting ? (board_ms() / 125u) % 2u == 0 : 1);
  }
}

/*
 * The board's OTP layer and the device core together, on the in-memory OTP: which rows a
 * whole preparation burns, that the chip's own lock flags are set before the core's lock
 * rows, that interrupted locks and seals are finished, and that every other row is refused.
 * Built for the Cortex-M33 and run under QEMU, like the firmware it tests.
 */
#include <stdint.h>
#include <string.h>

#include "device_core.h"
#include "otp.h"
#include "otp_fake.h"
#include "platform.h"
#include "rom.h"
#include "semihost.h"

/* ---- a board around the core: lines captured, the button and restarts simulated ---- */
static char last_line[96];
static int press, restarted;
static uint32_t now_ms;
static struct qcd_device dev;

static void send_line(void *ctx, const char *line) {
  (void)ctx;
  strncpy(last_line, line, sizeof last_line - 1);
}
static int button(void *ctx) {
  (void)ctx;
  int p = press;
  press = 0;
  return p;
}
static void restart(void *ctx) {
  (void)ctx;
  restarted = 1;
}
static const struct qcd_platform platform = {
    .send_line = send_line, .button_pressed = button, .otp_read = platform_otp_read,
    .otp_write = platform_otp_write, .restart = restart, .revision = 3, .build = 1,
    .lock_needs_restart = 1,
};

static void power_up(void) { /* what a reset does: OTP locks latch, the firmware starts */
  fake_otp_reset();
  restarted = 0;
  (void)platform_repair();
  qcd_init(&dev, &platform, now_ms);
}

static const char *command(const char *line, int with_press) {
  last_line[0] = '\0';
  qcd_receive(&dev, (const uint8_t *)line, strlen(line), now_ms);
  qcd_receive(&dev, (const uint8_t *)"\n", 1, now_ms);
  if (with_press) {
    press = 1;
    for (int i = 0; i < 5 && last_line[0] == '\0'; ++i) qcd_tick(&dev, now_ms += 10);
  }
  return last_line;
}

static int status_is(const char *word) {
  char want[48] = "TESSARY-PICO 2 ";
  strcat(want, word);
  strcat(want, " 3 1");
  return strcmp(command("V", 0), want) == 0;
}

static int raw_has(uint32_t row, unsigned copies, uint32_t bits) {
  for (unsigned i = 0; i < copies; ++i)
    if ((fake_otp.raw[row + i] & bits) != bits) return 0;
  return 1;
}

static const char kSecretHex[] =
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

/* ---- tests ---- */

static void rows_outside_the_design_are_refused(void) {
  static const struct { uint32_t row, bits; } table[] = {
      {0x000, 0}, {0x03f, 0}, {0x040, QC_CRIT1_LOCK_BITS}, {0x047, QC_CRIT1_LOCK_BITS},
      {0x048, QC_BOOT_FLAGS0_LOCK_BITS}, {0x04a, QC_BOOT_FLAGS0_LOCK_BITS}, {0x04b, 0},
      {0x080, 0}, {0x9ff, 0}, {0xa00, 0xffff}, {0xa13, 0xffff}, {0xa14, 0}, {0xf48, 0},
      {0xf80, 0}, {0xfd0, 0}, {0xfd1, 0x3d3d3d}, {0xfd3, 0}, {0xfff, 0},
  };
  for (unsigned i = 0; i < sizeof table / sizeof table[0]; ++i)
    CHECK(otp_writable_bits(table[i].row) == table[i].bits);

  fake_otp_clear();
  CHECK(otp_set_raw_bits(OTP_ROW_CRIT1, 1u << 0) == OTP_ERR_REFUSED);        /* secure boot */
  CHECK(otp_set_raw_bits(OTP_ROW_BOOT_FLAGS0, 1u << 12) == OTP_ERR_REFUSED); /* flash boot off */
  CHECK(otp_set_raw_bits(0x080, 1) == OTP_ERR_REFUSED);                     /* boot key */
  CHECK(otp_set_raw_bits(OTP_ROW_PAGE_LOCK1(3), 0x3c3c3c) == OTP_ERR_REFUSED);
  CHECK(otp_write_data(QC_OTP_ROW_COUNT, 1) == OTP_ERR_RANGE);
  for (uint32_t row = 0; row < FAKE_OTP_ROWS; ++row) CHECK(!fake_otp_was_written(row));
}

static void preparation_burns_only_the_named_rows(void) {
  fake_otp_clear();
  power_up();
  CHECK(status_is("EMPTY"));

  CHECK(strcmp(command("L", 1), "RESTART") == 0);
  CHECK(restarted);
  /* The chip's lock is complete: debug off in all 8 CRIT1 copies, the boot ROM's USB and
   * UART loaders off in all 3 BOOT_FLAGS0 copies, page 40 closed to Non-secure and to the
   * boot loader. */
  CHECK(raw_has(OTP_ROW_CRIT1, 8, CRIT1_DEBUG_DISABLE | CRIT1_SECURE_DEBUG_DISABLE));
  CHECK(raw_has(OTP_ROW_BOOT_FLAGS0, 3, (1u << 17) | (1u << 18) | (1u << 19)));
  CHECK(fake_otp.raw[OTP_ROW_PAGE_LOCK1(QC_OTP_PAGE)] == 0x3c3c3c);
  CHECK((fake_otp.raw[OTP_ROW_CRIT1] & 1u) == 0); /* secure boot untouched */
  power_up();
  CHECK(status_is("LOCKED"));

  char store[80] = "S ";
  strcat(store, kSecretHex);
  CHECK(strcmp(command(store, 1), "RESTART") == 0);
  CHECK(fake_otp.raw[OTP_ROW_PAGE_LOCK1(QC_OTP_PAGE)] == 0x3d3d3d); /* sealed */
  power_up();
  CHECK(status_is("READY"));

  /* The secret sits in rows 0xa02.. two bytes per row, low byte first. */
  CHECK((fake_otp.raw[QC_OTP_FIRST_ROW + 2] & 0xffff) == 0x0100);
  CHECK((fake_otp.raw[QC_OTP_FIRST_ROW + 17] & 0xffff) == 0x1f1e);

  /* A challenge is answered from the sealed page (Secure reads still work). */
  uint8_t secret[32], challenge[32], response[32];
  for (int i = 0; i < 32; ++i) secret[i] = (uint8_t)i, challenge[i] = (uint8_t)(0xa0 + i);
  qcd_response(secret, challenge, response);
  char want[80] = "R ", chal[80] = "C ";
  for (int i = 0; i < 32; ++i) {
    static const char hex[] = "0123456789abcdef";
    want[2 + 2 * i] = hex[response[i] >> 4], want[3 + 2 * i] = hex[response[i] & 15];
    chal[2 + 2 * i] = hex[challenge[i] >> 4], chal[3 + 2 * i] = hex[challenge[i] & 15];
  }
  want[66] = chal[66] = '\0';
  CHECK(strcmp(command(chal, 1), want) == 0);

  /* After the seal even Secure code cannot add bits to the page. */
  CHECK(otp_write_data(2, 0xffff) != OTP_OK);
  CHECK(otp_seal_page() == OTP_OK); /* already sealed: nothing to burn */

  for (uint32_t row = 0; row < FAKE_OTP_ROWS; ++row)
    if (fake_otp_was_written(row)) CHECK(otp_writable_bits(row) != 0);
}

static void failed_chip_lock_leaves_the_core_unlocked(void) {
  /* Write 1 is the page lock word; 5 the second CRIT1 copy. In both cases the core's lock
   * rows stay blank, so the board never reads "locked" with debugging still on. */
  static const uint32_t fail_at[] = {1, 5};
  for (unsigned i = 0; i < 2; ++i) {
    fake_otp_clear();
    power_up();
    fake_otp.fail_after_writes = fail_at[i];
    CHECK(strncmp(command("L", 1), "E OTP ", 6) == 0);
    CHECK(fake_otp.raw[QC_OTP_FIRST_ROW + QCD_ROW_LOCK0] == 0);
    CHECK(fake_otp.raw[QC_OTP_FIRST_ROW + QCD_ROW_LOCK1] == 0);
    power_up();
    CHECK(!status_is("LOCKED"));
    CHECK(strcmp(command("L", 1), "RESTART") == 0); /* a second attempt finishes the job */
    power_up();
    CHECK(status_is("LOCKED"));
    CHECK(otp_lock_applied());
  }
}

static void start_up_finishes_an_interrupted_lock_or_seal(void) {
  fake_otp_clear();
  /* Lock rows present but the chip flags missing (power lost in between on an older run). */
  CHECK(otp_write_data(QCD_ROW_LOCK0, QCD_LOCK_PATTERN) == OTP_OK);
  CHECK(otp_write_data(QCD_ROW_LOCK1, QCD_LOCK_PATTERN) == OTP_OK);
  CHECK(!otp_lock_applied());
  fake_otp_reset();
  CHECK(platform_repair() == 1); /* flags burnt now; they act after the restart it asks for */
  CHECK(otp_lock_applied());
  CHECK(platform_repair() == 0);

  CHECK(otp_write_data(QCD_ROW_COMPLETE, QCD_SECRET_PATTERN) == OTP_OK);
  CHECK(!otp_page_sealed());
  CHECK(platform_repair() == 0);
  CHECK(otp_page_sealed());
}

static void a_failed_seal_is_left_to_the_next_start(void) {
  /* Once locked, a store burns 16 secret rows, the check row and the completion row (writes
   * 1-18), then seals the page (write 19). A failed completion row is a failed store; a
   * failed seal is not: the secret is complete, and the start after the restart seals. */
  static const struct { uint32_t fail_at; const char *reply; const char *after; uint32_t lock_word; } table[] = {
      {18, "E OTP 6", "LOCKED", 0x3c3c3c},
      {19, "RESTART", "READY", 0x3d3d3d},
  };
  char store[80] = "S ";
  strcat(store, kSecretHex);
  for (unsigned i = 0; i < sizeof table / sizeof table[0]; ++i) {
    fake_otp_clear();
    power_up();
    CHECK(strcmp(command("L", 1), "RESTART") == 0);
    power_up();
    fake_otp.fail_after_writes = table[i].fail_at;
    CHECK(strcmp(command(store, 1), table[i].reply) == 0);
    CHECK(fake_otp.raw[OTP_ROW_PAGE_LOCK1(QC_OTP_PAGE)] == 0x3c3c3c); /* not sealed yet */
    power_up();
    CHECK(status_is(table[i].after));
    CHECK(fake_otp.raw[OTP_ROW_PAGE_LOCK1(QC_OTP_PAGE)] == table[i].lock_word);
  }
}

int main(void) {
  rows_outside_the_design_are_refused();
  preparation_burns_only_the_named_rows();
  failed_chip_lock_leaves_the_core_unlocked();
  start_up_finishes_an_interrupted_lock_or_seal();
  a_failed_seal_is_left_to_the_next_start();
  sh_write(check_failures == 0 ? "otp: ok\n" : "otp: FAILED\n");
  sh_exit(check_failures == 0);
}

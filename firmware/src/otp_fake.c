/*
 * Keeps a simulated OTP in the .uninit section and reuses its contents after a restart only while
 * the magic word is intact. fake_otp_reset latches each page's Secure lock into page_lock_s, and
 * rom_otp_access checks every access against those latched values, so a lock burnt now acts only
 * after the next reset. Writes may only add bits, mark the row in the written bitmap, and can be
 * made to fail through fail_after_writes.
 */
#include "otp_fake.h"

#include "rom.h"

#define FAKE_MAGIC 0x51435046u /* survives a restart only when this is intact */

struct fake_otp fake_otp __attribute__((section(".uninit")));

uint32_t fake_otp_ecc_row(uint16_t value) {
  uint32_t v = value;
  uint32_t check = (v * 0x9e37u) ^ (v >> 7);
  /* The value goes in bits 15:0 and 6 check bits go in bits 21:16. A row of 0 is read as blank
     rather than as bad. */
  return v | ((check & 0x3fu) << 16);
}

void fake_otp_clear(void) {
  uint8_t *p = (uint8_t *)&fake_otp;
  for (unsigned i = 0; i < sizeof fake_otp; ++i) p[i] = 0;
  fake_otp.magic = FAKE_MAGIC;
  fake_otp_reset();
}

void fake_otp_reset(void) {
  for (unsigned page = 0; page < 64; ++page) {
    uint32_t row = 0xf81u + 2u * page;
    /* This takes the first copy's LOCK_S (bits 1:0) of each PAGEn_LOCK1 row. Pages 62 and 63 latch
       0. */
    uint32_t byte = page < 62 ? (fake_otp.raw[row] & 0xffu) : 0;
    fake_otp.page_lock_s[page] = (uint8_t)(byte & 3u);
  }
  fake_otp.page_lock_s[0] = 1; /* factory: page 0 is read-only for everyone */
}

void fake_otp_start(void) {
  if (fake_otp.magic != FAKE_MAGIC) fake_otp_clear();
  else fake_otp_reset();
}

int fake_otp_was_written(uint32_t row) {
  return row < FAKE_OTP_ROWS && (fake_otp.written[row / 8] >> (row % 8)) & 1u;
}

static int may_read(uint32_t row) {
  if (row >= 0xf80u) return 1; /* lock words are always readable (13.5.4) */
  /* The thermometer value 3 means inaccessible; 1 (read-only) still permits reads. */
  return fake_otp.page_lock_s[row / 64] < 3;
}

static int may_write(uint32_t row) {
  if (row >= 0xf80u) { /* a lock word follows its own page's Secure lock */
    /* For a lock row, the page is (row - 0xf80) / 2, so 0xfd1 maps to page 40. That row is
       writable only while page 40's latched LOCK_S is 0. */
    unsigned page = (row - 0xf80u) / 2u;
    return page >= 62 || fake_otp.page_lock_s[page] == 0;
  }
  return fake_otp.page_lock_s[row / 64] == 0;
}

int rom_otp_access(uint8_t *buf, uint32_t buf_len, uint32_t row_and_flags) {
  uint32_t row = row_and_flags & 0xffffu;
  int ecc = (row_and_flags & OTP_CMD_ECC) != 0;
  int write = (row_and_flags & OTP_CMD_WRITE) != 0;
  /* ECC access moves 2 bytes per row and raw access 4, so a buffer length that is not a whole
     number of rows is rejected. */
  uint32_t step = ecc ? 2u : 4u;
  if (buf_len % step != 0) return -1;
  for (uint32_t off = 0; off < buf_len; off += step, ++row) {
    if (row >= FAKE_OTP_ROWS) return -1;
    if (!write) {
      if (!may_read(row)) return BOOTROM_ERROR_NOT_PERMITTED;
      uint32_t raw = fake_otp.raw[row];
      if (ecc) {
        uint16_t v = (uint16_t)(raw & 0xffffu);
        /* A nonzero row whose check bits do not match its value is reported as uncorrectable. */
        if (raw != 0 && fake_otp_ecc_row(v) != raw) return -1; /* uncorrectable */
        buf[off] = (uint8_t)v;
        buf[off + 1] = (uint8_t)(v >> 8);
      } else {
        buf[off] = (uint8_t)raw;
        buf[off + 1] = (uint8_t)(raw >> 8);
        buf[off + 2] = (uint8_t)(raw >> 16);
        buf[off + 3] = 0;
      }
      continue;
    }
    if (!may_write(row)) return BOOTROM_ERROR_NOT_PERMITTED;
    uint32_t want;
    if (ecc) want = fake_otp_ecc_row((uint16_t)(buf[off] | (buf[off + 1] << 8)));
    else want = ((uint32_t)buf[off] | ((uint32_t)buf[off + 1] << 8) | ((uint32_t)buf[off + 2] << 16));
    /* Bits can only go from 0 to 1. Rewriting an ECC row with a superset usually changes its check
       bits, so the write fails here. */
    if ((fake_otp.raw[row] & ~want) != 0) return BOOTROM_ERROR_UNSUPPORTED_MODIFICATION;
    /* Each permitted write counts toward fail_after_writes; the n-th write fails, and then
       injection turns itself off. */
    if (fake_otp.fail_after_writes != 0 && ++fake_otp.writes >= fake_otp.fail_after_writes) {
      fake_otp.fail_after_writes = 0;
      fake_otp.writes = 0;
      return -1; /* a programming failure injected by a test */
    }
    fake_otp.raw[row] = want;
    fake_otp.written[row / 8] |= (uint8_t)(1u << (row % 8));
  }
  return BOOTROM_OK;
}

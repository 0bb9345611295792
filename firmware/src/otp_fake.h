/*
 * An in-memory OTP behind the same otp_access call as the boot ROM's, for the dry-run
 * image and the tests: bits only ever go from 0 to 1, page locks act from the next
 * (simulated) reset as on the chip, and every row written is recorded, so a test can
 * prove which rows a run touched. Nothing here reaches the real OTP.
 */
#ifndef QC_FIRMWARE_OTP_FAKE_H
#define QC_FIRMWARE_OTP_FAKE_H

#include <stdint.h>

#define FAKE_OTP_ROWS 4096u

struct fake_otp {
  uint32_t magic;
  uint32_t raw[FAKE_OTP_ROWS];        /* 24-bit rows */
  uint8_t written[FAKE_OTP_ROWS / 8]; /* rows programmed since fake_otp_clear() */
  uint8_t page_lock_s[64];            /* Secure lock state latched at the last reset */
  uint32_t fail_after_writes;         /* 0: never; n: the n-th write from now fails */
  uint32_t writes;
};

extern struct fake_otp fake_otp;

/* A blank chip (factory page 0 read-only, as shipped). */
void fake_otp_clear(void);
/* What a chip reset does to the OTP: latch the page locks from the lock rows. */
void fake_otp_reset(void);
/* Keeps the contents if they survived a restart (dry-run image), else clears. */
void fake_otp_start(void);
int fake_otp_was_written(uint32_t row);
/* The ECC form this stand-in stores for a 16-bit value (any injective function with
 * extra bits models the real rule that a row cannot be rewritten with a superset). */
uint32_t fake_otp_ecc_row(uint16_t value);

#endif

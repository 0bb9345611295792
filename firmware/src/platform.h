/*
 * What the device core asks of the board, implemented on the RP2350: its 20 OTP rows in
 * page 40, the lock made real in the chip's own OTP flags whenever the core writes a lock
 * row, the page sealed when the secret is complete.
 */
#ifndef QC_FIRMWARE_PLATFORM_H
#define QC_FIRMWARE_PLATFORM_H

#include "device_core.h"

/* The core's OTP callbacks on the board (ctx unused). Exposed for the tests. */
int platform_otp_read(void *ctx, unsigned row, uint16_t *value);
int platform_otp_write(void *ctx, unsigned row, uint16_t value);

/* Finishes a lock or a seal that a power loss interrupted. Returns nonzero when the lock
 * flags were completed now: they act only after a reset, so the caller restarts. */
int platform_repair(void);

#endif

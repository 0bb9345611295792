/*
 * The boot ROM functions the firmware calls (datasheet 5.4 "Bootrom APIs"). On the board
 * they are looked up in the ROM's table; the dry-run build and the tests link an in-memory
 * stand-in (otp_fake.c) instead, so no OTP bit is burnt and no reset happens.
 */
#ifndef QC_FIRMWARE_ROM_H
#define QC_FIRMWARE_ROM_H

#include <stdint.h>

/* 5.4.8.21 otp_access: row number in bits 15:0, IS_WRITE 0x10000, IS_ECC 0x20000. With
 * IS_ECC each row is 2 bytes of the buffer, otherwise 4 (the low 24 bits). */
#define OTP_CMD_WRITE 0x00010000u
#define OTP_CMD_ECC 0x00020000u

/* 5.4.3 return codes used here. */
#define BOOTROM_OK 0
#define BOOTROM_ERROR_NOT_PERMITTED (-4)
#define BOOTROM_ERROR_UNSUPPORTED_MODIFICATION (-18)

int rom_otp_access(uint8_t *buf, uint32_t buf_len, uint32_t row_and_flags);

/* 5.4.8.24 reboot with REBOOT_TYPE_NORMAL (0x0000): a watchdog reset into the normal boot
 * path after delay_ms. Does not return on the board. */
void rom_reboot_normal(uint32_t delay_ms);

#endif

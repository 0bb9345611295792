/*
 * The one-time-programmable memory as this firmware uses it. Every OTP access goes through
 * here, and every write is checked against the short list of rows (and bits) this design
 * names; anything else is refused before the boot ROM is asked. Factory rows (page 0) and
 * the boot key pages are never written.
 *
 * Rows this firmware writes (datasheet 13.10 "Predefined OTP data locations"):
 *   0xa00-0xa13  the device core's 20 rows (page 40), ECC, 16 bits each
 *   0x040-0x047  CRIT1 and its 7 copies (8-way vote, 13.4): only DEBUG_DISABLE (bit 2)
 *                and SECURE_DEBUG_DISABLE (bit 1)
 *   0x048-0x04a  BOOT_FLAGS0 and its 2 copies (3-way vote): only DISABLE_BOOTSEL_UART_BOOT
 *                (bit 19), DISABLE_BOOTSEL_USB_PICOBOOT_IFC (18), DISABLE_BOOTSEL_USB_MSD_IFC (17)
 *   0xfd1        PAGE40_LOCK1, the lock byte of page 40 in 3 copies (13.5.3): LOCK_S,
 *                LOCK_NS and LOCK_BL only
 */
#ifndef QC_FIRMWARE_OTP_H
#define QC_FIRMWARE_OTP_H

#include <stdint.h>

#define OTP_PAGE_ROWS 64u
#define QC_OTP_PAGE 40u                                  /* 13.10: pages 3-60 are user rows */
#define QC_OTP_FIRST_ROW (QC_OTP_PAGE * OTP_PAGE_ROWS)   /* 0xa00 */
#define QC_OTP_ROW_COUNT 20u

#define OTP_ROW_CRIT1 0x040u
#define OTP_CRIT1_COPIES 8u
#define OTP_ROW_BOOT_FLAGS0 0x048u
#define OTP_BOOT_FLAGS0_COPIES 3u
#define OTP_ROW_PAGE_LOCK1(page) (0xf81u + 2u * (page))  /* 13.10 PAGEn_LOCK1 */

#define CRIT1_SECURE_DEBUG_DISABLE (1u << 1)
#define CRIT1_DEBUG_DISABLE (1u << 2)
#define BOOT_FLAGS0_DISABLE_BOOTSEL_USB_MSD_IFC (1u << 17)
#define BOOT_FLAGS0_DISABLE_BOOTSEL_USB_PICOBOOT_IFC (1u << 18)
#define BOOT_FLAGS0_DISABLE_BOOTSEL_UART_BOOT (1u << 19)

/* PAGEn_LOCK1 byte (13.5.3, 13.10): LOCK_S bits 1:0, LOCK_NS 3:2, LOCK_BL 5:4; each a
 * thermometer code, 1 = read-only, 3 = inaccessible. */
#define PAGE_LOCK_S_READ_ONLY 0x01u
#define PAGE_LOCK_NS_INACCESSIBLE 0x0cu
#define PAGE_LOCK_BL_INACCESSIBLE 0x30u

#define QC_CRIT1_LOCK_BITS (CRIT1_SECURE_DEBUG_DISABLE | CRIT1_DEBUG_DISABLE)
#define QC_BOOT_FLAGS0_LOCK_BITS                                                 \
  (BOOT_FLAGS0_DISABLE_BOOTSEL_USB_MSD_IFC | BOOT_FLAGS0_DISABLE_BOOTSEL_USB_PICOBOOT_IFC | \
   BOOT_FLAGS0_DISABLE_BOOTSEL_UART_BOOT)
/* After the lock: nobody but Secure code (ours) may read or write the page. */
#define QC_PAGE_LOCK_LOCKED (PAGE_LOCK_NS_INACCESSIBLE | PAGE_LOCK_BL_INACCESSIBLE)
/* After the secret is stored: not even Secure code may change it any more. */
#define QC_PAGE_LOCK_SEALED (QC_PAGE_LOCK_LOCKED | PAGE_LOCK_S_READ_ONLY)

/* Result codes: 0 success, negative failure. */
#define OTP_OK 0
#define OTP_ERR_REFUSED (-100) /* the row or bit is not one this design may write */
#define OTP_ERR_RANGE (-101)

/* Bits a write to `row` may set; 0 when the row may not be written at all. */
uint32_t otp_writable_bits(uint32_t row);

/* The device core's rows, ECC protected, by index 0 .. QC_OTP_ROW_COUNT-1. */
int otp_read_data(unsigned index, uint16_t *value);
/* Programs old | value (checked: a row that would need a 1 cleared fails). */
int otp_write_data(unsigned index, uint16_t value);

/* Raw 24-bit rows (the vote-encoded flags and lock words). */
int otp_read_raw(uint32_t row, uint32_t *value);
/* Sets `bits` in every copy of a vote-encoded row group; refuses bits outside the list. */
int otp_set_raw_bits(uint32_t row, uint32_t bits);

/* Makes the lock permanent: debug off, the boot ROM's USB and UART loaders off, page 40
 * hidden from Non-secure code and the boot loader. Idempotent; each copy is read back.
 * The staged trial build (QC_LOCK_PAGE_ONLY, for the board checklist, never released)
 * burns only the page lock: debug and the boot loaders stay on. */
int otp_apply_lock(void);
/* Nonzero when every bit otp_apply_lock() sets is set. */
int otp_lock_applied(void);

/* Makes page 40 read-only for Secure code too, so the stored secret can never change. */
int otp_seal_page(void);
int otp_page_sealed(void);

/* Until the next reset, hides page 40 from Non-secure code through SW_LOCK40 (13.9). */
void otp_hide_page_until_reset(void);
/* Until the next cold reset, no code can re-enable a debug feature the lock turned off:
 * every bit of OTP DEBUGEN is frozen at 0 through DEBUGEN_LOCK. Costs nothing on an
 * unlocked board, where debug does not depend on DEBUGEN. */
void otp_lock_debug_reenable(void);

#endif

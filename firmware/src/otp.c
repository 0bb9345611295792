/* OTP access through the boot ROM's otp_access (datasheet 5.4.8.21), limited to the rows
 * listed in otp.h. */
#include "otp.h"

#include "rom.h"
#include "rp2350.h"

/* Copies one lock byte into all three bytes of a lock row, which holds three copies of it:
   QC_PAGE_LOCK_LOCKED (0x0c | 0x30 = 0x3c) becomes 0x3c3c3c. */
#define LOCK_BYTE_TO_ROW(b) ((uint32_t)(b) | ((uint32_t)(b) << 8) | ((uint32_t)(b) << 16))

/* Allow-list checked by both write paths before any boot ROM call. Data rows accept any 16 bits,
   and each copy of CRIT1 and BOOT_FLAGS0 accepts only its lock bits. The page's lock row accepts
   the sealed byte in every copy, which also covers the locked byte as a subset. Any other row
   yields 0, so writes to it are refused. */
uint32_t otp_writable_bits(uint32_t row) {
  if (row >= QC_OTP_FIRST_ROW && row < QC_OTP_FIRST_ROW + QC_OTP_ROW_COUNT) return 0xffffu;
  if (row >= OTP_ROW_CRIT1 && row < OTP_ROW_CRIT1 + OTP_CRIT1_COPIES) return QC_CRIT1_LOCK_BITS;
  if (row >= OTP_ROW_BOOT_FLAGS0 && row < OTP_ROW_BOOT_FLAGS0 + OTP_BOOT_FLAGS0_COPIES)
    return QC_BOOT_FLAGS0_LOCK_BITS;
  if (row == OTP_ROW_PAGE_LOCK1(QC_OTP_PAGE)) return LOCK_BYTE_TO_ROW(QC_PAGE_LOCK_SEALED);
  return 0;
}

int otp_read_data(unsigned index, uint16_t *value) {
  if (index >= QC_OTP_ROW_COUNT) return OTP_ERR_RANGE;
  uint16_t buf[1] = {0};
  /* With OTP_CMD_ECC the ROM returns 2 bytes per row, so this one-halfword buffer holds exactly
     one row's 16-bit value. */
  int rc = rom_otp_access((uint8_t *)buf, sizeof buf, (QC_OTP_FIRST_ROW + index) | OTP_CMD_ECC);
  *value = buf[0];
  return rc;
}

int otp_write_data(unsigned index, uint16_t value) {
  if (index >= QC_OTP_ROW_COUNT) return OTP_ERR_RANGE;
  uint32_t row = QC_OTP_FIRST_ROW + index;
  /* A bit outside the row's allow-list is refused before the OTP is read or written. */
  if ((value & ~otp_writable_bits(row)) != 0) return OTP_ERR_REFUSED;
  uint16_t old = 0;
  int rc = otp_read_data(index, &old);
  if (rc != OTP_OK) return rc;
  /* Only bits not yet set are burnt. For example, old 0x0001 with value 0x0004 gives want 0x0005,
     while a value of 0x0001 gives want == old and returns OTP_OK without a write, so repeating a
     store costs nothing. */
  uint16_t want = (uint16_t)(old | value);
  if (want == old) return OTP_OK;  /* nothing to burn */
  uint16_t buf[1] = {want};
  rc = rom_otp_access((uint8_t *)buf, sizeof buf, row | OTP_CMD_ECC | OTP_CMD_WRITE);
  if (rc != OTP_OK) return rc;
  uint16_t back = 0;
  rc = otp_read_data(index, &back);
  if (rc != OTP_OK) return rc;
  /* The row is read back and must now hold exactly want, not just some of the bits. */
  return back == want ? OTP_OK : BOOTROM_ERROR_UNSUPPORTED_MODIFICATION;
}

int otp_read_raw(uint32_t row, uint32_t *value) {
  uint32_t buf[1] = {0};
  int rc = rom_otp_access((uint8_t *)buf, sizeof buf, row);
  *value = buf[0] & 0xffffffu;
  return rc;
}

/* Sets bits in one raw row: bits already there stay, nothing is ever cleared. */
static int set_row_bits(uint32_t row, uint32_t bits) {
  uint32_t allowed = otp_writable_bits(row);
  /* A request with no bits is refused as well, so a call can never succeed while burning nothing. */
  if (bits == 0 || (bits & ~allowed) != 0) return OTP_ERR_REFUSED;
  uint32_t old = 0;
  int rc = otp_read_raw(row, &old);
  if (rc != OTP_OK) return rc;
  /* Every requested bit is already set, so this copy needs no burn; a repeated call passes through
     here. */
  if ((old & bits) == bits) return OTP_OK;
  uint32_t buf[1] = {old | bits};
  rc = rom_otp_access((uint8_t *)buf, sizeof buf, row | OTP_CMD_WRITE);
  if (rc != OTP_OK) return rc;
  uint32_t back = 0;
  rc = otp_read_raw(row, &back);
  if (rc != OTP_OK) return rc;
  return (back & bits) == bits ? OTP_OK : BOOTROM_ERROR_UNSUPPORTED_MODIFICATION;
}

/* Only the first row of a group is accepted: CRIT1 with 8 copies, BOOT_FLAGS0 with 3, or the page
   lock row as one row, since its copies are bytes within it. It stops at the first failing copy,
   and copies already burnt stay burnt. */
int otp_set_raw_bits(uint32_t row, uint32_t bits) {
  unsigned copies = 1;
  if (row == OTP_ROW_CRIT1) copies = OTP_CRIT1_COPIES;
  else if (row == OTP_ROW_BOOT_FLAGS0) copies = OTP_BOOT_FLAGS0_COPIES;
  else if (row != OTP_ROW_PAGE_LOCK1(QC_OTP_PAGE)) return OTP_ERR_REFUSED;
  for (unsigned i = 0; i < copies; ++i) {
    int rc = set_row_bits(row + i, bits);
    if (rc != OTP_OK) return rc;
  }
  return OTP_OK;
}

static int raw_bits_set(uint32_t row, unsigned copies, uint32_t bits) {
  for (unsigned i = 0; i < copies; ++i) {
    uint32_t v = 0;
    /* A copy that cannot be read counts as not set. */
    if (otp_read_raw(row + i, &v) != OTP_OK || (v & bits) != bits) return 0;
  }
  return 1;
}

/* Each step runs only after the previous one returned OTP_OK, and the first error is returned. A
   later call completes an interrupted lock, because finished copies are skipped. */
int otp_apply_lock(void) {
  /* The page first: from here on the secret's page is closed to everyone but Secure code,
   * even if power fails before the rest is burnt. */
  int rc = otp_set_raw_bits(OTP_ROW_PAGE_LOCK1(QC_OTP_PAGE), LOCK_BYTE_TO_ROW(QC_PAGE_LOCK_LOCKED));
#ifndef QC_LOCK_PAGE_ONLY
  if (rc == OTP_OK) rc = otp_set_raw_bits(OTP_ROW_BOOT_FLAGS0, QC_BOOT_FLAGS0_LOCK_BITS);
  if (rc == OTP_OK) rc = otp_set_raw_bits(OTP_ROW_CRIT1, QC_CRIT1_LOCK_BITS);
#endif
  return rc;
}

int otp_lock_applied(void) {
  int page = raw_bits_set(OTP_ROW_PAGE_LOCK1(QC_OTP_PAGE), 1, LOCK_BYTE_TO_ROW(QC_PAGE_LOCK_LOCKED));
#ifdef QC_LOCK_PAGE_ONLY
  return page;
#else
  return page && raw_bits_set(OTP_ROW_BOOT_FLAGS0, OTP_BOOT_FLAGS0_COPIES, QC_BOOT_FLAGS0_LOCK_BITS) &&
         raw_bits_set(OTP_ROW_CRIT1, OTP_CRIT1_COPIES, QC_CRIT1_LOCK_BITS);
#endif
}

/* The sealed byte contains the locked one, so on a locked page only LOCK_S read-only (bit 0 of
   each copy) is added. */
int otp_seal_page(void) {
  return otp_set_raw_bits(OTP_ROW_PAGE_LOCK1(QC_OTP_PAGE), LOCK_BYTE_TO_ROW(QC_PAGE_LOCK_SEALED));
}

int otp_page_sealed(void) {
  return raw_bits_set(OTP_ROW_PAGE_LOCK1(QC_OTP_PAGE), 1, LOCK_BYTE_TO_ROW(QC_PAGE_LOCK_SEALED));
}

void otp_hide_page_until_reset(void) {
#ifndef QC_OTP_DRY_RUN
  /* SW_LOCK bits are OR'd in and act only until the next reset. A dry-run build writes no register
     at all. */
  reg_write(OTP_SW_LOCK(QC_OTP_PAGE), OTP_SW_LOCK_NSEC_INACCESSIBLE);
#endif
}

void otp_lock_debug_reenable(void) { reg_write(OTP_DEBUGEN_LOCK, OTP_DEBUGEN_ALL); }

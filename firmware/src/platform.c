#include "platform.h"

#include "otp.h"

_Static_assert(QCD_OTP_ROWS == QC_OTP_ROW_COUNT, "the core's rows must fit the OTP page layout");

int platform_otp_read(void *ctx, unsigned row, uint16_t *value) {
  (void)ctx;
  return otp_read_data(row, value) == OTP_OK ? 0 : -1;
}

int platform_otp_write(void *ctx, unsigned row, uint16_t value) {
  (void)ctx;
#ifdef QC_LOCK_PAGE_ONLY
  /* The staged trial leaves debug and the boot loaders on: it must never hold a secret. */
  if (row >= QCD_ROW_SECRET) return -1;
#endif
  /* The chip is locked before the core's lock rows say so: a board whose rows read
   * "locked" always has debugging and the boot loaders off (or repairs that at start). */
  if ((row == QCD_ROW_LOCK0 || row == QCD_ROW_LOCK1) && otp_apply_lock() != OTP_OK) return -1;
  if (otp_write_data(row, value) != OTP_OK) return -1;
  /* The completion row is burnt and verified: the secret is stored. A failed seal does not
   * change that, so it is not reported as a failed store (the host would tell the person
   * preparation failed, and the retry would meet "already prepared"); platform_repair()
   * seals the page at the restart that follows the store, and at every start until it
   * holds. */
  if (row == QCD_ROW_COMPLETE) (void)otp_seal_page();
  return 0;
}

static int row_is(unsigned row, uint16_t pattern) {
  uint16_t v = 0;
  return otp_read_data(row, &v) == OTP_OK && v == pattern;
}

int platform_repair(void) {
  int restart = 0;
  if (row_is(QCD_ROW_LOCK0, QCD_LOCK_PATTERN) && row_is(QCD_ROW_LOCK1, QCD_LOCK_PATTERN) &&
      !otp_lock_applied()) {
    restart = otp_apply_lock() == OTP_OK;
  }
  if (row_is(QCD_ROW_COMPLETE, QCD_SECRET_PATTERN) && !otp_page_sealed()) (void)otp_seal_page();
  return restart;
}

/* The board's boot ROM calls, found through the ROM table (datasheet 5.4.1). */
#include "rom.h"

#include <stddef.h>

/* 5.4.1 Table 453: the halfword at 0x16 points to rom_table_lookup(code, mask). The three
 * bytes at 0x10 are 'M', 'u', 2 on RP2350. */
#define ROM_MAGIC_ADDR 0x00000010u
#define ROM_TABLE_LOOKUP_PTR 0x00000016u
/* Lookup mask for functions callable from Arm Secure code (RT_FLAG_FUNC_ARM_SEC). */
#define RT_FLAG_FUNC_ARM_SEC 0x0004u
#define ROM_CODE(c1, c2) ((uint32_t)(c1) | ((uint32_t)(c2) << 8))

typedef void *(*rom_table_lookup_fn)(uint32_t code, uint32_t mask);
typedef int (*otp_access_fn)(uint8_t *buf, uint32_t buf_len, uint32_t row_and_flags);
typedef int (*reboot_fn)(uint32_t flags, uint32_t delay_ms, uint32_t p0, uint32_t p1);

static void *rom_lookup(uint32_t code) {
  const volatile uint8_t *magic = (const volatile uint8_t *)ROM_MAGIC_ADDR;
  if (magic[0] != 'M' || magic[1] != 'u' || magic[2] != 2) return NULL;
  uintptr_t lookup = *(const volatile uint16_t *)ROM_TABLE_LOOKUP_PTR;
  return ((rom_table_lookup_fn)lookup)(code, RT_FLAG_FUNC_ARM_SEC);
}

#ifndef QC_OTP_DRY_RUN /* the dry-run image takes otp_access from otp_fake.c */
int rom_otp_access(uint8_t *buf, uint32_t buf_len, uint32_t row_and_flags) {
  /* 5.4.8.21: code 'O','A'. */
  otp_access_fn fn = (otp_access_fn)rom_lookup(ROM_CODE('O', 'A'));
  if (fn == NULL) return BOOTROM_ERROR_NOT_PERMITTED;
  return fn(buf, buf_len, row_and_flags);
}
#endif

void rom_reboot_normal(uint32_t delay_ms) {
  /* 5.4.8.24: code 'R','B'; flags 0x0000 REBOOT_TYPE_NORMAL | 0x0100 NO_RETURN_ON_SUCCESS. */
  reboot_fn fn = (reboot_fn)rom_lookup(ROM_CODE('R', 'B'));
  if (fn != NULL) fn(0x0100u, delay_ms, 0, 0);
  /* Only reached when the ROM refused: a system reset through AIRCR (Armv8-M). */
  *(volatile uint32_t *)0xe000ed0cu = 0x05fa0004u;
  for (;;) {
  }
}

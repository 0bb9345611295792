#include "semihost.h"

/* Arm semihosting: operation in r0, argument in r1, BKPT 0xAB on M-profile. */
static int semihost(int op, const void *arg) {
  register int r0 __asm__("r0") = op;
  register const void *r1 __asm__("r1") = arg;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

unsigned check_failures;

void sh_write(const char *text) { semihost(0x04 /* SYS_WRITE0 */, text); }

void sh_write_uint(unsigned long value) {
  char buf[12];
  int i = sizeof buf - 1;
  buf[i] = '\0';
  do {
    buf[--i] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0 && i > 0);
  sh_write(buf + i);
}

void sh_exit(int ok) {
  /* SYS_EXIT with ADP_Stopped_ApplicationExit (status 0) or RunTimeErrorUnknown (1). */
  semihost(0x18, (const void *)(ok ? 0x20026 : 0x20023));
  for (;;) {
  }
}

/* Proves the harness itself: start-up code, RAM set-up, compiler helpers, semihosting. */
#include <stdint.h>
#include <string.h>

#include "semihost.h"

/* This nonzero initial value reads correctly only if start-up copied the initialised data into
   RAM. */
static uint32_t initialised = 0x12345678u;
/* These read zero only if start-up cleared the zero-initialised section. */
static uint32_t zeroed[8];

int main(void) {
  CHECK(initialised == 0x12345678u);
  for (unsigned i = 0; i < 8; ++i) CHECK(zeroed[i] == 0);
  /* volatile stops the compiler folding the 64-bit division, so it runs through the compiler's
     division helper. */
  volatile uint64_t a = 0x123456789abcdefull, b = 12345;
  CHECK(a / b == 0x123456789abcdefull / 12345);
  uint8_t x[16], y[16];
  memset(x, 0xa5, sizeof x);
  memcpy(y, x, sizeof y);
  CHECK(memcmp(x, y, sizeof x) == 0);
  sh_write(check_failures == 0 ? "selftest: ok\n" : "selftest: FAILED\n");
  sh_exit(check_failures == 0);
}

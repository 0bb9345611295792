/* Test programs under QEMU (mps2-an505, Cortex-M33) report through Arm semihosting. */
#ifndef QC_FIRMWARE_SEMIHOST_H
#define QC_FIRMWARE_SEMIHOST_H

void sh_write(const char *text);
void sh_write_uint(unsigned long value);
/* Ends QEMU: exit status 0 when ok, 1 otherwise. */
__attribute__((noreturn)) void sh_exit(int ok);

/* A minimal check harness: CHECK prints file:line and the expression when it fails and
 * counts the failure; test programs end with sh_exit(check_failures == 0). */
extern unsigned check_failures;
#define CHECK(expr)                                                        \
  do {                                                                     \
    if (!(expr)) {                                                         \
      ++check_failures;                                                    \
      sh_write(__FILE__ ":");                                              \
      sh_write_uint(__LINE__);                                             \
      sh_write(": CHECK failed: " #expr "\n");                             \
    }                                                                      \
  } while (0)

#endif

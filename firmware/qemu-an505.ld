/* QEMU mps2-an505 (Cortex-M33) test programs: Secure code SSRAM at 0x10000000 (where the
 * core takes its reset vector), data SSRAM at 0x38000000. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x10000000, LENGTH = 4M
  RAM (rwx)  : ORIGIN = 0x38000000, LENGTH = 1M
}
INCLUDE sections.ld

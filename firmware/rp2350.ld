/* RP2350 on the Pico 2: code runs in place from flash at 0x10000000 (datasheet 2.2.2); the
 * image is kept below the last 8 KiB of the first 4 MiB. RAM is the 512 KiB striped SRAM
 * from 0x20000000 (2.2.3); SRAM8/9 above it are left to the boot ROM. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x10000000, LENGTH = 4M - 8K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 512K
}
INCLUDE sections.ld

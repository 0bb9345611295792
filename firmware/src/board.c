#include "board.h"

#include "clocks.h"
#include "rom.h"
#include "rp2350.h"

#define LED_GPIO 25u

static volatile uint32_t ms_ticks;

void SysTick_Handler(void) { ++ms_ticks; }

uint32_t board_ms(void) { return ms_ticks; }

static void unreset(uint32_t bits) {
  reg_clr(RESETS_RESET, bits);
  while ((reg_read(RESETS_RESET_DONE) & bits) != bits) {
  }
}

void board_init_clocks(void) {
  clocks_init();
  __asm__ volatile("cpsie i" ::: "memory");
}

void board_led_init(void) {
  unreset(RESET_IO_BANK0 | RESET_PADS_BANK0);
  reg_write(SIO_GPIO_OUT_CLR, 1u << LED_GPIO);
  reg_write(SIO_GPIO_OE_SET, 1u << LED_GPIO);
  reg_write(IO_BANK0_GPIO_CTRL(LED_GPIO), GPIO_FUNC_SIO);
  /* 9.7: output on, input off, then release the pad isolation latch. */
  reg_write(PADS_BANK0_GPIO(LED_GPIO), (reg_read(PADS_BANK0_GPIO(LED_GPIO)) & ~(PADS_OD | PADS_IE)) & ~PADS_ISO);
}

void board_led(int on) {
  if (on) reg_write(SIO_GPIO_OUT_SET, 1u << LED_GPIO);
  else reg_write(SIO_GPIO_OUT_CLR, 1u << LED_GPIO);
}

/*
 * The BOOTSEL button pulls the flash chip select low. To read it, the chip select's output
 * is switched off through the IO_QSPI override (9.11.2 GPIO_QSPI_SS_CTRL.OEOVER) and the
 * pin is read through SIO GPIO_HI_IN bit 27 (3.1.11). While the override is on, the flash
 * cannot be read, so this runs from RAM with interrupts off and touches nothing in flash.
 */
__attribute__((section(".ramfunc"), noinline)) int board_bootsel_down(void) {
  uint32_t primask;
  __asm__ volatile("mrs %0, primask\n cpsid i" : "=r"(primask)::"memory");
  volatile uint32_t *ss_ctrl = (volatile uint32_t *)IO_QSPI_SS_CTRL;
  uint32_t saved = *ss_ctrl;
  *ss_ctrl = (saved & ~IO_QSPI_OEOVER_MASK) | IO_QSPI_OEOVER_DISABLE;
  for (volatile int i = 0; i < 1000; ++i) { /* let the pull-up charge the line (~20 us) */
  }
  int down = (*(volatile uint32_t *)SIO_GPIO_HI_IN & SIO_GPIO_HI_IN_QSPI_CSN) == 0;
  *ss_ctrl = saved;
  __asm__ volatile("msr primask, %0" ::"r"(primask) : "memory");
  return down;
}

unsigned board_chip_revision(void) { return CHIP_ID_REVISION(reg_read(SYSINFO_CHIP_ID)); }

uint64_t board_chip_id(void) {
  /* 13.10: CHIPID0..3 in rows 0x000-0x003 (ECC). 13.1: a 32-bit read of the ECC alias
   * returns two neighbouring rows, the lower row in the low halfword. Page 0 is readable
   * by everyone, so the read needs no boot ROM call (and works in the dry-run image). */
  uint32_t low = reg_read(OTP_DATA_BASE + 0u), high = reg_read(OTP_DATA_BASE + 4u);
  if (low == 0xffffffffu && high == 0xffffffffu) return 0; /* permission failure */
  return (uint64_t)low | ((uint64_t)high << 32);
}

void board_restart(void) { rom_reboot_normal(10); }

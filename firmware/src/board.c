#include "board.h"

#include "rom.h"
#include "rp2350.h"

#define LED_GPIO 25u
#define CLK_SYS_HZ 48000000u

static volatile uint32_t ms_ticks;

void SysTick_Handler(void) { ++ms_ticks; }

uint32_t board_ms(void) { return ms_ticks; }

static void unreset(uint32_t bits) {
  reg_clr(RESETS_RESET, bits);
  while ((reg_read(RESETS_RESET_DONE) & bits) != bits) {
  }
}

void board_init_clocks(void) {
  /* 8.2: start the 12 MHz crystal; DELAY counts 256 crystal periods, 3000 is about 64 ms,
   * generous for slow-starting crystals. */
  reg_write(XOSC_CTRL, XOSC_CTRL_FREQ_RANGE_1_15MHZ);
  reg_write(XOSC_STARTUP, 3000u);
  reg_set(XOSC_CTRL, XOSC_CTRL_ENABLE);
  while ((reg_read(XOSC_STATUS) & XOSC_STATUS_STABLE) == 0) {
  }

  /* 8.1.6: clk_ref from the crystal, clk_sys from clk_ref while the PLL is changed. */
  reg_write(CLK_REF_CTRL, CLK_REF_SRC_XOSC);
  while ((reg_read(CLK_REF_SELECTED) & (1u << CLK_REF_SRC_XOSC)) == 0) {
  }
  reg_clr(CLK_SYS_CTRL, 1u); /* SRC = clk_ref */
  while ((reg_read(CLK_SYS_SELECTED) & 1u) == 0) {
  }

  /* 8.6.3/8.6.4: 12 MHz / 1 * 100 = 1200 MHz VCO, / 5 / 5 = 48 MHz. */
  reg_set(RESETS_RESET, RESET_PLL_USB);
  unreset(RESET_PLL_USB);
  reg_write(PLL_CS, 1u); /* REFDIV */
  reg_write(PLL_FBDIV_INT, 100u);
  reg_clr(PLL_PWR, PLL_PWR_PD | PLL_PWR_VCOPD);
  while ((reg_read(PLL_CS) & PLL_CS_LOCK) == 0) {
  }
  reg_write(PLL_PRIM, PLL_PRIM_POSTDIV1(5) | PLL_PRIM_POSTDIV2(5));
  reg_clr(PLL_PWR, PLL_PWR_POSTDIVPD);

  /* clk_sys = PLL_USB through the aux mux (switched while clk_sys runs from clk_ref). Flash
   * keeps working at 48 MHz: the boot ROM left the QMI at an SCK divisor of at least 3
   * (5.2.7, Table 452), so the flash clock stays at 16 MHz or below. */
  reg_write(CLK_SYS_DIV, CLK_DIV_INT1);
  reg_write(CLK_SYS_CTRL, CLK_SYS_AUXSRC_PLL_USB | CLK_SYS_SRC_REF);
  reg_write(CLK_SYS_CTRL, CLK_SYS_AUXSRC_PLL_USB | CLK_SYS_SRC_AUX);
  while ((reg_read(CLK_SYS_SELECTED) & 2u) == 0) {
  }
  reg_write(CLK_USB_DIV, CLK_DIV_INT1);
  reg_write(CLK_USB_CTRL, CLK_CTRL_ENABLE | CLK_USB_AUXSRC_PLL_USB);
  reg_write(CLK_PERI_CTRL, CLK_CTRL_ENABLE | CLK_PERI_AUXSRC_CLK_SYS);

  /* 8.5: the watchdog counts ticks from clk_ref; the boot ROM's reboot() (used for every
   * restart) waits on the watchdog, so its tick must run: 12 MHz / 12 = 1 us. */
  reg_write(TICKS_WATCHDOG_CTRL, 0);
  reg_write(TICKS_WATCHDOG_CYCLES, 12u);
  reg_write(TICKS_WATCHDOG_CTRL, TICKS_CTRL_ENABLE);

  /* Armv8-M SysTick on the processor clock: one interrupt per millisecond. */
  reg_write(SYST_RVR, CLK_SYS_HZ / 1000u - 1u);
  reg_write(SYST_CVR, 0);
  reg_write(SYST_CSR, 0x7u); /* enable, interrupt, processor clock */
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

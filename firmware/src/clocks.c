/* The clock tree (datasheet chapter 8) and the two timers that depend on it. The figures
 * and the reason for them are in clock_plan.h. */
#include "clocks.h"

#include "clock_plan.h"
#include "rp2350.h"

static void unreset(uint32_t bits) {
  reg_clr(RESETS_RESET, bits);
  while ((reg_read(RESETS_RESET_DONE) & bits) != bits) {
  }
}

/* 8.6.3 PLL programming: reset, reference divider and feedback divider, power up the VCO,
 * wait for lock, then the post dividers and their power. */
static void pll_start(uintptr_t base, uint32_t reset_bit, uint32_t fbdiv, uint32_t postdiv1,
                      uint32_t postdiv2) {
  reg_set(RESETS_RESET, reset_bit);
  unreset(reset_bit);
  reg_write(PLL_CS(base), 1u); /* REFDIV 1: the 12 MHz crystal is the reference */
  reg_write(PLL_FBDIV_INT(base), fbdiv);
  reg_clr(PLL_PWR(base), PLL_PWR_PD | PLL_PWR_VCOPD);
  while ((reg_read(PLL_CS(base)) & PLL_CS_LOCK) == 0) {
  }
  reg_write(PLL_PRIM(base), PLL_PRIM_POSTDIV1(postdiv1) | PLL_PRIM_POSTDIV2(postdiv2));
  reg_clr(PLL_PWR(base), PLL_PWR_POSTDIVPD);
}

/* An aux-only clock generator (clk_usb, clk_peri): stopped before its source changes, since
 * AUXSRC glitches while the generator runs. */
static void generator_start(uintptr_t ctrl, uintptr_t div, uint32_t auxsrc) {
  reg_clr(ctrl, CLK_CTRL_ENABLE);
  while (reg_read(ctrl) & CLK_CTRL_ENABLED) {
  }
  reg_write(div, CLK_DIV_INT1);
  reg_write(ctrl, auxsrc);
  reg_set(ctrl, CLK_CTRL_ENABLE);
  while ((reg_read(ctrl) & CLK_CTRL_ENABLED) == 0) {
  }
}

void clocks_init(void) {
  /* 8.2: start the 12 MHz crystal; DELAY counts 256 crystal periods, 3000 is about 64 ms,
   * generous for slow-starting crystals. */
  reg_write(XOSC_CTRL, XOSC_CTRL_FREQ_RANGE_1_15MHZ);
  reg_write(XOSC_STARTUP, 3000u);
  reg_set(XOSC_CTRL, XOSC_CTRL_ENABLE);
  while ((reg_read(XOSC_STATUS) & XOSC_STATUS_STABLE) == 0) {
  }

  /* clk_ref from the crystal, divider 1: the boot ROM leaves CLK_REF_DIV at 5 whatever the
   * boot outcome (Appendix C, A3 boot ROM), which would make clk_ref 2.4 MHz and the
   * watchdog tick five times too slow. The source goes first (the divider only shrinks). */
  reg_write(CLK_REF_CTRL, CLK_REF_SRC_XOSC);
  while ((reg_read(CLK_REF_SELECTED) & (1u << CLK_REF_SRC_XOSC)) == 0) {
  }
  reg_write(CLK_REF_DIV, CLK_DIV_INT1);

  /* clk_sys runs from clk_ref through the glitchless mux while the PLLs are set up. */
  reg_clr(CLK_SYS_CTRL, CLK_SYS_SRC_AUX);
  while ((reg_read(CLK_SYS_SELECTED) & (1u << CLK_SYS_SRC_REF)) == 0) {
  }

  pll_start(PLL_SYS_BASE, RESET_PLL_SYS, PLL_SYS_FBDIV, PLL_SYS_POSTDIV1, PLL_SYS_POSTDIV2);
  pll_start(PLL_USB_BASE, RESET_PLL_USB, PLL_USB_FBDIV, PLL_USB_POSTDIV1, PLL_USB_POSTDIV2);

  /* clk_sys = PLL_SYS, 96 MHz: twice clk_usb because of erratum RP2350-E12 (Appendix E;
   * clock_plan.h). The aux mux is changed while clk_sys runs from clk_ref, then the
   * glitchless mux switches over. Flash keeps working at 96 MHz: the boot ROM leaves the
   * QMI's SCK divisor at 3 or more (5.2.7), so the flash clock stays at 32 MHz or below. */
  reg_write(CLK_SYS_DIV, CLK_DIV_INT1);
  reg_write(CLK_SYS_CTRL, CLK_SYS_AUXSRC_PLL_SYS | CLK_SYS_SRC_REF);
  reg_write(CLK_SYS_CTRL, CLK_SYS_AUXSRC_PLL_SYS | CLK_SYS_SRC_AUX);
  while ((reg_read(CLK_SYS_SELECTED) & (1u << CLK_SYS_SRC_AUX)) == 0) {
  }

  generator_start(CLK_USB_CTRL, CLK_USB_DIV, CLK_USB_AUXSRC_PLL_USB);   /* 48 MHz */
  generator_start(CLK_PERI_CTRL, CLK_PERI_DIV, CLK_PERI_AUXSRC_CLK_SYS); /* = clk_sys */

  /* 8.5: the watchdog counts ticks from clk_ref; the boot ROM's reboot() (used for every
   * restart) waits on the watchdog, so its tick must run: 12 MHz / 12 = 1 us. */
  reg_write(TICKS_WATCHDOG_CTRL, 0);
  reg_write(TICKS_WATCHDOG_CYCLES, CLK_REF_HZ / 1000000u);
  reg_write(TICKS_WATCHDOG_CTRL, TICKS_CTRL_ENABLE);

  /* Armv8-M SysTick on the processor clock: one interrupt per millisecond. */
  reg_write(SYST_RVR, CLK_SYS_HZ / 1000u - 1u);
  reg_write(SYST_CVR, 0);
  reg_write(SYST_CSR, 0x7u); /* ENABLE, TICKINT, CLKSOURCE = processor clock */
}

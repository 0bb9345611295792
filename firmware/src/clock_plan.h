/*
 * The frequencies board_init_clocks() sets up, for the code that depends on them (SysTick,
 * the USB buffer handover). The clock test reads the registers back through the datasheet's
 * frequency formulas and checks them against these.
 *
 *   XOSC 12 MHz (the Pico 2's crystal) -> clk_ref, divider 1
 *   PLL_SYS: 12 MHz / 1 * 120 = 1440 MHz VCO, / 5 / 3 = 96 MHz -> clk_sys, clk_peri
 *   PLL_USB: 12 MHz / 1 * 100 = 1200 MHz VCO, / 5 / 5 = 48 MHz -> clk_usb
 *
 * clk_sys runs at twice clk_usb because of erratum RP2350-E12 (datasheet Appendix E; chips
 * A2, A3, A4): with clk_sys equal to or slower than clk_usb the USB controller can lose SIE
 * status signals, SETUP_REC among them. The workaround is clk_sys at least 10 % faster.
 */
#ifndef QC_FIRMWARE_CLOCK_PLAN_H
#define QC_FIRMWARE_CLOCK_PLAN_H

#define XOSC_HZ 12000000u
#define CLK_REF_HZ XOSC_HZ
#define CLK_SYS_HZ 96000000u
#define CLK_USB_HZ 48000000u

#define PLL_SYS_FBDIV 120u
#define PLL_SYS_POSTDIV1 5u
#define PLL_SYS_POSTDIV2 3u
#define PLL_USB_FBDIV 100u
#define PLL_USB_POSTDIV1 5u
#define PLL_USB_POSTDIV2 5u

#ifndef __cplusplus
_Static_assert(XOSC_HZ / 1000000u * PLL_SYS_FBDIV / (PLL_SYS_POSTDIV1 * PLL_SYS_POSTDIV2) * 1000000u == CLK_SYS_HZ,
               "PLL_SYS settings give clk_sys");
_Static_assert(XOSC_HZ / 1000000u * PLL_USB_FBDIV / (PLL_USB_POSTDIV1 * PLL_USB_POSTDIV2) * 1000000u == CLK_USB_HZ,
               "PLL_USB settings give clk_usb");
_Static_assert(CLK_SYS_HZ * 10u >= CLK_USB_HZ * 11u, "RP2350-E12: clk_sys >= 1.1 x clk_usb");
#endif

#endif

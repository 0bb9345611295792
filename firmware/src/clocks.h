/* The RP2350's clocks as this firmware runs them (clock_plan.h has the figures). */
#ifndef QC_FIRMWARE_CLOCKS_H
#define QC_FIRMWARE_CLOCKS_H

/* Crystal, PLLs, clk_ref, clk_sys, clk_usb, clk_peri, the watchdog tick and SysTick (one
 * interrupt per millisecond; the caller enables interrupts). Plain register writes: the
 * host test runs it against a model of the clock registers. */
void clocks_init(void);

#endif

/* The Pico 2 board: clocks, time, the LED on GPIO 25, the BOOTSEL button, chip facts. */
#ifndef QC_FIRMWARE_BOARD_H
#define QC_FIRMWARE_BOARD_H

#include <stdint.h>

/* Clocks as in clock_plan.h (clk_sys 96 MHz from PLL_SYS, clk_usb 48 MHz from PLL_USB),
 * interrupts on; SysTick counts milliseconds. */
void board_init_clocks(void);
uint32_t board_ms(void);

void board_led_init(void);
void board_led(int on);

/* Nonzero while the BOOTSEL button is held (read from RAM with flash access paused). */
int board_bootsel_down(void);

/* CHIP_ID.REVISION: 2 for A2, 3 for A3, 8 for A4. */
unsigned board_chip_revision(void);
/* The public 64-bit chip id from OTP rows 0-3; 0 when unreadable. */
uint64_t board_chip_id(void);

/* Restarts the chip through the boot ROM's watchdog reboot; never returns. */
void board_restart(void);

#endif

/*
 * Start-up: the vector table at the start of flash, the block the boot ROM looks for, and
 * the reset handler that prepares RAM before main(). Shared by the board image and the
 * QEMU test programs (their linker scripts place the same sections).
 */
#include <stdint.h>

extern uint32_t __stack_top[];
extern uint32_t __data_load[], __data_start[], __data_end[];
extern uint32_t __bss_start[], __bss_end[];
extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);

int main(void);
void Reset_Handler(void);

__attribute__((noreturn)) void Default_Handler(void) {
  for (;;) {
  }
}

/* The board counts milliseconds here (board.c); the test programs need no tick. */
__attribute__((weak)) void SysTick_Handler(void) {}

/* Armv8-M exception numbers 0-15: stack, reset, NMI, HardFault, MemManage, BusFault,
 * UsageFault, SecureFault, 3 reserved, SVCall, DebugMonitor, reserved, PendSV, SysTick.
 * No peripheral interrupt is used. */
__attribute__((section(".vectors"), used)) void (*const vector_table[16])(void) = {
    (void (*)(void))__stack_top, Reset_Handler, Default_Handler, Default_Handler,
    Default_Handler, Default_Handler, Default_Handler, Default_Handler,
    0, 0, 0, Default_Handler, Default_Handler, 0, Default_Handler, SysTick_Handler,
};

/*
 * The RP2350 boot ROM only starts an image that carries an IMAGE_DEF block in its first
 * 4 KiB (datasheet 5.1.4, 5.9.1, 5.9.3.1). A single-block loop: header, the image-type
 * item (0x42, one word: executable, Arm Secure, RP2350), the last item covering one word,
 * a link of 0 back to itself, and the footer. No load map or hash: the image runs in
 * place from flash, and without a vector-table item the ROM uses the table at its start.
 */
__attribute__((section(".image_def"), used)) const uint32_t image_def_block[5] = {
    0xffffded3u, /* PICOBIN_BLOCK_MARKER_START */
    0x10210142u, /* IMAGE_DEF item: EXE | EXE_SECURITY_S | EXE_CPU_ARM | EXE_CHIP_RP2350 */
    0x000001ffu, /* PICOBIN_BLOCK_ITEM_LAST, 1 word of items */
    0x00000000u, /* link: this block is the whole loop */
    0xab123579u, /* PICOBIN_BLOCK_MARKER_END */
};

__attribute__((noreturn)) void Reset_Handler(void) {
  __asm__ volatile("msr msp, %0" ::"r"(__stack_top));
  /* Armv8-M VTOR: point at our table whatever the boot ROM left. */
  *(volatile uint32_t *)0xe000ed08u = (uint32_t)(uintptr_t)vector_table;
  for (uint32_t *src = __data_load, *dst = __data_start; dst < __data_end;) *dst++ = *src++;
  for (uint32_t *dst = __bss_start; dst < __bss_end;) *dst++ = 0;
  /* Static constructors: none in the firmware, the C++ test programs have some. */
  for (void (**init)(void) = __init_array_start; init < __init_array_end; ++init) (*init)();
  main();
  for (;;) {
  }
}

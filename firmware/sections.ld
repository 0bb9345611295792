/* Sections shared by the board image and the QEMU test programs. The memory regions FLASH
 * and RAM come from the including script. */
ENTRY(Reset_Handler)

SECTIONS
{
  .text : {
    KEEP(*(.vectors))
    KEEP(*(.image_def))
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > FLASH

  /* Static constructors (only the C++ test programs have any) and C++ unwind tables. */
  .init_array : {
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  } > FLASH
  .ARM.exidx : {
    __exidx_start = .;
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    __exidx_end = .;
  } > FLASH

  /* Code and data copied to RAM at start-up (.ramfunc: code that runs while flash is
   * unreachable). */
  .data : {
    . = ALIGN(4);
    __data_start = .;
    *(.ramfunc .ramfunc.*)
    *(.data .data.*)
    . = ALIGN(4);
    __data_end = .;
  } > RAM AT > FLASH
  __data_load = LOADADDR(.data);

  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > RAM

  /* Not cleared at start-up: the dry-run image's simulated OTP survives a restart here. */
  .uninit (NOLOAD) : {
    . = ALIGN(4);
    *(.uninit .uninit.*)
  } > RAM

  /* The C library's heap (test programs only) runs from here up towards the stack. */
  PROVIDE(end = .);
  PROVIDE(__end__ = .);
  __stack_top = ORIGIN(RAM) + LENGTH(RAM);

  /DISCARD/ : { *(.ARM.attributes) *(.comment) *(.note*) }
}

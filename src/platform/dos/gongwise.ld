/* GONGWISE.COM: one segment, loaded at offset 100h behind the program
   segment prefix; code, constants and data in the file, the BSS and the
   stack behind it in memory up to the top of the memory block. */
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  .text : { *(.startup) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  /* What the program needs of its memory block, from the start of the
     prefix, in paragraphs: code, data, the BSS (the string space among
     it) and 4 KiB of stack above it. */
  __paragraphs_needed = (__bss_end + 0x1000 + 15) / 16;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.got*) }
}

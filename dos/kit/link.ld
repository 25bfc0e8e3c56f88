/* Links a DOS program built with the kit: one segment, code from offset 0
   (the start-up first), then constant and initialised data, then the
   uninitialised data that the start-up zeroes. The stack takes the rest of
   the segment, down from FFFEh. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)
SECTIONS
{
  . = 0;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*) .init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.* .data.rel.ro .data.rel.ro.*) }
  __bss_start = .;
  .bss : { *(.bss .bss.*) *(COMMON) }
  _end = .;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.llvm_addrsig) *(.fini_array*) *(.dtors) }
}
ASSERT(_end <= 0xE000, "the program and its data must leave 8 KiB of its segment for the stack")

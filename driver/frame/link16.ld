/* Links the 16-bit build's code for the driver's segment: it starts at the
   code offset of the image, with the entry stubs first. Everything the code
   needs lies in one flat block; mutable data lives at fixed offsets of the
   image instead, so .data and .bss must stay empty. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(stub_EntryQuery)
SECTIONS
{
  . = 3072;
  .text : { KEEP(*(.text.0stubs)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) *(.bss .bss.*) *(COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.llvm_addrsig) }
}
ASSERT(SIZEOF(.data) == 0, "the driver must keep no mutable data outside its fixed state")
ASSERT(. <= 65536 - 528, "the driver and its working space must fit one segment")

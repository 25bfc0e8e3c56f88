/* Links the 16-bit build's code for the driver's segment: it starts at the
   code offset of the image, with the entry stubs first. Everything the code
   needs lies in one flat block; mutable data lives at fixed offsets of the
   image instead, so .data and .bss must stay empty. The build runs this
   file through the C preprocessor, so the numbers come from the layout. */
#include "driver/frame/glue_layout.h"
OUTPUT_FORMAT("elf32-i386")
ENTRY(stub_EntryQuery)
SECTIONS
{
  . = VGA13_CODE_START;
  .text : { KEEP(*(.text.0stubs)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) *(.bss .bss.*) *(COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.llvm_addrsig) }
}
ASSERT(SIZEOF(.data) == 0, "the driver must keep no mutable data outside its fixed state")
ASSERT(. <= 65536 - VGA13_WORK_SIZE, "the driver and its working space must fit one segment")

// Where the entry glue keeps the caller's registers and the argument words,
// where the driver's own stack and code lie, and the size of the working
// space behind the image: plain macros, for C++, assembly and the 16-bit
// link script.
#pragma once

#define VGA13_GLUE_EAX   448 /* dword each: eax ebx ecx edx esi edi ebp esp */
#define VGA13_GLUE_EBX   452
#define VGA13_GLUE_ECX   456
#define VGA13_GLUE_EDX   460
#define VGA13_GLUE_ESI   464
#define VGA13_GLUE_EDI   468
#define VGA13_GLUE_EBP   472
#define VGA13_GLUE_ESP   476
#define VGA13_GLUE_SS    480 /* word each: ss ds es fs gs */
#define VGA13_GLUE_DS    482
#define VGA13_GLUE_ES    484
#define VGA13_GLUE_FS    486
#define VGA13_GLUE_GS    488
#define VGA13_GLUE_INDEX 490 /* word: which entry was called */
#define VGA13_GLUE_CARRY 492 /* byte: the carry flag to return with */
#define VGA13_GLUE_ARGS  494 /* 8 words: the caller's argument words */
#define VGA13_GLUE_END   510

#define VGA13_STACK_BOTTOM 2048
#define VGA13_STACK_TOP    3072
#define VGA13_CODE_START   3072
#define VGA13_STUB_SIZE    8   /* entry i's address is CODE_START + STUB_SIZE * i */
#define VGA13_WORK_SIZE    528 /* bytes behind the image: layout.h */

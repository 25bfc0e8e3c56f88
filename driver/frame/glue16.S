// Entry glue of the 16-bit build.
//
// Each entry has a stub of VGA13_STUB_SIZE bytes at the start of the code,
// in entry order (EntryQuery, Bind, then the slot entries in slot order); the
// stub pushes its index and jumps to the common glue, which saves every
// register of the caller in the driver's memory, copies the argument words,
// switches DS, ES and SS to the driver's segment and its own stack, calls the
// C++ dispatcher, restores everything (the dispatcher has put any result into
// the saved registers), sets the carry flag as the dispatcher left it, clears
// the direction flag and returns far.
#include "driver/frame/entry_list.h"
#include "driver/frame/glue_layout.h"

        .code16
        .section .text.0stubs, "ax", @progbits
        .set vidx, 0
#define STUB(name) .balign VGA13_STUB_SIZE, 0x90; .globl stub_##name; stub_##name: pushw $vidx; jmp glue_common; .set vidx, vidx + 1;
#define SLOT_STUB(slot, name, words, kind) STUB(name)
        STUB(EntryQuery)
        STUB(Bind)
        VGA13_SLOT_ENTRIES(SLOT_STUB)
        .balign VGA13_STUB_SIZE, 0x90

        .text
glue_common:
        pushw   %ds
        pushw   %cs
        popw    %ds
        popw    VGA13_GLUE_DS
        popw    VGA13_GLUE_INDEX
        movl    %eax, VGA13_GLUE_EAX
        movl    %ebx, VGA13_GLUE_EBX
        movl    %ecx, VGA13_GLUE_ECX
        movl    %edx, VGA13_GLUE_EDX
        movl    %esi, VGA13_GLUE_ESI
        movl    %edi, VGA13_GLUE_EDI
        movl    %ebp, VGA13_GLUE_EBP
        movl    %esp, VGA13_GLUE_ESP
        movw    %ss, VGA13_GLUE_SS
        movw    %es, VGA13_GLUE_ES
        movw    %fs, VGA13_GLUE_FS
        movw    %gs, VGA13_GLUE_GS
        // The argument words lie above the far return address; eight are
        // copied whatever the entry takes, byte by byte: SI wraps within SS
        // (16-bit addressing), and no word is read at offset FFFFh, where a
        // 386 faults, whatever the caller's SP.
        movw    %cs, %ax
        movw    %ax, %es
        movw    %sp, %si
        addw    $4, %si
        movw    $VGA13_GLUE_ARGS, %di
        movw    $16, %cx
        cld
        rep movsb %ss:(%si), %es:(%di)
        movw    %ax, %ss
        movl    $VGA13_STACK_TOP, %esp
        xorl    %ebp, %ebp
        calll   vga13_dispatch
        movw    VGA13_GLUE_SS, %ss
        movl    VGA13_GLUE_ESP, %esp
        movw    VGA13_GLUE_ES, %es
        movw    VGA13_GLUE_FS, %fs
        movw    VGA13_GLUE_GS, %gs
        movl    VGA13_GLUE_EAX, %eax
        movl    VGA13_GLUE_EBX, %ebx
        movl    VGA13_GLUE_ECX, %ecx
        movl    VGA13_GLUE_EDX, %edx
        movl    VGA13_GLUE_ESI, %esi
        movl    VGA13_GLUE_EDI, %edi
        movl    VGA13_GLUE_EBP, %ebp
        btw     $0, VGA13_GLUE_CARRY
        cld
        pushw   VGA13_GLUE_DS
        popw    %ds
        lret

// Far-calls seg:off for the driver (the host's AllocBlock), on the driver's
// stack, with the host's DS: uint32_t vga13_far_call(uint16_t seg,
// uint16_t off, uint16_t a0, uint16_t a1, uint16_t a2, uint16_t ds) pushes
// a2, a1, a0, calls, removes them, and returns DX:AX in EAX.
        .globl  vga13_far_call
vga13_far_call:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    28(%bp), %ax    // the DS the callee sees
        pushw   24(%bp)         // a2
        pushw   20(%bp)         // a1
        pushw   16(%bp)         // a0
        pushw   %cs             // the far return address
        pushw   $2f
        pushw   8(%bp)          // seg
        pushw   12(%bp)         // off
        movw    %ax, %ds
        lret                    // to seg:off
2:      addw    $6, %sp
        popw    %es
        popw    %ds
        shll    $16, %edx
        movzwl  %ax, %eax
        orl     %edx, %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

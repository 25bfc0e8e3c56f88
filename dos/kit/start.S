// The DOS kit's machine-level pieces: the program's start, software
// interrupts with every register given, the far call of a driver entry, the
// driver's AllocBlock, and the timer handler.
//
// The program is one segment: CS = DS = ES = SS, code from offset 0. The C++
// code follows the i386 calling convention (calll/retl, arguments on the
// stack, EBX, ESI, EDI, EBP kept).

        .code16

        .section .text.start, "ax", @progbits
        .globl  _start
_start:
        movw    %ds, %dx                // DOS starts a program with DS = ES = PSP
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %sp, %esp
        cld
        movw    $__bss_start, %di       // zero the uninitialised data
        movw    $_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %dx, vga13_psp
        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        calll   *(%si)
        addw    $4, %si
        jmp     1b
2:      calll   main
        movb    $0x4C, %ah              // errorlevel: main's result
        int     $0x21

        .text

// Software interrupts: vga13_int21/int10/int16(Regs16* r) load AX, BX, CX,
// DX, SI, DI, DS and ES from r, raise the interrupt, and store the registers
// and the flags back into r.
//   struct Regs16 { uint16_t ax, bx, cx, dx, si, di, ds, es, flags; };
.macro  INTCALL name, vector
        .globl  \name
\name:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movl    8(%ebp), %ebx
        movl    %ebx, int_regs
        movw    14(%ebx), %es
        movw    0(%ebx), %ax
        movw    4(%ebx), %cx
        movw    6(%ebx), %dx
        movw    8(%ebx), %si
        movw    10(%ebx), %di
        pushw   12(%ebx)
        movw    2(%ebx), %bx
        popw    %ds
        int     $\vector
        pushfw
        pushw   %ds
        pushw   %bx
        movw    %cs, %bx
        movw    %bx, %ds
        movl    int_regs, %ebx
        movw    %ax, 0(%ebx)
        movw    %cx, 4(%ebx)
        movw    %dx, 6(%ebx)
        movw    %si, 8(%ebx)
        movw    %di, 10(%ebx)
        movw    %es, 14(%ebx)
        popw    2(%ebx)
        popw    12(%ebx)
        popw    16(%ebx)
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        cld
        retl
.endm
        INTCALL vga13_int21, 0x21
        INTCALL vga13_int10, 0x10
        INTCALL vga13_int16, 0x16

// uint32_t vga13_dos_call(CallFrame* f): far-calls f->seg:f->off with the
// argument words pushed last to first, on f->ss:f->sp (or this stack when
// f->ss is 0), with f's DS, ES and 32-bit registers, and the direction flag
// clear. Stores what comes back (registers, DS, ES, SS, SP with the
// arguments still on the stack, flags) into f and returns DX:AX.
//   offsets: off 0, seg 2, ds 4, es 6, ss 8, sp 10, eax 12, ebx 16, ecx 20,
//   edx 24, esi 28, edi 32, ebp 36, flags 40, count 42, words 44
        .globl  vga13_dos_call
vga13_dos_call:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    8(%ebp), %ebx
        movl    %ebx, call_frame
        movw    %ss, call_ss
        movl    %esp, call_esp
        movw    8(%ebx), %ax
        testw   %ax, %ax
        jz      1f
        movzwl  10(%ebx), %edx
        movw    %ax, %ss                // the next instruction runs before any interrupt
        movl    %edx, %esp
1:      movw    42(%ebx), %cx
        jcxz    3f
2:      movzwl  %cx, %esi
        pushw   42(%ebx,%esi,2)         // word k - 1 of the frame's words
        loop    2b
3:      pushw   %cs                     // the far return address
        pushw   $4f
        pushw   2(%ebx)                 // the routine
        pushw   0(%ebx)
        pushw   4(%ebx)                 // the call's DS
        movw    6(%ebx), %es
        movl    12(%ebx), %eax
        movl    20(%ebx), %ecx
        movl    24(%ebx), %edx
        movl    28(%ebx), %esi
        movl    32(%ebx), %edi
        movl    36(%ebx), %ebp
        movl    16(%ebx), %ebx
        popw    %ds
        cld
        lret
4:      pushfw
        pushw   %ds
        pushl   %ebx
        movw    %cs, %bx
        movw    %bx, %ds
        movl    call_frame, %ebx
        movl    %eax, 12(%ebx)
        movl    %ecx, 20(%ebx)
        movl    %edx, 24(%ebx)
        movl    %esi, 28(%ebx)
        movl    %edi, 32(%ebx)
        movl    %ebp, 36(%ebx)
        popl    16(%ebx)
        popw    4(%ebx)
        popw    40(%ebx)
        movw    %es, 6(%ebx)
        movw    %ss, 8(%ebx)
        movw    %sp, 10(%ebx)
        movw    %cs, %ax
        movw    %ax, %es
        movw    call_ss, %ss
        movl    call_esp, %esp
        movzwl  24(%ebx), %eax
        shll    $16, %eax
        movw    12(%ebx), %ax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        cld
        retl

// The driver's AllocBlock(size, 0, 0): a block of DOS memory at offset 0 of
// its own segment in DX:AX, or a null pointer when DOS has too little. It
// touches no data of the program, so any DS will do.
        .globl  vga13_alloc_block
vga13_alloc_block:
        pushw   %bp
        movw    %sp, %bp
        pushl   %ebx
        movzwl  6(%bp), %ebx            // size in bytes
        addl    $15, %ebx
        shrl    $4, %ebx
        jnz     1f
        incw    %bx                     // a 0-byte block still gets a paragraph
1:      movb    $0x48, %ah
        int     $0x21
        jc      2f
        movw    %ax, %dx
        xorw    %ax, %ax
        jmp     3f
2:      xorw    %ax, %ax
        xorw    %dx, %dx
3:      popl    %ebx
        popw    %bp
        lret

        .globl  vga13_host_noop
vga13_host_noop:
        lret

// The timer handler: counts interrupts, notes those that arrive while SS is
// the watched segment and the lowest SP seen then, and passes every
// timer_every-th interrupt on to the old handler (the others it acknowledges
// itself).
        .globl  vga13_timer_isr
vga13_timer_isr:
        pushw   %ax
        incl    %cs:vga13_timer_ticks
        movw    %ss, %ax
        cmpw    %cs:vga13_timer_watched, %ax
        jne     1f
        incl    %cs:vga13_timer_watched_ticks
        cmpw    %cs:vga13_timer_lowest_sp, %sp
        jae     1f
        movw    %sp, %cs:vga13_timer_lowest_sp
1:      decw    %cs:vga13_timer_countdown
        jz      2f
        movb    $0x20, %al              // end of interrupt
        outb    %al, $0x20
        popw    %ax
        iret
2:      movw    %cs:vga13_timer_every, %ax
        movw    %ax, %cs:vga13_timer_countdown
        popw    %ax
        ljmpw   *%cs:vga13_timer_old

        .data
        .globl  vga13_psp, vga13_timer_ticks, vga13_timer_watched_ticks, vga13_timer_lowest_sp
        .globl  vga13_timer_watched, vga13_timer_every, vga13_timer_countdown, vga13_timer_old
        .balign 4
vga13_timer_ticks:          .long 0
vga13_timer_watched_ticks:  .long 0
vga13_timer_old:            .long 0
call_frame:                 .long 0
call_esp:                   .long 0
int_regs:                   .long 0
vga13_psp:                  .word 0
vga13_timer_lowest_sp:      .word 0xFFFF
vga13_timer_watched:        .word 0
vga13_timer_every:          .word 1
vga13_timer_countdown:      .word 1
call_ss:                    .word 0

; EXAMPLE.COM: vga13.drv from assembly, in one small .COM program.
;
;   EXAMPLE [/B]
;
; Loads VGA13.DRV from the current folder (reads the MZ header, gets memory
; from DOS, reads the load module, zeroes the working space, applies the
; relocations), calls EntryQuery and Bind, switches to mode 13h, fills a
; rectangle and draws a line on the screen, and waits for a key. With /B it
; writes the screen's 64,000 bytes to EXAMPLE.BIN instead of waiting.
; Errorlevel 0 on success, 2 when the driver cannot be loaded or bound.
;
; It is 8086 code throughout, so it runs on any CPU of the family.
;
; Build: nasm -f bin -I BUILD/ -o EXAMPLE.COM dos/example.asm (BUILD holds
; vga13.inc, which the build writes from the driver's entry list).

        cpu     8086
        org     100h
%include "vga13.inc"

start:
        mov     sp, stack_top           ; a .COM owns all free memory: keep
        mov     bx, (stack_top - $$ + 100h + 15) / 16 ; what it uses, give back the rest
        mov     ah, 4Ah
        int     21h

        mov     dx, driver_name         ; open and read the MZ header
        mov     ax, 3D00h
        int     21h
        jc      fail_open
        mov     [handle], ax
        mov     bx, ax
        mov     dx, header
        mov     cx, 28
        mov     ah, 3Fh
        int     21h
        jc      fail_file
        cmp     ax, 28
        jne     fail_file
        cmp     word [header], 'MZ'
        jne     fail_file

        ; load module = pages * 512 - (512 - last page bytes) - header
        ; bytes, in DX:AX
        mov     ax, [header + 4]
        mov     dx, ax
        mov     cl, 7
        shr     dx, cl
        mov     cl, 9
        shl     ax, cl
        mov     cx, [header + 2]
        jcxz    .whole
        sub     ax, 512
        sbb     dx, 0
        add     ax, cx
        adc     dx, 0
.whole: mov     bx, [header + 8]
        call    paragraph_bytes
        sub     ax, bx
        sbb     dx, di
        jb      fail_file
        mov     cx, ax
        or      cx, dx
        jz      fail_file
        mov     [module], ax
        ; paragraphs: (module + minimum extra memory) / 16 + 1
        mov     bx, [header + 10]
        call    paragraph_bytes
        add     ax, bx
        adc     dx, di
        cmp     dx, 1                   ; at most 10000h bytes
        ja      fail_file
        jb      .fits
        test    ax, ax
        jnz     fail_file
.fits:  mov     cl, 4
        shr     ax, cl
        mov     cl, 12
        shl     dx, cl
        or      ax, dx
        inc     ax
        mov     bx, ax
        mov     [paragraphs], ax
        mov     ah, 48h
        int     21h
        jc      fail_memory
        mov     [driver_seg], ax

        mov     bx, [handle]            ; the load module to driver_seg:0
        mov     dx, [header + 8]
        mov     cl, 4
        shl     dx, cl
        xor     cx, cx
        mov     ax, 4200h
        int     21h
        jc      fail_file
        mov     cx, [module]
        push    ds
        mov     ds, [driver_seg]
        xor     dx, dx
        mov     ah, 3Fh
        int     21h
        pop     ds
        jc      fail_file
        cmp     ax, [module]
        jne     fail_file

        mov     es, [driver_seg]        ; zero the working space behind it
        mov     di, [module]
        mov     cx, [paragraphs]
        mov     ax, cx
        mov     cl, 4
        shl     ax, cl
        sub     ax, di
        mov     cx, ax
        xor     al, al
        cld
        rep     stosb
        push    ds
        pop     es

        mov     dx, [header + 24]       ; the relocations, one at a time
        xor     cx, cx
        mov     ax, 4200h
        int     21h
        jc      fail_file
        mov     si, [header + 6]
.reloc: test    si, si
        jz      .relocated
        mov     dx, reloc
        mov     cx, 4
        mov     ah, 3Fh
        int     21h
        jc      fail_file
        cmp     ax, 4
        jne     fail_file
        mov     ax, [driver_seg]
        mov     di, [reloc]
        mov     dx, [reloc + 2]
        add     dx, ax
        push    es
        mov     es, dx
        add     [es:di], ax
        pop     es
        dec     si
        jmp     .reloc
.relocated:
        mov     ah, 3Eh
        int     21h

        mov     ax, [driver_seg]        ; EntryQuery at offset 0: AX = Bind
        mov     [entry + 2], ax
        mov     word [entry], 0
        call    far [entry]
        mov     [entry], ax

        mov     [slots + 4 * VGA13_SLOT_FontRef], word font ; the host's slots
        mov     [slots + 4 * VGA13_SLOT_PageTable], word page_table
        mov     [slots + 4 * VGA13_SLOT_CurrentPageRef], word current_page
        mov     [slots + 4 * VGA13_SLOT_AllocBlock], word alloc_block
        mov     [slots + 4 * VGA13_SLOT_HostSlot4], word host_noop
        mov     [slots + 4 * VGA13_SLOT_HostSlot5], word host_noop
        mov     [slots + 4 * VGA13_SLOT_HostSlot6], word host_noop
        mov     bx, slots
        mov     cx, 7
.fill:  mov     [bx + 2], cs
        add     bx, 4
        loop    .fill
        push    ds
        mov     ax, slots
        push    ax
        call    far [entry]             ; Bind(slots)
        pop     bx                      ; keeps the carry flag
        pop     bx
        jc      fail_bind

        mov     word [page_table], 0A000h ; pair 0 is the screen
        mov     word [page_table + 2], 0A000h
        mov     ax, 13h
        int     10h

        VGA13_CALL slots, FillRect, 40, 30, 279, 169, 4
        VGA13_CALL slots, DrawLine, 0, 0, 319, 199, 15
        VGA13_CALL slots, DrawLine, 319, 0, 0, 199, 14

        mov     si, 81h                 ; /B on the command line?
.arg:   lodsb
        cmp     al, 13
        je      .interactive
        cmp     al, '/'
        jne     .arg
        lodsb
        or      al, 20h
        cmp     al, 'b'
        jne     .arg

        mov     dx, screen_name         ; batch: the screen to EXAMPLE.BIN
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      .done
        mov     bx, ax
        push    ds
        mov     ax, 0A000h
        mov     ds, ax
        xor     dx, dx
        mov     cx, 64000
        mov     ah, 40h
        int     21h
        pop     ds
        mov     ah, 3Eh
        int     21h
        jmp     .done
.interactive:
        xor     ah, ah
        int     16h
.done:  mov     ax, 3
        int     10h
        mov     es, [driver_seg]
        mov     ah, 49h
        int     21h
        mov     ax, 4C00h
        int     21h

; The driver's AllocBlock(size, 0, 0): a DOS block in DX:AX, or null.
alloc_block:
        push    bp
        mov     bp, sp
        push    bx
        mov     bx, [bp + 6]
        add     bx, 15
        rcr     bx, 1
        shr     bx, 1
        shr     bx, 1
        shr     bx, 1
        mov     ah, 48h
        int     21h
        mov     dx, ax
        mov     ax, 0
        jnc     .ok
        xor     dx, dx
.ok:    pop     bx
        pop     bp
        retf

host_noop:
        retf

; DI:BX = BX paragraphs in bytes (CL changed).
paragraph_bytes:
        mov     di, bx
        mov     cl, 12
        shr     di, cl
        mov     cl, 4
        shl     bx, cl
        ret

fail_open:
        mov     dx, msg_open
        jmp     fail
fail_file:
        mov     dx, msg_file
        jmp     fail
fail_memory:
        mov     dx, msg_memory
        jmp     fail
fail_bind:
        mov     dx, msg_bind
fail:   mov     ah, 9
        int     21h
        mov     es, [driver_seg]        ; give back what was taken
        mov     ax, es
        test    ax, ax
        jz      .exit
        mov     ah, 49h
        int     21h
.exit:  mov     ax, 4C02h
        int     21h

driver_name     db "VGA13.DRV", 0
screen_name     db "EXAMPLE.BIN", 0
msg_open        db "example: VGA13.DRV cannot be opened", 13, 10, "$"
msg_file        db "example: VGA13.DRV is not a driver file (not MZ, truncated or too large)", 13, 10, "$"
msg_memory      db "example: not enough memory for the driver", 13, 10, "$"
msg_bind        db "example: the driver refused to bind", 13, 10, "$"

        align   2
handle          dw 0
module          dw 0
paragraphs      dw 0
driver_seg      dw 0
entry           dd 0
font            dd 0
current_page    dw 0
page_table      times 32 dw 0
slots           times VGA13_SLOTS dd 0
header          times 28 db 0
reloc           dd 0
                times 512 db 0
stack_top:

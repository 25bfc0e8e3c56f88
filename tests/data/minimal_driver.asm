; A driver file laid out exactly as documented, whose entries do next to
; nothing: what any loader of driver files must take.
;
; 9,994 bytes: a 32-paragraph header with 48 relocations from byte 62 (47 on
; the segment words of slots 7..53, one on a word of BuildShadeTable's code)
; and a 9,482-byte load module; 33 paragraphs of extra memory at least (the
; 528-byte working space), FFFFh at most; CS:IP and SS:SP 0000:0000.
; EntryQuery answers BX = 626 paragraphs and AX = Bind's offset; Bind
; exchanges the slots by the binding rule; BuildShadeTable answers a far
; pointer to the RemapTable, its segment loaded from the code word that the
; 48th relocation fixes up; every other entry returns at once. 8086 code.
;
; Build: nasm -f bin -o minimal.drv tests/data/minimal_driver.asm

        cpu     8086

IMAGE_SIZE      equ 9482
WORK_SIZE       equ 528
FILE_SIZE       equ 512 + IMAGE_SIZE
SLOTS           equ 54
FIRST_EXPORT    equ 7

; --- The MZ header -----------------------------------------------------------

        section header start=0
        db      'MZ'
        dw      FILE_SIZE % 512         ; bytes in the last page
        dw      (FILE_SIZE + 511) / 512 ; pages
        dw      48                      ; relocations
        dw      32                      ; header paragraphs
        dw      WORK_SIZE / 16          ; minimum extra paragraphs
        dw      0FFFFh                  ; maximum extra paragraphs
        dw      0, 0                    ; SS, SP
        dw      0                       ; checksum
        dw      0, 0                    ; IP, CS
        dw      62                      ; the relocation table
        dw      0                       ; overlay
        times 62 - ($ - $$) db 0
%assign i FIRST_EXPORT
%rep SLOTS - FIRST_EXPORT
        dw      3 + 4 * i + 2, 0        ; slot i's segment word
%assign i i + 1
%endrep
        dw      own_segment, 0
        times 512 - ($ - $$) db 0

; --- The image ------------------------------------------------------------------

        section image start=512 vstart=0
        jmp     near entry_query
slot_table:
        times 4 * FIRST_EXPORT db 0     ; the imports, filled by Bind
%assign i FIRST_EXPORT
%rep SLOTS - FIRST_EXPORT
  %if i == 12
        dw      build_shade_table, 0
  %elif i == 16
        dw      IMAGE_SIZE + 512, 0     ; SpriteColorTable, in the working space
  %elif i == 40 || i == 53
        dw      tables, 0               ; NibbleSwapTable, RowOffsetTable
  %else
        dw      return, 0
  %endif
%assign i i + 1
%endrep
slot_count:
        dw      SLOTS

entry_query:
        mov     bx, (IMAGE_SIZE + WORK_SIZE) / 16 + 1
        mov     ax, bind
return:
        retf

; Bind(FarPointer hostSlots): slot by slot, a slot the host supplies is
; copied in, a null one gets the driver's pointer, and a null one the
; driver has nothing for fails with the carry flag set.
bind:
        push    bp
        mov     bp, sp
        push    ax
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        cld
        lds     si, [bp + 6]
        mov     di, slot_table
        mov     cx, [cs:slot_count]
.slot:  mov     ax, [si]
        mov     dx, [si + 2]
        mov     bx, ax
        or      bx, dx
        jz      .ours
        mov     [cs:di], ax
        mov     [cs:di + 2], dx
        jmp     .next
.ours:  mov     ax, [cs:di]
        test    ax, ax
        jz      .fail
        mov     [si], ax
        mov     [si + 2], cs
.next:  add     si, 4
        add     di, 4
        loop    .slot
        clc
        jmp     .done
.fail:  stc
.done:  pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        pop     bp
        retf

build_shade_table:
        mov     ax, IMAGE_SIZE          ; the RemapTable
        db      0BAh                    ; mov dx, the driver's own segment
own_segment:
        dw      0
        retf

tables:
        times IMAGE_SIZE - ($ - $$) db 0

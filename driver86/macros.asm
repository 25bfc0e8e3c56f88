; Assembly-time helpers and the page lookups every subsystem uses.
cpu 8086

; Pads the image with zeros up to image offset %1; an error if it has passed it.
%macro at_offset 1
%if ($ - image) > (%1)
%error image offset %1 passed
%endif
        times (%1) - ($ - image) db 0
%endmacro

; An entry that keeps every register: BP framing the arguments (arg(n)),
; then AX, BX, CX, DX, SI, DI, DS and ES saved; restore_all_retf undoes it
; and returns.
%macro save_all 0
        push bp
        mov bp, sp
        push ax
        push bx
        push cx
        push dx
        push si
        push di
        push ds
        push es
%endmacro

%macro restore_all_retf 0
        pop es
        pop ds
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        pop bp
        retf
%endmacro

; The host's import slots, read through CS.
%define PageTableRef      word [cs:SLOT_TABLE + 4 * SLOT_PageTable]
%define PageTableSeg      word [cs:SLOT_TABLE + 4 * SLOT_PageTable + 2]
%define CurrentPageFar    [cs:SLOT_TABLE + 4 * SLOT_CurrentPageRef]

; %1 (BX, SI or DI) = PageTable word (%1 AND 1Eh), the even page of the pair
; of the page number in %1. Changes ES.
%macro even_page 1
        and %1, 1Eh
        add %1, %1
        add %1, PageTableRef
        mov es, PageTableSeg
        mov %1, [es:%1]
%endmacro

; %1 = the odd page of the pair of the page number in %1. Changes ES.
%macro odd_page 1
        and %1, 1Eh
        add %1, %1
        add %1, PageTableRef
        mov es, PageTableSeg
        mov %1, [es:%1 + 2]
%endmacro

; %1 (BX, SI or DI) = the drawing page: the even page of the host's current
; page number, read as a word. Changes ES.
%macro current_even_page 1
        les %1, CurrentPageFar
        mov %1, [es:%1]
        even_page %1
%endmacro

; Arguments: word %1 (0 the first) above BP after push bp / mov bp, sp.
%define arg(n) [bp + 6 + 2 * (n)]

; Column blocks: headerless rectangles of page pixels in host memory, their
; widths counted in units of eight pixels. Every transfer runs row by row
; from the top, each row as words in ascending order. A block that would run
; past the page's last byte, or past the end of the segment that holds it,
; stops at the first byte outside, after moving the bytes before it (a last
; odd byte alone); so nothing outside the pages or the block is touched and
; no word straddles offset FFFFh.
cpu 8086

; SI = the page offset of a block at column arg(0), row arg(1), both moved
; into the page (column 0..39, row 0..199).
%macro block_start 0
        mov si, arg(1)
        test si, si
        jns %%row_low
        xor si, si
%%row_low:
        cmp si, 200
        jl %%row
        mov si, 199
%%row:
        add si, si
        mov si, [cs:RowOffsetTable + si]
        mov ax, arg(0)
        test ax, ax
        jns %%col_low
        xor ax, ax
%%col_low:
        cmp ax, 40
        jl %%col
        mov ax, 39
%%col:
        mov cl, 3
        shl ax, cl
        add si, ax
%endmacro

; Moves the rows of a transfer, DS:SI to ES:DI, the page's pointer
; stepping bk_step further than the block's after every row (SI from the
; page to a block, DI from a block to the page). BX = bytes a row (8..320,
; even), DX = rows (1..200), BP = bytes from the page position to the
; page's end, AX = bytes from the block to its segment's end (FFFFh for a
; whole segment). Changes AX, CX, DX, BP.
bk_step         equ WORK86                  ; 2 words: what SI and DI step after a row
bk_page0        equ WORK86 + 4              ; byte: 1 for the entries on PageTable word 0
transfer_rows:
        cmp bx, 320
        jne .row
        ; Whole page rows lie back to back, as the block's rows do: one run.
        push ax
        mov ax, 320
        mul dx
        mov cx, ax
        pop ax
        jmp short .cut
.row:
        mov cx, bx
        cmp bp, cx
        jb .cut
        cmp ax, cx
        jb .cut
        shr cx, 1                           ; a whole row
        rep movsw
        cmp bp, 320
        jbe .done                           ; the next row would start past the page
        sub bp, 320
        sub ax, bx
        jz .done                            ; the block's segment ends here
        add si, [cs:bk_step]
        add di, [cs:bk_step + 2]
        dec dx
        jnz .row
        ret
.cut:                                       ; the last row, cut at the page's or the block's end
        cmp bp, cx
        jae .page_ok
        mov cx, bp
.page_ok:
        cmp ax, cx
        jae .block_ok
        mov cx, ax
.block_ok:
        shr cx, 1
        rep movsw
        adc cx, cx
        rep movsb
.done:
        ret

; BX = the page of a block entry: PageTable word 0, or the drawing page.
; Changes ES.
%macro block_page 0
        xor bx, bx
        cmp [cs:bk_page0], bl
        jne %%page0
        les bx, CurrentPageFar
        mov bx, [es:bx]
%%page0:
        even_page bx
%endmacro

; PutBlock(column, row, width, height, block far), PutBlockPage0 the same on
; PageTable word 0: the block moved (not cut) into the page; width and
; height read unsigned, 0 moves nothing, more than 40 columns or 200 rows
; are cut to them.
PutBlock:
        mov byte [cs:bk_page0], 0
        jmp short put_block
PutBlockPage0:
        mov byte [cs:bk_page0], 1
put_block:
        save_all
        block_page
        mov cx, arg(2)                      ; width
        test cx, cx
        jz .done
        mov dx, arg(3)                      ; height
        test dx, dx
        jz .done
        test bx, bx
        jz .done
        mov es, bx
        cmp cx, 40
        jbe .width
        mov cx, 40
.width:
        cmp dx, 200
        jbe .height
        mov dx, 200
.height:
        mov bx, cx
        mov cl, 3
        shl bx, cl                          ; bytes a row
        block_start
        mov di, si                          ; the page position
        mov si, arg(4)
        mov ds, arg(5)
        mov ax, si
        neg ax
        jnz .left
        dec ax
.left:
        mov word [cs:bk_step], 0
        mov [cs:bk_step + 2], bx
        neg word [cs:bk_step + 2]
        add word [cs:bk_step + 2], 320
        mov bp, 64000
        sub bp, di
        call transfer_rows
.done:
        restore_all_retf

; GetBlock(column, row, width, height, block far), GetBlockPage0 on
; PageTable word 0: AX = the bytes written into the block; a width or height
; of 0 or less writes nothing.
GetBlock:
        mov byte [cs:bk_page0], 0
        jmp short get_block
GetBlockPage0:
        mov byte [cs:bk_page0], 1
get_block:
        push bp
        mov bp, sp
        push bx
        push cx
        push dx
        push si
        push di
        push ds
        push es
        block_page
        xor ax, ax
        mov cx, arg(2)                      ; width
        test cx, cx
        jle .done
        mov dx, arg(3)                      ; height
        test dx, dx
        jle .done
        test bx, bx
        jz .done
        mov ds, bx
        cmp cx, 40
        jbe .width
        mov cx, 40
.width:
        cmp dx, 200
        jbe .height
        mov dx, 200
.height:
        mov bx, cx
        mov cl, 3
        shl bx, cl                          ; bytes a row
        block_start                         ; SI: the page position
        mov di, arg(4)
        mov es, arg(5)
        push di
        mov ax, di
        neg ax
        jnz .left
        dec ax
.left:
        mov [cs:bk_step], bx
        neg word [cs:bk_step]
        add word [cs:bk_step], 320
        mov word [cs:bk_step + 2], 0
        mov bp, 64000
        sub bp, si
        call transfer_rows
        pop ax
        neg ax
        add ax, di                          ; the bytes written
.done:
        pop es
        pop ds
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        pop bp
        retf

; CopyBlock(source column, source row, destination column, destination row,
; width, height, source page, destination page): positions moved up to 0,
; those past the page copy nothing; width 1..40 only; the block ends on the
; page's last row at the latest, counted from the destination row as
; passed; neither side runs past its page's end.
CopyBlock:
        save_all
        mov ax, arg(0)                      ; source column
        cmp ax, 40
        jge .done
        test ax, ax
        jns .sc
        xor ax, ax
.sc:
        mov bx, arg(1)                      ; source row
        cmp bx, 200
        jge .done
        test bx, bx
        jns .sr
        xor bx, bx
.sr:
        mov cx, arg(2)                      ; destination column
        cmp cx, 40
        jge .done
        test cx, cx
        jns .dc
        xor cx, cx
.dc:
        mov si, arg(3)                      ; destination row
        cmp si, 200
        jge .done
        mov di, arg(4)                      ; width 1..40
        dec di
        cmp di, 40
        jae .done
        mov dx, arg(5)                      ; height
        mov di, si
        add di, dx
        jo .overflow
        cmp di, 200
        jg .cut
        jmp short .uncut
.overflow:
        test dx, dx
        jns .cut                            ; far past the last row
.uncut:
        test dx, dx
        jle .done
        jmp short .height
.cut:
        mov dx, 200
        sub dx, si                          ; 1.. rows, read unsigned
.height:
        test si, si
        jns .dr
        xor si, si
.dr:
        ; Offsets: source AX + 320 BX, destination CX + 320 SI, columns x 8.
        add bx, bx
        mov bx, [cs:RowOffsetTable + bx]
        add si, si
        mov di, [cs:RowOffsetTable + si]
        add cx, cx
        add cx, cx
        add cx, cx
        add di, cx
        mov cl, 3
        shl ax, cl
        add bx, ax
        push bx                             ; source offset
        push di                             ; destination offset
        mov si, arg(6)
        even_page si
        mov di, arg(7)
        even_page di
        test si, si
        jz .drop
        test di, di
        jz .drop
        mov ds, si
        mov es, di
        pop di
        pop si
        mov bx, arg(4)
        mov cl, 3
        shl bx, cl                          ; bytes a row
        mov bp, si                          ; the later position decides the page's end
        cmp bp, di
        jae .later
        mov bp, di
.later:
        neg bp
        sub bp, 1536                        ; 64000 - position
        cmp bx, 320
        jne .rows
        ; Whole rows on both pages: one run, cut at the page's end.
        mov cx, bp
        cmp dx, 200
        jae .run
        mov ax, 320
        mul dx
        cmp ax, cx
        jae .run
        mov cx, ax
.run:
        shr cx, 1
        rep movsw
        jmp short .done
.rows:
        mov ax, 320
        sub ax, bx                          ; from a row's end to the next row's start
.row:
        mov cx, bx
        cmp bp, cx
        jae .whole
        mov cx, bp                          ; cut at the page's end: the last row
        shr cx, 1
        rep movsw
        jmp short .done
.whole:
        shr cx, 1
        rep movsw
        cmp bp, 320
        jbe .done
        sub bp, 320
        add si, ax
        add di, ax
        dec dx
        jnz .row
        jmp short .done
.drop:
        add sp, 4
.done:
        restore_all_retf

; BlockSize(width, height): AX = width x height x 8, width moved into 1..40
; and height into 1..200 (signed).
BlockSize:
        push bp
        mov bp, sp
        push dx
        mov ax, arg(0)
        cmp ax, 1
        jge .w_low
        mov ax, 1
.w_low:
        cmp ax, 40
        jle .w
        mov ax, 40
.w:
        mov dx, arg(1)
        cmp dx, 1
        jge .h_low
        mov dx, 1
.h_low:
        cmp dx, 200
        jle .h
        mov dx, 200
.h:
        mul dx
        add ax, ax
        add ax, ax
        add ax, ax
        pop dx
        pop bp
        retf

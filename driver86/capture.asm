; The grabs: an area of the current pair's odd page captured as a new
; sprite, in two passes around one far call of the host's AllocBlock. An
; area outside the page or the formats (x and width in column units, width
; 1..40, height 1..200, x and y not negative, its last byte within the page),
; a source page that does not exist, a record that would pass 65,535 bytes
; and a null block from the host answer a null pointer, and nothing is
; written.
cpu 8086

gb_first        equ WORK86                  ; word: page offset of the area's first byte
gb_pairs        equ WORK86 + 2              ; word: pixel pairs a row (width * 4)
gb_rows         equ WORK86 + 4              ; word: rows (height)
gb_width        equ WORK86 + 6              ; byte: width in column units
gb_height       equ WORK86 + 7              ; byte
gb_count        equ WORK86 + 8              ; word: the block's size
gb_block        equ WORK86 + 10             ; 2 words: the block's far pointer
gb_next         equ WORK86 + 14             ; word: the next free colour table entry
gb_colours      equ WORK86 + 16             ; byte: colours given an index so far
gb_row          equ WORK86 + 18             ; word: rows left
gb_frame        equ WORK86 + 20             ; word: BP across the host's call

COLOR_INDEX_MAP equ IMAGE_SIZE + COLOR_INDEX_MAP_REL

; Checks the area of the grab's arguments; CF set when it does not fit.
; Changes AX, BX, CX, DX.
grab_area:
        mov bl, arg(2)                      ; width
        mov bh, arg(3)                      ; height
        mov [cs:gb_width], bx
        dec bl
        cmp bl, 40
        jae .bad
        dec bh
        cmp bh, 200
        jae .bad
        mov ax, arg(0)                      ; x
        or ax, arg(1)
        js .bad                             ; x or y negative
        ; (y + height - 1) * 320 + (x + width) * 8 <= 64000, in 32 bits.
        mov al, bh
        xor ah, ah
        add ax, arg(1)
        mov cx, 320
        mul cx
        mov bx, ax
        mov cx, dx
        mov al, [cs:gb_width]
        xor ah, ah
        add ax, arg(0)
        mov dx, 8
        mul dx
        add ax, bx
        adc dx, cx
        jnz .bad
        cmp ax, 64000
        ja .bad
        mov ax, arg(1)
        mov cx, 320
        mul cx
        mov bx, arg(0)
        mov cl, 3
        shl bx, cl
        add ax, bx
        mov [cs:gb_first], ax
        mov al, [cs:gb_width]
        xor ah, ah
        add ax, ax
        add ax, ax
        mov [cs:gb_pairs], ax
        mov al, [cs:gb_height]
        mov [cs:gb_rows], ax
        clc
        ret
.bad:
        stc
        ret

; BX = the current pair's odd page. Changes ES.
%macro current_odd_page 0
        les bx, CurrentPageFar
        mov bx, [es:bx]
        odd_page bx
%endmacro

; Calls AllocBlock(gb_count, 0, 0) with the caller's DS and keeps its answer
; in gb_block; ZF set when it is null. Changes every register but SS, SP
; and BP.
grab_allocate:
        mov [cs:gb_frame], bp
        mov ds, [bp - 10]                   ; the caller's DS, as the entry saved it
        xor ax, ax
        push ax
        push ax
        push word [cs:gb_count]
        call far [cs:SLOT_TABLE + 4 * SLOT_AllocBlock]
        add sp, 6
        mov bp, [cs:gb_frame]
        mov [cs:gb_block], ax
        mov [cs:gb_block + 2], dx
        or ax, dx
        ret

; The header at ES:DI (the block): type AL, height, width, height.
%macro grab_header 0
        stosb
        mov al, [cs:gb_height]
        stosb
        mov al, [cs:gb_width]
        stosb
        mov al, [cs:gb_height]
        stosb
%endmacro

; The frame of a grab: BP, BX, CX, SI, DI, DS (at [bp - 10], for
; AllocBlock), ES; DX:AX is the result.
%macro grab_enter 0
        push bp
        mov bp, sp
        push bx
        push cx
        push si
        push di
        push ds
        push es
%endmacro
%macro grab_leave 0
        pop es
        pop ds
        pop di
        pop si
        pop cx
        pop bx
        pop bp
        retf
%endmacro

; GrabPackedSprite(x, y, width, height): DX:AX = the new PackedSprite.
GrabPackedSprite:
        grab_enter
        call grab_area
        jc .null
        current_odd_page
        test bx, bx
        jz .null
        mov ax, [cs:gb_pairs]
        mul word [cs:gb_rows]
        add ax, 20
        mov [cs:gb_count], ax               ; header, colour table, pixels
        mov ax, cs
        mov es, ax
        mov di, COLOR_INDEX_MAP
        mov ax, 0FFFFh
        mov cx, 128
        rep stosw
        call grab_allocate
        jz .null
        les di, [cs:gb_block]
        mov al, 1
        grab_header
        lea ax, [di]
        mov [cs:gb_next], ax                ; the colour table
        mov ax, 0FFFFh
        mov cx, 8
.table:
        mov [es:di], al                     ; a byte at a time: the block may pass its segment's end
        inc di
        mov [es:di], al
        inc di
        loop .table
        mov byte [cs:gb_colours], 0
        current_odd_page                    ; afresh after the host's call
        mov ds, bx
        les di, [cs:gb_block]
        add di, 20
        mov ax, [cs:gb_rows]
        mov [cs:gb_row], ax
        mov dx, [cs:gb_first]
        xor bx, bx
.row:
        mov si, dx
        mov cx, [cs:gb_pairs]
.pair:
        lodsb
        mov bl, al
        mov al, [cs:COLOR_INDEX_MAP + bx]
        cmp al, 0FFh
        jne .high
        call grab_new_colour
.high:
        mov bl, al
        mov ah, [cs:NibbleSwapTable + bx]   ; the index in the high nibble
        lodsb
        mov bl, al
        mov al, [cs:COLOR_INDEX_MAP + bx]
        cmp al, 0FFh
        jne .low
        call grab_new_colour
.low:
        or al, ah
        stosb
        loop .pair
        add dx, 320
        dec word [cs:gb_row]
        jnz .row
        mov ax, [cs:gb_block]
        mov dx, [cs:gb_block + 2]
        grab_leave
.null:
        xor ax, ax
        cwd
        grab_leave

; AL = the index for colour BL, met for the first time: the next entry of
; the colour table while there is one, else 0. Keeps AH.
grab_new_colour:
        mov al, [cs:gb_colours]
        cmp al, 16
        jae .full
        push di
        mov di, [cs:gb_next]
        mov [es:di], bl
        inc di
        mov [cs:gb_next], di
        pop di
        mov [cs:COLOR_INDEX_MAP + bx], al
        inc byte [cs:gb_colours]
        ret
.full:
        xor al, al
        ret

; The codes of a run of AX zeros (AX >= 1, at most a row) to ES:DI.
%macro put_skip_run 0
        cmp ax, 255
        jbe %%short
        mov byte [es:di], 0
        inc di
        mov byte [es:di], 255
        inc di
        sub ax, 255
%%short:
        mov byte [es:di], 0
        inc di
        mov [es:di], al
        inc di
%endmacro

; Walks the area's rows on DS:SI, a pixel or a run of zeros at a time: %1
; runs for a pixel of colour AL (not 0), %2 for a run of AX zeros.
%macro run_area 2
        mov ax, [cs:gb_rows]
        mov [cs:gb_row], ax
        mov dx, [cs:gb_first]
%%row:
        mov si, dx
        mov cx, [cs:gb_pairs]
        add cx, cx                          ; pixels a row
%%pixel:
        lodsb
        test al, al
        jz %%zeros
        %1
        loop %%pixel
        jmp short %%row_done
%%zeros:
        mov ax, 1
%%zero:
        dec cx
        jz %%run
        cmp byte [si], 0
        jne %%run
        inc si
        inc ax
        jmp short %%zero
%%run:
        %2
        jcxz %%row_done
        jmp short %%pixel
%%row_done:
        add dx, 320
        dec word [cs:gb_row]
        jnz %%row
%endmacro

; GrabRunSprite(x, y, width, height): DX:AX = the new RunSprite.
GrabRunSprite:
        grab_enter
        call grab_area
        jc .null
        current_odd_page
        test bx, bx
        jz .null
        ; The codes' bytes, in 32 bits (BX:DI).
        mov ds, bx
        xor di, di
        xor bx, bx
%macro count_literal 0
        add di, 1
        adc bx, 0
%endmacro
%macro count_run 0
        cmp ax, 255
        mov ax, 2
        jbe %%counted
        mov ax, 4
%%counted:
        add di, ax
        adc bx, 0
%endmacro
        run_area count_literal, count_run
        add di, 4
        adc bx, 0
        jnz .null                           ; the record would pass 65,535 bytes
        mov [cs:gb_count], di
        call grab_allocate
        jz .null
        les di, [cs:gb_block]
        mov al, 0
        grab_header
        current_odd_page
        mov ds, bx
        les di, [cs:gb_block]
        add di, 4
%macro write_literal 0
        mov [es:di], al
        inc di
%endmacro
        run_area write_literal, put_skip_run
        mov ax, [cs:gb_block]
        mov dx, [cs:gb_block + 2]
        grab_leave
.null:
        xor ax, ax
        cwd
        grab_leave

sh_in           equ WORK86                  ; word: the source row's start
sh_row_bytes    equ WORK86 + 2              ; word: bytes a source row
sh_groups       equ WORK86 + 4              ; word: groups of three bytes a row
sh_rest         equ WORK86 + 6              ; byte: bytes a row beyond its groups (0..2)
sh_phase        equ WORK86 + 7              ; byte: the row's place in its group of three
sh_rows         equ WORK86 + 8              ; word: source rows left

; ShrinkPackedSprite(source far, destination far): a copy of a PackedSprite
; two thirds its size, keeping the first two of every three rows and of
; every three pixels; a row's bytes beyond its groups of three are padded
; with the first transparent colour table entry. A source of width 0 or
; height 255 leaves the destination untouched. AX is changed.
ShrinkPackedSprite:
        push bp
        mov bp, sp
        push bx
        push cx
        push dx
        push si
        push di
        push ds
        push es
        lds si, arg(0)
        les di, arg(2)
        mov al, [si + 1]                    ; height
        mov ah, [si + 2]                    ; width
        test ah, ah
        jz .done
        cmp al, 255
        je .done
        mov bx, ax
        ; The header: type, then two thirds of height and width rounded up.
        mov al, [si]
        mov [es:di], al
        mov al, bl
        inc al
        xor ah, ah
        add ax, ax
        mov cl, 3
        div cl
        mov [es:di + 1], al
        mov [es:di + 3], al
        mov al, bh
        xor ah, ah
        add ax, ax
        add ax, 2
        div cl
        mov [es:di + 2], al
        mov al, bl
        xor ah, ah
        mov [cs:sh_rows], ax
        mov al, bh
        add ax, ax
        add ax, ax                          ; bytes a row
        mov [cs:sh_row_bytes], ax
        xor dx, dx
        mov cx, 3
        div cx                              ; up to 340 groups: a 16-bit division
        mov [cs:sh_rest], dl
        mov [cs:sh_groups], ax
        ; The fill: the first transparent colour table entry (0 if none),
        ; found before the table is copied.
        xor bx, bx
.find:
        cmp byte [si + bx + 4], 0
        je .found
        inc bx
        cmp bx, 16
        jb .find
        xor bx, bx
.found:
        mov dl, bl
        mov cx, 16
        xor bx, bx
.table:
        mov al, [si + bx + 4]
        mov [es:di + bx + 4], al
        inc bx
        loop .table
        mov al, dl
        mov cl, 4
        shl al, cl
        or dl, al
        mov dh, dl                          ; the fill byte
        add si, 20
        add di, 20
        mov [cs:sh_in], si
        mov byte [cs:sh_phase], 0
        xor bx, bx
        cmp [cs:sh_rows], bx
        je .done                            ; no rows
.row:
        cmp byte [cs:sh_phase], 2
        je .row_done                        ; every third row is dropped
        mov si, [cs:sh_in]
        mov cx, [cs:sh_groups]
        jcxz .rest
.group:                                     ; b0, b1, b2 become b0, b1 << 4 | b2 >> 4
        mov bl, [si + 1]
        mov ah, [cs:NibbleSwapTable + bx]
        and ah, 0F0h
        mov bl, [si + 2]
        mov al, [cs:NibbleSwapTable + bx]
        and al, 0Fh
        or ah, al
        mov al, [si]
        mov [es:di], al
        mov [es:di + 1], ah
        add si, 3
        add di, 2
        loop .group
.rest:
        mov al, [cs:sh_rest]
        test al, al
        jz .row_done
        cmp al, 1
        jne .two
        mov al, [si]
        mov [es:di], al
        mov [es:di + 1], dh
        add di, 2
        jmp short .row_done
.two:
        mov bl, [si + 1]
        mov al, [cs:NibbleSwapTable + bx]
        and al, 0Fh
        mov ah, [si]
        and ah, 0F0h
        or al, ah
        mov [es:di], al
        mov [es:di + 1], dh
        mov [es:di + 2], dh
        mov [es:di + 3], dh
        add di, 4
.row_done:
        mov ax, [cs:sh_row_bytes]
        add [cs:sh_in], ax
        inc byte [cs:sh_phase]
        cmp byte [cs:sh_phase], 3
        jb .phase
        mov byte [cs:sh_phase], 0
.phase:
        dec word [cs:sh_rows]
        jnz .row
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

; Strings in the host's bitmap font. The font: a word the driver does not
; read; at offset 2, 128 words, glyph k's bitmap at the font's offset plus
; word k; at 102h the height (rows a glyph, the line advance), at 103h the
; width (pixels a glyph row, the advance; glyphs are drawn for widths
; 1..24). A bitmap is height rows of ceil(width / 8) bytes, the leftmost
; pixel in bit 7; a set bit is foreground, and colour 0 is transparent.
cpu 8086

tx_font         equ WORK86                  ; 2 words: the font's far pointer
tx_height       equ WORK86 + 4              ; word
tx_width        equ WORK86 + 6              ; word
tx_bytes        equ WORK86 + 8              ; word: bitmap bytes a row
tx_last_mask    equ WORK86 + 10             ; byte: the pixels of a row's last byte
tx_flip         equ WORK86 + 11             ; byte: FFh when only the background is drawn
tx_colours      equ WORK86 + 12             ; 2 bytes: foreground, background
tx_ink          equ WORK86 + 14             ; byte: the one colour drawn, 0 for both
tx_page         equ WORK86 + 16             ; word: the drawing page, 0 for none
tx_margin       equ WORK86 + 18             ; word: the x lines start at
tx_row          equ WORK86 + 20             ; word: rows of the glyph left
tx_at           equ WORK86 + 22             ; word: the string's offset
tx_x            equ WORK86 + 24             ; word
tx_y            equ WORK86 + 26             ; word
tx_ylim         equ WORK86 + 28             ; word: the last y a glyph fits at (one-ink path)
tx_line         equ WORK86 + 30             ; word: the line's page offset (one-ink path)
tx_seg          equ WORK86 + 32             ; word: the string's segment (one-ink path)
tx_start        equ WORK86 + 34             ; word: the string's offset (one-ink path)

        ink_jumps ink_lo_, 4                ; the rest of the stores in the gaps (ink.asm)

; Draws glyph AL (0..127) at page offset DI; the glyph fits the page.
; Changes AX, BX, CX, DX, SI, DI, DS, ES.
draw_glyph:
        lds si, [cs:tx_font]
        xor ah, ah
        add ax, ax
        add ax, 2
        add ax, si
        mov bx, ax
        mov al, [bx]                        ; the bitmap's offset, read a byte at a time
        inc bx
        mov ah, [bx]
        add si, ax                          ; the bitmap
        mov es, [cs:tx_page]
        mov ax, [cs:tx_height]
        test ax, ax
        jz .done                            ; no rows
        mov [cs:tx_row], ax
        mov bl, [cs:tx_ink]
        mov bh, [cs:tx_flip]
.row:
        push di
        mov cx, [cs:tx_bytes]
.byte:
        lodsb
        mov dl, 0FFh                        ; a whole byte
        cmp cx, 1
        jne .mask
        mov dl, [cs:tx_last_mask]
.mask:
        test bl, bl
        jz .both
        ; One ink: the pixels of the selected bits, up to the last of them.
        xor al, bh
        and al, dl
        jz .blank
        push di
.ink:
        shl al, 1
        jnc .ink_next
        mov [es:di], bl
.ink_next:
        inc di
        test al, al
        jnz .ink
        pop di
.blank:
        add di, 8
        loop .byte
        jmp short .row_done
.both:                                      ; both colours, every pixel of the mask
        mov ah, al
.pixel:
        mov al, [cs:tx_colours]
        shl ah, 1
        jc .stored
        mov al, [cs:tx_colours + 1]
.stored:
        stosb
        shl dl, 1
        jnz .pixel
        loop .byte
.row_done:
        pop di
        add di, 320
        dec word [cs:tx_row]
        jnz .row
.done:
        ret

; DrawText(text far, x, y, foreground, background): bytes up to the
; terminating 0, each at most once (a string with no 0 in its whole segment
; ends when the reading comes round to its first byte); a carriage return
; starts a new line at x, and one that leaves the page ends the call; a
; glyph that would pass the page's right edge starts a new line first. A
; glyph is drawn only where it fits the page whole, for widths 1..24, and
; not when both colours are 0.
DrawText:
        save_all
        mov al, arg(4)
        mov ah, arg(5)
        mov [cs:tx_colours], ax
        les bx, [cs:SLOT_TABLE + 4 * SLOT_FontRef]
        les bx, [es:bx]                     ; the current font
        mov [cs:tx_font], bx
        mov [cs:tx_font + 2], es
        xor dx, dx
        mov dl, [es:bx + 102h]              ; height
        mov [cs:tx_height], dx
        mov dl, [es:bx + 103h]              ; width (bytes apart: the font may pass its segment's end here)
        mov [cs:tx_width], dx
        mov si, arg(2)                      ; x
        test si, si
        jns .x
        xor si, si
.x:
        cmp si, 320
        jge .done
        mov di, arg(3)                      ; y
        test di, di
        jns .y
        xor di, di
.y:
        cmp di, 200
        jge .done
        mov [cs:tx_margin], si
        current_even_page bx
        mov ax, [cs:tx_colours]
        test ax, ax
        jz .no_page                         ; both colours 0
        mov dx, [cs:tx_width]
        dec dx
        cmp dx, 24
        jae .no_page
        ; The ink: one colour when the other is 0.
        mov byte [cs:tx_flip], 0
        mov [cs:tx_ink], al
        test ah, ah
        jz .ink_known
        mov byte [cs:tx_ink], 0
        test al, al
        jnz .ink_known
        mov [cs:tx_ink], ah
        mov byte [cs:tx_flip], 0FFh
.ink_known:
        mov cl, 3
        mov ax, dx
        shr ax, cl
        inc ax
        mov [cs:tx_bytes], ax
        add dx, dx
        push bx
        mov bx, dx
        mov bx, [cs:GlyphMaskTable + bx]    ; the width's phase-0 row
        add bx, ax
        mov al, [cs:bx - 1]
        mov [cs:tx_last_mask], al
        pop bx
        jmp short .page
.no_page:
        xor bx, bx
.page:
        mov [cs:tx_page], bx
        ; SI x, DI y; the string's bytes at arg(0).
        mov bx, arg(0)
        ; One ink on a page, glyphs 8 wide (a byte a row), the first line
        ; fits, and the font's glyph offsets can be read as words: the
        ; one-ink path.
        test byte [cs:tx_flip], 0FFh
        jnz .char
        cmp byte [cs:tx_ink], 0
        je .char
        cmp word [cs:tx_page], 0
        je .char
        cmp word [cs:tx_width], 8
        jne .char
        cmp si, 320 - 8
        ja .char
        cmp word [cs:tx_font], 0FEFEh
        jae .char
        mov ax, 200
        sub ax, [cs:tx_height]
        jl .char
        cmp di, ax
        jg .char
        cmp ax, 200
        jne one_ink                         ; not for a height of 0
.char:
        mov ds, arg(1)
        mov al, [bx]
        test al, al
        jz .done
        cmp al, 13
        jne .glyph
        mov si, [cs:tx_margin]
        add di, [cs:tx_height]
        cmp di, 200
        jae .done
        jmp short .next
.glyph:
        mov dx, si
        add dx, [cs:tx_width]
        cmp dx, 320
        jbe .fits_row
        mov si, [cs:tx_margin]
        add di, [cs:tx_height]
.fits_row:                                  ; the one-ink path's way back (AL the code)
        cmp di, 200
        jae .done
        cmp word [cs:tx_page], 0
        je .advance
        mov dx, si
        add dx, [cs:tx_width]
        cmp dx, 320
        ja .advance
        mov dx, di
        add dx, [cs:tx_height]
        cmp dx, 200
        ja .advance
        mov [cs:tx_at], bx                  ; kept across the glyph
        mov [cs:tx_x], si
        mov [cs:tx_y], di
        and al, 7Fh
        add di, di
        mov di, [cs:RowOffsetTable + di]
        add di, si
        call draw_glyph
        mov bx, [cs:tx_at]
        mov si, [cs:tx_x]
        mov di, [cs:tx_y]
.advance:
        add si, [cs:tx_width]
.next:
        inc bx
        cmp bx, arg(0)
        jne .char
.done:
        restore_all_retf
text_done equ DrawText.done
text_next equ DrawText.next
text_fits_row equ DrawText.fits_row

; The one-ink path of DrawText (AX the last y a glyph fits at; SI x, DI y,
; BX the string's offset): DX x, BP the string's offset, AH the ink, CL 3.
; It goes on through the general loop from a line a glyph does not fit.
one_ink:
        mov [cs:tx_ylim], ax
        mov dx, si
        mov [cs:tx_y], di
        add di, di
        mov ax, [cs:RowOffsetTable + di]
        mov [cs:tx_line], ax
        mov ax, arg(1)
        mov [cs:tx_seg], ax
        mov [cs:tx_start], bx
        mov bp, bx
        mov es, [cs:tx_page]
        mov ah, [cs:tx_ink]
        mov cl, 3
.char:
        mov ds, [cs:tx_seg]
        mov al, [ds:bp]
        cmp al, 13
        jbe .special
.glyph:
        cmp dx, 320 - 8
        ja .line
.draw:
        mov bl, al
        and bx, 7Fh
        add bx, bx
        mov ds, [cs:tx_font + 2]
        add bx, [cs:tx_font]
        mov si, [bx + 2]
        add si, [cs:tx_font]                ; the bitmap
        xor bx, bx                          ; BL alone indexes the ink tables below
        mov di, [cs:tx_line]
        add di, dx
        mov ch, [cs:tx_height]
.row:
        lodsb
        mov bl, al
        and bl, 0F0h
        shr bl, cl
        call [cs:ink_high + bx]
        mov bl, al
        and bl, 0Fh
        add bl, bl
        call [cs:ink_low + bx]
        add di, 320
        dec ch
        jnz .row
        add dx, 8
.next:
        inc bp
        cmp bp, [cs:tx_start]
        jne .char
.done:
        jmp text_done
.special:
        test al, al
        jz .done
        cmp al, 13
        jne .glyph
.line:                                      ; a carriage return, or a glyph past the right edge
        mov dx, [cs:tx_margin]
        mov di, [cs:tx_y]
        add di, [cs:tx_height]
        cmp di, 200
        jae .done
        mov [cs:tx_y], di
        cmp di, [cs:tx_ylim]
        ja .general
        mov bx, di
        add bx, bx
        mov bx, [cs:RowOffsetTable + bx]
        mov [cs:tx_line], bx
        cmp al, 13
        je .next
        jmp .draw
.general:                                   ; SI x, DI y, BX the string's offset, BP the frame
        mov si, dx
        mov bx, bp
        mov bp, sp
        add bp, 16
        cmp al, 13
        jne .fits
        jmp text_next
.fits:
        jmp text_fits_row

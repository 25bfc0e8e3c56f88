; Whole pages, single pixels, filled and copied rectangles, stored and read
; directly (no pixel store, no clip window). A page whose PageTable word is 0
; is never touched.
cpu 8086

; ClearPage(): the drawing page's 64,000 bytes to 0.
ClearPage:
        push ax
        push cx
        push di
        push es
        current_even_page di
        test di, di
        jz .done
        mov es, di
        xor di, di
        xor ax, ax
        cmp [cs:CPU_PATH], al
        jne .wide
        mov cx, 32000
        rep stosw
.done:
        pop es
        pop di
        pop cx
        pop ax
        retf
cpu 386
.wide:
        push eax
        xor eax, eax
        mov cx, 16000
        rep stosd
        pop eax
        jmp short .done
cpu 8086

; CopyPage(a, b): OddPage(a) onto EvenPage(b), unless either is 0 or they
; are one segment.
CopyPage:
        push bp
        mov bp, sp
        push cx
        push si
        push di
        push ds
        push es
        mov si, arg(0)
        odd_page si
        mov di, arg(1)
        even_page di
        test si, si
        jz .done
        test di, di
        jz .done
        cmp si, di
        je .done
        mov ds, si
        mov es, di
        xor si, si
        xor di, di
        cmp byte [cs:CPU_PATH], 0
        jne .wide
        mov cx, 32000
        rep movsw
.done:
        pop es
        pop ds
        pop di
        pop si
        pop cx
        pop bp
        retf
cpu 386
.wide:
        mov cx, 16000
        rep movsd
        jmp short .done
cpu 8086

; GetPixel(x, y): AX = the drawing page's pixel, 0 off the page.
GetPixel:
        push bp
        mov bp, sp
        push bx
        push di
        push es
        xor ax, ax
        mov bx, arg(1)
        cmp bx, 200
        jae .done
        mov di, arg(0)
        cmp di, 320
        jae .done
        add bx, bx
        add di, [cs:RowOffsetTable + bx]
        current_even_page bx
        test bx, bx
        jz .done
        mov es, bx
        mov al, [es:di]
.done:
        pop es
        pop di
        pop bx
        pop bp
        retf

; PutPixel(x, y, colour): stores the colour's low byte; nothing off the page.
PutPixel:
        push bp
        mov bp, sp
        push bx
        push di
        push es
        mov bx, arg(1)
        cmp bx, 200
        jae .done
        mov di, arg(0)
        cmp di, 320
        jae .done
        add bx, bx
        add di, [cs:RowOffsetTable + bx]
        current_even_page bx
        test bx, bx
        jz .done
        mov es, bx
        mov bl, arg(2)
        mov [es:di], bl
.done:
        pop es
        pop di
        pop bx
        pop bp
        retf

; FillRect(x1, y1, x2, y2, colour): the far corner is moved into the page,
; the near one only up to 0, so a rectangle that starts right of or below
; the page fills nothing; the corners are not reordered.
FillRect:
        push bp
        mov bp, sp
        push ax
        push bx
        push cx
        push dx
        push di
        push es
        mov ax, arg(0)                      ; x1
        cmp ax, 320
        jge .done
        test ax, ax
        jns .x1
        xor ax, ax
.x1:
        mov bx, arg(1)                      ; y1
        cmp bx, 200
        jge .done
        test bx, bx
        jns .y1
        xor bx, bx
.y1:
        mov cx, arg(2)                      ; x2 into 0..319
        test cx, cx
        jns .x2low
        xor cx, cx
.x2low:
        cmp cx, 320
        jl .x2
        mov cx, 319
.x2:
        mov dx, arg(3)                      ; y2 into 0..199
        test dx, dx
        jns .y2low
        xor dx, dx
.y2low:
        cmp dx, 200
        jl .y2
        mov dx, 199
.y2:
        sub cx, ax                          ; width - 1
        jl .done
        sub dx, bx                          ; rows - 1
        jl .done
        inc cx
        inc dx
        add bx, bx
        mov di, [cs:RowOffsetTable + bx]
        add di, ax
        current_even_page bx
        test bx, bx
        jz .done
        mov es, bx
        mov al, arg(4)
        mov ah, al
        cmp cx, 320
        je .whole_rows
        mov bx, 320
        sub bx, cx                          ; from a row's end to the next row's start
        cmp byte [cs:CPU_PATH], 0
        jne .wide_rows
.row:
        push cx
        test di, 1
        jz .even
        stosb
        dec cx
.even:
        shr cx, 1
        rep stosw
        adc cx, cx
        rep stosb
        pop cx
        add di, bx
        dec dx
        jnz .row
.done:
        pop es
        pop di
        pop dx
        pop cx
        pop bx
        pop ax
        pop bp
        retf
.whole_rows:                                ; rows back to back: one run from a row start
        mov cx, dx
        cmp byte [cs:CPU_PATH], 0
        jne .wide
        mov bx, 160                         ; words a row
        xchg ax, bx
        mul cx                              ; DX:AX = words (DX 0)
        xchg ax, cx
        xchg ax, bx
        rep stosw
        jmp short .done
cpu 386
.wide:
        push eax
        imul cx, cx, 80                     ; dwords
        mov bx, ax
        shl eax, 16
        mov ax, bx
        rep stosd
        pop eax
        jmp short .done
; Each row as bytes up to a multiple of 4, double words, the last bytes.
.wide_rows:
        push eax
        push si
        push bp
        mov bp, cx                          ; width
        mov si, ax
        shl eax, 16
        mov ax, si
.row4:
        mov cx, di
        neg cx
        and cx, 3
        cmp cx, bp
        jbe .lead
        mov cx, bp
.lead:
        mov si, bp
        sub si, cx
        rep stosb
        mov cx, si
        shr cx, 2
        rep stosd
        mov cx, si
        and cx, 3
        rep stosb
        add di, bx
        dec dx
        jnz .row4
        pop bp
        pop si
        pop eax
        jmp .done
cpu 8086

; CopyRect(sx, sy, dx, dy, width, height, source page, destination page):
; parts outside either page are cut away, keeping source pixel (sx + i,
; sy + j) on destination pixel (dx + i, dy + j); then row by row from the
; top, each row byte by byte from the left, also where the two overlap.
CopyRect:
        save_all
        mov ax, arg(0)                      ; AX sx, BX sy, CX dx, DX dy,
        mov bx, arg(1)                      ; SI width, DI height
        mov cx, arg(2)
        mov dx, arg(3)
        mov si, arg(4)
        mov di, arg(5)
        cmp ax, 320
        jge .done
        test ax, ax
        jns .sx
        sub cx, ax
        add si, ax
        xor ax, ax
.sx:
        cmp bx, 200
        jge .done
        test bx, bx
        jns .sy
        sub dx, bx
        add di, bx
        xor bx, bx
.sy:
        cmp cx, 320
        jge .done
        test cx, cx
        jns .dx
        sub ax, cx
        add si, cx
        xor cx, cx
.dx:
        cmp dx, 200
        jge .done
        test dx, dx
        jns .dy
        sub bx, dx
        add di, dx
        xor dx, dx
.dy:
        mov bp, 320                         ; width at most 320 - sx, 320 - dx
        sub bp, ax
        cmp bp, si
        jge .w1
        mov si, bp
.w1:
        mov bp, 320
        sub bp, cx
        cmp bp, si
        jge .w2
        mov si, bp
.w2:
        mov bp, 200                         ; height at most 200 - sy, 200 - dy
        sub bp, bx
        cmp bp, di
        jge .h1
        mov di, bp
.h1:
        mov bp, 200
        sub bp, dx
        cmp bp, di
        jge .h2
        mov di, bp
.h2:
        mov bp, sp
        add bp, 16                          ; the frame again
        cmp ax, 320
        jae .done
        cmp cx, 320
        jae .done
        cmp bx, 200
        jae .done
        cmp dx, 200
        jae .done
        dec si                              ; width 1..320
        cmp si, 320
        jae .done
        inc si
        dec di                              ; height 1..200
        cmp di, 200
        jae .done
        inc di
        ; Row starts: source sx + 320 sy, destination dx + 320 dy.
        add bx, bx
        add ax, [cs:RowOffsetTable + bx]
        mov bx, dx
        add bx, bx
        add cx, [cs:RowOffsetTable + bx]
        push si                             ; width
        push di                             ; height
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
        mov si, ax
        mov di, cx
        pop dx                              ; height
        pop bx                              ; width
        cmp bx, 320
        je .whole_rows
        mov ax, 320
        sub ax, bx                          ; from a run's end to the next row's
.row:
        mov cx, bx
        rep movsb
        add si, ax
        add di, ax
        dec dx
        jnz .row
        jmp short .done
.drop:
        add sp, 4
.done:
        restore_all_retf
; Whole rows lie back to back on both pages, each run a multiple of 16
; bytes from the other (or the same run): a copy in words or double words
; gives what the byte copy gives.
.whole_rows:
        mov ax, 160                         ; words a row
        mul dx
        mov cx, ax
        cmp byte [cs:CPU_PATH], 0
        jne .wide
        rep movsw
        jmp short .done
.wide:
        shr cx, 1
cpu 386
        rep movsd
cpu 8086
        jmp short .done

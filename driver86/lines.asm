; The line clip window, outcode clipping and the line stepper.
;
; DrawLine works in three stages:
;   1. Guards: the window is cut to the page, and endpoints beyond
;      -16384..16383 are first moved into that range along the line (in
;      exact unsigned 32-bit arithmetic, rounded to whole coordinates), so
;      that every later difference fits 16 bits.
;   2. The clip proper: outcodes, the fixed edge table, the alternating
;      turn, truncating moves with 16-bit differences and a 32-bit product
;      (a quotient never passes the difference it scales, so IDIV cannot
;      overflow).
;   3. Drawing from the upper endpoint: a horizontal run, a vertical run, or
;      the x-major or y-major error-term stepper.
cpu 8086

; Working values (per call).
ln_window       equ WORK86                  ; 4 words: xmin, ymin, xmax, ymax cut to the page
ln_p1           equ WORK86 + 8              ; 2 words: x, y
ln_p2           equ WORK86 + 12
ln_o1           equ WORK86 + 16             ; the endpoints as passed
ln_o2           equ WORK86 + 20
ln_fx           equ WORK86 + 24             ; 2 words: numerator, denominator
ln_fy           equ WORK86 + 28

NEAR_LO         equ -16384
NEAR_HI         equ 16383

; SetLineClip(xmin, ymin, xmax, ymax): stored as given.
SetLineClip:
        push bp
        mov bp, sp
        push ax
        mov ax, arg(0)
        mov [cs:LINE_CLIP], ax
        mov ax, arg(1)
        mov [cs:LINE_CLIP + 2], ax
        mov ax, arg(2)
        mov [cs:LINE_CLIP + 4], ax
        mov ax, arg(3)
        mov [cs:LINE_CLIP + 6], ax
        pop ax
        pop bp
        retf

; The edge an endpoint is moved to, by its outcode (1 above, 2 below, 4
; left, 8 right): corners above-left go left, below-left down, above-right
; up, below-right right.
EDGE_TOP        equ 1
EDGE_BOTTOM     equ 2
EDGE_LEFT       equ 3
EDGE_RIGHT      equ 4
EdgeTable:
        db 0, EDGE_TOP, EDGE_BOTTOM, 0, EDGE_LEFT, EDGE_LEFT, EDGE_BOTTOM, 0
        db EDGE_RIGHT, EDGE_TOP, EDGE_RIGHT, 0, 0, 0, 0, 0

; AL = the outcode of the point at CS:%1 against the cut window. Changes
; DX.
%macro outcode 1
        xor al, al
        mov dx, [cs:%1 + 2]
        cmp dx, [cs:ln_window + 2]
        jge %%not_above
        or al, 1
%%not_above:
        cmp dx, [cs:ln_window + 6]
        jle %%not_below
        or al, 2
%%not_below:
        mov dx, [cs:%1]
        cmp dx, [cs:ln_window]
        jge %%not_left
        or al, 4
%%not_left:
        cmp dx, [cs:ln_window + 4]
        jle %%not_right
        or al, 8
%%not_right:
%endmacro

; Moves the point at CS:SI onto edge AL (EDGE_...; 0 leaves it) towards the
; point at CS:DI: 16-bit differences, their product in 32 bits, the quotient
; truncated toward zero. A divisor of 0 leaves the point. Changes AX, BX,
; CX, DX.
line_move:
        cmp al, EDGE_BOTTOM
        ja .sideways
        test al, al
        jz .done
        mov bx, [cs:ln_window + 2]          ; the top edge
        cmp al, EDGE_TOP
        je .row
        mov bx, [cs:ln_window + 6]          ; the bottom edge
.row:
        mov cx, [cs:di + 2]
        sub cx, [cs:si + 2]                 ; oy - y
        jz .done
        mov ax, [cs:di]
        sub ax, [cs:si]                     ; ox - x
        mov dx, bx
        sub dx, [cs:si + 2]                 ; yb - y
        imul dx
        idiv cx
        add [cs:si], ax
        mov [cs:si + 2], bx
        ret
.sideways:
        mov bx, [cs:ln_window]              ; the left edge
        cmp al, EDGE_LEFT
        je .column
        mov bx, [cs:ln_window + 4]          ; the right edge
.column:
        mov cx, [cs:di]
        sub cx, [cs:si]                     ; ox - x
        jz .done
        mov ax, [cs:di + 2]
        sub ax, [cs:si + 2]                 ; oy - y
        mov dx, bx
        sub dx, [cs:si]                     ; xb - x
        imul dx
        idiv cx
        add [cs:si + 2], ax
        mov [cs:si], bx
.done:
        ret

; Where coordinate AX enters NEAR_LO..NEAR_HI on its way to DX: CX/BX of the
; way (CX = 0, BX = 1 when it lies inside already). CF set when DX lies
; beyond the same side, so that no point between them is near.
line_entry:
        cmp ax, NEAR_LO
        jge .not_low
        cmp dx, NEAR_LO
        jl .beyond
        mov cx, NEAR_LO
        sub cx, ax
        mov bx, dx
        sub bx, ax
        clc
        ret
.not_low:
        cmp ax, NEAR_HI
        jle .inside
        cmp dx, NEAR_HI
        jg .beyond
        mov cx, ax
        sub cx, NEAR_HI
        mov bx, ax
        sub bx, dx
        clc
        ret
.inside:
        xor cx, cx
        mov bx, 1
        clc
        ret
.beyond:
        stc
        ret

; AX = v (AX) moved the fraction CX/BX of the way toward DX, rounded to the
; nearest integer. Changes BX, CX, DX.
line_along:
        push ax
        cmp dx, ax
        jge .up
        sub ax, dx                          ; the span, unsigned
        mul cx
        shr bx, 1
        pushf
        add ax, bx
        adc dx, 0
        popf
        rcl bx, 1                           ; the denominator again
        div bx
        mov bx, ax
        pop ax
        sub ax, bx
        ret
.up:
        xchg ax, dx
        sub ax, dx                          ; the span, unsigned
        mul cx
        shr bx, 1
        pushf
        add ax, bx
        adc dx, 0
        popf
        rcl bx, 1
        div bx
        mov bx, ax
        pop ax
        add ax, bx
        ret

; AX moved into NEAR_LO..NEAR_HI.
%macro near_clamp 0
        cmp ax, NEAR_LO
        jge %%low
        mov ax, NEAR_LO
%%low:
        cmp ax, NEAR_HI
        jle %%high
        mov ax, NEAR_HI
%%high:
%endmacro

; Moves the point at CS:SI onto the near square towards the point at CS:DI,
; taking the later of its two axes' entries. CF set when the line misses
; the square from this side. Changes AX, BX, CX, DX.
line_bring_near:
        mov ax, [cs:si]
        mov dx, [cs:di]
        call line_entry
        jc .done
        mov [cs:ln_fx], cx
        mov [cs:ln_fx + 2], bx
        mov ax, [cs:si + 2]
        mov dx, [cs:di + 2]
        call line_entry
        jc .done
        mov [cs:ln_fy], cx
        mov [cs:ln_fy + 2], bx
        mov ax, [cs:ln_fx]
        mul word [cs:ln_fy + 2]             ; fx.num * fy.den
        mov cx, ax
        mov bx, dx
        mov ax, [cs:ln_fy]
        mul word [cs:ln_fx + 2]             ; fy.num * fx.den
        cmp bx, dx
        ja .x_last
        jb .y_last
        cmp cx, ax
        jb .y_last
.x_last:                                    ; x enters last
        mov ax, [cs:si + 2]
        mov dx, [cs:di + 2]
        mov cx, [cs:ln_fx]
        mov bx, [cs:ln_fx + 2]
        call line_along
        mov [cs:si + 2], ax
        mov ax, [cs:si]
        near_clamp
        mov [cs:si], ax
        clc
        ret
.y_last:
        mov ax, [cs:si]
        mov dx, [cs:di]
        mov cx, [cs:ln_fy]
        mov bx, [cs:ln_fy + 2]
        call line_along
        mov [cs:si], ax
        mov ax, [cs:si + 2]
        near_clamp
        mov [cs:si + 2], ax
        clc
.done:
        ret

; CF set when a coordinate of the two endpoints lies outside
; NEAR_LO..NEAR_HI. Changes AX, BX.
line_far:
        mov bx, 6
.coordinate:
        mov ax, [cs:ln_p1 + bx]
        add ax, -NEAR_LO
        cmp ax, NEAR_HI - NEAR_LO + 1
        cmc
        jc .done
        sub bx, 2
        jns .coordinate
        clc
.done:
        ret

; DrawLine(x1, y1, x2, y2, colour).
DrawLine:
        push bp
        mov bp, sp
        push ax
        push bx
        push cx
        push dx
        push si
        push di
        push es
        ; The window cut to the page (AX xmin, BX xmax, CX ymin, DX ymax);
        ; an empty one lets nothing in.
        mov ax, [cs:LINE_CLIP]
        test ax, ax
        jns .xmin
        xor ax, ax
.xmin:
        mov bx, [cs:LINE_CLIP + 4]
        cmp bx, 319
        jle .xmax
        mov bx, 319
.xmax:
        cmp ax, bx
        jg .done_near
        mov cx, [cs:LINE_CLIP + 2]
        test cx, cx
        jns .ymin
        xor cx, cx
.ymin:
        mov dx, [cs:LINE_CLIP + 6]
        cmp dx, 199
        jle .ymax
        mov dx, 199
.ymax:
        cmp cx, dx
        jg .done_near
        ; Both endpoints inside the window: drawn as they are.
%macro inside_test 4                        ; argument, where it goes, low limit, high limit
        mov si, arg(%1)
        mov [cs:%2], si
        cmp si, %3
        jl .outside
        cmp si, %4
        jg .outside
%endmacro
        inside_test 0, ln_p1, ax, bx
        inside_test 1, ln_p1 + 2, cx, dx
        inside_test 2, ln_p2, ax, bx
        inside_test 3, ln_p2 + 2, cx, dx
        jmp .draw
.outside:
        mov [cs:ln_window], ax
        mov [cs:ln_window + 2], cx
        mov [cs:ln_window + 4], bx
        mov [cs:ln_window + 6], dx
        mov ax, arg(0)
        mov [cs:ln_p1], ax
        mov ax, arg(1)
        mov [cs:ln_p1 + 2], ax
        mov ax, arg(2)
        mov [cs:ln_p2], ax
        mov ax, arg(3)
        mov [cs:ln_p2 + 2], ax
        ; Far endpoints are brought near first.
        call line_far
        jnc .clip
        mov ax, [cs:ln_p1]
        mov [cs:ln_o1], ax
        mov ax, [cs:ln_p1 + 2]
        mov [cs:ln_o1 + 2], ax
        mov ax, [cs:ln_p2]
        mov [cs:ln_o2], ax
        mov ax, [cs:ln_p2 + 2]
        mov [cs:ln_o2 + 2], ax
        mov si, ln_p1
        mov di, ln_o2
        call line_bring_near
        jc .done_near
        mov si, ln_p2
        mov di, ln_o1
        call line_bring_near
        jc .done_near
        call line_far
        jnc .clip
.done_near:
        jmp .done
.clip:
        ; Outcode passes; the second endpoint starts with the turn (BP 1),
        ; at most 32 passes (the count in the high byte of BP).
        mov bp, 1
.pass:
        outcode ln_p1
        mov cl, al
        outcode ln_p2
        mov ch, al
        or al, cl
        jz .draw
        test cl, ch
        jnz .done_near
        cmp bp, 32 * 256
        jae .done_near
        ; Move the second if it has the turn and lies outside, or if the first lies inside.
        test bp, 1
        jz .first_turn
        test ch, ch
        jnz .move_second
        jmp short .move_first
.first_turn:
        test cl, cl
        jz .move_second
.move_first:
        mov bl, cl
        xor bh, bh
        mov al, [cs:EdgeTable + bx]
        mov si, ln_p1
        mov di, ln_p2
        call line_move
        or bp, 1                            ; the turn passes to the second
        jmp short .passed
.move_second:
        mov bl, ch
        xor bh, bh
        mov al, [cs:EdgeTable + bx]
        mov si, ln_p2
        mov di, ln_p1
        call line_move
        and bp, 0FFFEh                      ; to the first
.passed:
        add bp, 256
        jmp .pass

.draw:
        ; Both endpoints lie in the window, so in the page.
        current_even_page di
        test di, di
        jz .done_near
        mov es, di
        mov bp, sp
        add bp, 14                          ; the frame again
        mov al, arg(4)
        mov ah, al
        mov bx, [cs:ln_p1 + 2]              ; y1
        mov dx, [cs:ln_p2 + 2]              ; y2
        mov si, [cs:ln_p1]                  ; x1
        mov cx, [cs:ln_p2]                  ; x2
        cmp bx, dx
        jne .slanted
        ; A row: min(x1, x2) .. max(x1, x2), words from an even offset.
        cmp si, cx
        jle .ordered
        xchg si, cx
.ordered:
        sub cx, si
        inc cx
        add bx, bx
        mov di, [cs:RowOffsetTable + bx]
        add di, si
        test di, 1
        jz .even
        stosb
        dec cx
.even:
        shr cx, 1
        rep stosw
        adc cx, cx
        rep stosb
        jmp .done
.slanted:
        jl .down                            ; the first endpoint is the upper one
        xchg bx, dx
        xchg si, cx
.down:
        ; From (SI, BX) down to (CX, DX).
        sub dx, bx                          ; dy > 0
        add bx, bx
        mov di, [cs:RowOffsetTable + bx]
        add di, si
        sub cx, si                          ; dx
        mov bx, 1
        jz .vertical
        jns .rightward
        neg bx
        neg cx
.rightward:
        mov si, cx                          ; |dx|
        cmp si, dx
        jb .y_major
        ; x-major: e = |dx| / 2; |dx| + 1 pixels, two a round.
        mov bp, si
        shr bp, 1
        inc cx
%macro x_pixel 0
        mov [es:di], al
        add di, bx
        sub bp, dx
        jns %%next
        add bp, si
        add di, 320
%%next:
%endmacro
        shr cx, 1
        jnc .x_pair
        x_pixel
        jcxz .done_draw
.x_pair:
        x_pixel
        x_pixel
        loop .x_pair
        jmp short .done_draw
.y_major:
        ; y-major: e = dy / 2; dy + 1 pixels, two a round.
        mov bp, dx
        shr bp, 1
        mov cx, dx
        inc cx
%macro y_pixel 0
        mov [es:di], al
        add di, 320
        sub bp, si
        jns %%next
        add bp, dx
        add di, bx
%%next:
%endmacro
        shr cx, 1
        jnc .y_pair
        y_pixel
        jcxz .done_draw
.y_pair:
        y_pixel
        y_pixel
        loop .y_pair
.done_draw:
        jmp short .done
.vertical:
        mov cx, dx
        inc cx
.v_pixel:
        mov [es:di], al
        add di, 320
        loop .v_pixel
.done:
        pop es
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        pop bp
        retf

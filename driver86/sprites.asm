; The sprite settings: the clip window and its saved copy, the colour-effect
; settings, the RemapTable and the SpriteColorTable.
cpu 8086

; SetSpriteClip(left, right, top, bottom): stored as given.
SetSpriteClip:
        push bp
        mov bp, sp
        push ax
        mov ax, arg(0)
        mov [cs:SPRITE_CLIP], ax
        mov ax, arg(1)
        mov [cs:SPRITE_CLIP + 2], ax
        mov ax, arg(2)
        mov [cs:SPRITE_CLIP + 4], ax
        mov ax, arg(3)
        mov [cs:SPRITE_CLIP + 6], ax
        pop ax
        pop bp
        retf

; SaveSpriteClipFull(): the window into the saved copy, then the whole page.
SaveSpriteClipFull:
        push si
        push di
        mov si, SPRITE_CLIP
        mov di, SAVED_SPRITE_CLIP
        call copy_clip
        push ax
        xor ax, ax
        mov [cs:SPRITE_CLIP], ax
        mov [cs:SPRITE_CLIP + 4], ax
        mov al, 40
        mov [cs:SPRITE_CLIP + 2], ax
        mov al, 200
        mov [cs:SPRITE_CLIP + 6], ax
        pop ax
        jmp short clip_copied

; RestoreSpriteClip(): the saved copy back into the window.
RestoreSpriteClip:
        push si
        push di
        mov si, SAVED_SPRITE_CLIP
        mov di, SPRITE_CLIP
        call copy_clip
clip_copied:
        pop di
        pop si
        retf

; The four words of a clip window from CS:SI to CS:DI. Changes SI, DI.
copy_clip:
        push cx
        push ds
        push es
        push cs
        pop ds
        push cs
        pop es
        mov cx, 4
        rep movsw
        pop es
        pop ds
        pop cx
        ret

; SetRemapPasses(n), SetShadowMode(mode): the byte setting from the low
; byte; AX = its previous value.
SetRemapPasses:
        push bp
        mov bp, sp
        mov al, arg(0)
        xchg al, [cs:REMAP_PASSES]
        xor ah, ah
        pop bp
        retf
SetShadowMode:
        push bp
        mov bp, sp
        mov al, arg(0)
        xchg al, [cs:SHADOW_MODE]
        xor ah, ah
        pop bp
        retf


; The two table setters: table_copy saves the registers and copies count
; bytes from the far pointer in argument 0 (nothing for a null one) into
; the working space at offset rel; table_return puts the registers back and
; returns. Each setter has its own copy of the code: a shared one costs a
; call, and a setter runs in at most 40 instructions.
%macro table_copy 2 ; rel, count
        push bp
        mov bp, sp
        push cx
        push si
        push di
        push ds
        push es
        lds si, arg(0)
        mov cx, ds
        or cx, si
        jz %%done
        push cs
        pop es
        mov di, IMAGE_SIZE + %1
        mov cx, %2
        rep movsb
%%done:
%endmacro

%macro table_return 0
        pop es
        pop ds
        pop di
        pop si
        pop cx
        pop bp
        retf
%endmacro

; SetRemapTable(table far): 256 bytes into the RemapTable; a null pointer
; only asks for the address. DX:AX = the RemapTable's far pointer.
SetRemapTable:
        table_copy REMAP_TABLE_REL, 256
        mov ax, IMAGE_SIZE + REMAP_TABLE_REL
        mov dx, [cs:LoadSegmentFixup]
        table_return

; SetSpriteColors(colours far): 16 bytes into the SpriteColorTable; a null
; pointer is ignored.
SetSpriteColors:
        table_copy SPRITE_COLOR_TABLE_REL, 16
        table_return

; --- Drawing -------------------------------------------------------------------
; The sprite's rectangle is clipped once against the window (itself moved
; into the page); the visible rows are then walked from the top, every
; opaque pixel stored in the record's order: plain pixels and one pass of
; the shadow by the row loops themselves, the rest through the pixel store.

; Working values (per call).
sp_rows         equ WORK86                  ; word: H, visible rows
sp_cut          equ WORK86 + 2              ; word: rows cut off at the top
sp_left         equ WORK86 + 4              ; word: S, pixels cut off at the left
sp_visible      equ WORK86 + 6              ; word: V
sp_right        equ WORK86 + 8              ; word: E, pixels cut off at the right
sp_width        equ WORK86 + 10             ; word: W, pixels a sprite row
sp_dest         equ WORK86 + 12             ; word: page offset of the first visible pixel
sp_units        equ WORK86 + 14             ; byte: the width in column units
sp_type         equ WORK86 + 15             ; byte
sp_put          equ WORK86 + 16             ; word: the pixel store's routine
sp_empty        equ WORK86 + 18             ; word: skip runs of no pixels met so far
sp_plain        equ WORK86 + 20             ; byte: 1 for plain stores, 2 for one pass of the shadow (forwards)
sp_rowbytes     equ WORK86 + 22             ; word: bytes a PackedSprite row
sp_mirror       equ WORK86 + 40             ; byte: 1 when drawn turned left to right
sp_step         equ WORK86 + 42             ; word: +1, or -1 for a mirrored RunSprite row
sp_lead         equ WORK86 + 44             ; word: the cut met first in a RunSprite row's codes
sp_trail        equ WORK86 + 46             ; word: the cut met last
sp_pairs        equ sp_lead                 ; word: a PackedSprite row's loop over whole bytes (not mirrored)
sp_row_at       equ sp_trail                ; word: the page offset of a PackedSprite row (not mirrored)
sp_colors       equ WORK86 + 24             ; 16 bytes: the colour table a PackedSprite is drawn through
sp_remapped     equ WORK86 + 48             ; 16 bytes: the same colours through the remap

; Skip runs of no pixels make no progress; a record with this many in one
; call is malformed, and its drawing stops after the last.
MAX_EMPTY_RUNS  equ 4000h

; %1 = word %1 moved into 0..%2.
%macro clamp_edge 2
        test %1, %1
        jns %%low
        xor %1, %1
%%low:
        cmp %1, %2
        jle %%high
        mov %1, %2
%%high:
%endmacro

; Clips the sprite of the drawer's arguments (page, sprite far, x, y)
; against the window. CF set when nothing is visible; otherwise the values
; above are set, ES is the page, DS:SI the sprite. Changes AX, BX, CX, DX,
; SI, DI, DS, ES.
sprite_clip:
        mov ax, [cs:SPRITE_CLIP]            ; left
        clamp_edge ax, 40
        mov bx, [cs:SPRITE_CLIP + 2]        ; right
        clamp_edge bx, 40
        sub bx, ax
        jle .none
        mov cl, 3
        shl ax, cl                          ; L
        shl bx, cl                          ; Wc
        mov cx, [cs:SPRITE_CLIP + 4]        ; top
        clamp_edge cx, 200
        mov dx, [cs:SPRITE_CLIP + 6]        ; bottom
        clamp_edge dx, 200
        cmp dx, cx
        jle .none
        mov si, arg(0)
        even_page si
        test si, si
        jz .none
        push si                             ; the page
        lds si, arg(1)
        push ax                             ; L
        mov al, [si]
        mov [cs:sp_type], al
        mov al, [si + 2]
        mov [cs:sp_units], al
        xor ah, ah
        add ax, ax
        add ax, ax
        add ax, ax
        mov [cs:sp_width], ax               ; W
        mov di, ax
        mov al, [si + 1]
        xor ah, ah
        xchg di, ax                         ; DI = H, AX = W
        test ax, ax
        pop ax                              ; L
        jz .drop
        test di, di
        jz .drop
        ; Top edge: AX L, BX Wc, CX top, DX bottom, DI H.
        mov word [cs:sp_cut], 0
        push bx
        mov bx, arg(4)                      ; y
        cmp bx, cx
        jge .top_in
        neg bx
        add bx, cx                          ; rows cut, unsigned
        cmp bx, di
        jae .drop_wc
        mov [cs:sp_cut], bx
        sub di, bx
        mov bx, cx                          ; y = top
.top_in:
        sub dx, bx                          ; room below
        jle .drop_wc
        cmp dx, di
        jae .rows
        mov di, dx
.rows:
        mov [cs:sp_rows], di
        add bx, bx
        mov di, [cs:RowOffsetTable + bx]
        add di, ax                          ; row start + L
        pop bx                              ; Wc
        ; Left edge: xr = x - L.
        mov cx, arg(3)                      ; x
        mov dx, [cs:sp_width]               ; V = W
        mov word [cs:sp_left], 0
        cmp cx, ax
        jge .left_in
        sub ax, cx                          ; S, unsigned
        cmp ax, dx
        jae .drop
        mov [cs:sp_left], ax
        sub dx, ax
        xor cx, cx                          ; xr = 0
        jmp short .right
.left_in:
        sub cx, ax                          ; xr
.right:
        add di, cx
        sub bx, cx                          ; m = Wc - xr
        jle .drop
        cmp bx, dx
        jae .visible
        mov dx, bx
.visible:
        mov [cs:sp_visible], dx
        mov [cs:sp_dest], di
        mov ax, [cs:sp_width]
        sub ax, [cs:sp_left]
        sub ax, dx
        mov [cs:sp_right], ax
        pop es                              ; the page
        clc
        ret
.drop_wc:
        pop bx
.drop:
        pop si
.none:
        stc
        ret

; The pixel store: AL = the colour (not 0) for page offset DI in ES.
; Changes AL.
put_plain:
        mov [es:di], al
        ret
put_shadow:
        mov al, [es:di]
put_remap:
        push bx
        push cx
        mov bx, IMAGE_SIZE + REMAP_TABLE_REL
        mov cl, [cs:REMAP_PASSES]
.pass:
        cs xlatb
        dec cl
        jnz .pass
        mov [es:di], al
        pop cx
        pop bx
        ret
; The page's pixel p = RipplePhase AND 7 to the right (the pixel itself
; where that would pass the page's end); RipplePhase = p + 1.
put_ripple:
        push bx
        mov bx, [cs:RIPPLE_PHASE]
        and bx, 7
        inc bx
        mov [cs:RIPPLE_PHASE], bx
        dec bx
        add bx, di
        cmp bx, 64000
        jb .inside
        mov bx, di
.inside:
        mov al, [es:bx]
        mov [es:di], al
        pop bx
        ret

; Picks the pixel store from ShadowMode and RemapPasses, and what the row
; loops store without it (sp_plain: plain, one pass of the shadow
; forwards). Changes AX.
choose_store:
        mov al, [cs:REMAP_PASSES]
        mov ah, 0
        cmp byte [cs:SHADOW_MODE], ah
        jne .shadowed
        mov word [cs:sp_put], put_remap
        test al, al
        jnz .chosen
        mov word [cs:sp_put], put_plain
        inc ah
        jmp short .chosen
.shadowed:
        mov word [cs:sp_put], put_shadow
        cmp al, 1
        jne .passes
        mov ah, 2                           ; one pass: stored in the drawers' loops
.passes:
        test al, al
        jnz .chosen
        mov word [cs:sp_put], put_ripple
.chosen:
        mov word [cs:sp_step], 1
        cmp byte [cs:sp_mirror], 0
        je .forwards
        mov ah, 0                           ; a mirrored row stores through the routine
        neg word [cs:sp_step]
.forwards:
        mov [cs:sp_plain], ah
        ret

; RunSprite codes at DS:SI (offsets wrap within the segment): passes over
; CX pixels (a stretch of literals by scanning for the next 0 byte with
; REPNE SCASB); DX = how far the last skip run reached beyond them. Nothing
; once the record has shown MAX_EMPTY_RUNS empty runs. Changes AX, CX.
run_skip:
        xor dx, dx
        jcxz .done
        push es
        push di
        mov ax, ds
        mov es, ax
        mov di, si
        xor ax, ax
.code:
        cmp word [cs:sp_empty], MAX_EMPTY_RUNS
        jae .stop
        repne scasb                         ; literals up to the next run, at most CX
        jne .stop                           ; CX literals and no run
        inc cx                              ; the run's 0 byte is no pixel
        mov dl, [di]
        inc di
        test dl, dl
        jnz .counted
        inc word [cs:sp_empty]
.counted:
        cmp dx, cx
        jae .beyond
        sub cx, dx
        jmp short .code
.stop:
        xor dx, dx
        jmp short .out
.beyond:
        sub dx, cx
.out:
        mov si, di
        pop di
        pop es
.done:
        ret

; One pass of the shadow for page pixel DI + %1 (ES the page), BH 0:
; through the RemapTable. Changes BL.
%macro shadow_pixel 1
        mov bl, [es:di + %1]
        mov bl, [cs:IMAGE_SIZE + REMAP_TABLE_REL + bx]
        mov [es:di + %1], bl
%endmacro

; Draws the next CX pixels of the codes at DS:SI to page offset DI on,
; rightwards (leftwards when mirrored); DX = how far the last skip run
; reached beyond them. Changes AX, BX, CX, DI.
run_draw:
        xor dx, dx
.code:
        jcxz .done
        cmp word [cs:sp_empty], MAX_EMPTY_RUNS
        jae .done
        cmp byte [si], 0
        jne .literals
.run:
        mov al, [si + 1]
        inc si
        inc si
        xor ah, ah
        test al, al
        jnz .counted
        inc word [cs:sp_empty]
.counted:
        cmp ax, cx
        jae .beyond
        cmp byte [cs:sp_mirror], 0
        jne .leftwards
        add di, ax
        sub cx, ax
        jmp short .code
.leftwards:
        sub di, ax
        sub cx, ax
        jmp short .code
.beyond:
        sub ax, cx
        mov dx, ax
.done:
        ret
.literals:
        cmp byte [cs:sp_plain], 1
        jne .not_plain
        ; Plain: the stretch's length by REPNE SCASB over the record, then
        ; REP MOVSB.
        mov bx, cx
        push es
        push di
        mov ax, ds
        mov es, ax
        mov di, si
        xor al, al
        repne scasb                         ; up to the run's 0 byte, at most CX pixels
        jne .all                            ; no run in reach: CX literals
        inc cx                              ; the 0 byte is no pixel
.all:
        pop di
        pop es
        sub bx, cx
        xchg bx, cx                         ; CX the stretch, BX the pixels after it
        rep movsb
        mov cx, bx
        jcxz .done
        jmp short .run                      ; SI is at the run that ends the stretch
.not_plain:
        ja .shadow_stretch
.effect:
        lodsb
        call [cs:sp_put]
        add di, [cs:sp_step]
        dec cx
        jz .done
        cmp byte [si], 0
        jne .effect
        jmp short .run
.shadow_stretch:                            ; one pass of the shadow
        xor bx, bx
.shadow:
        inc si
        shadow_pixel 0
        inc di
        dec cx
        jz .done
        cmp byte [si], 0
        jne .shadow
        jmp .run

; The visible rows of a RunSprite (DS:SI its record, ES the page). The
; codes of a row start at its left edge (mirrored: at the page's right): the
; cut met first is passed over, the visible pixels drawn, the other cut
; (less what a skip run already passed) passed over to reach the next row.
run_rows:
        add si, 4
        mov word [cs:sp_empty], 0
        mov bp, [cs:sp_cut]
.cut_row:
        test bp, bp
        jz .cut_done
        mov cx, [cs:sp_width]
        call run_skip
        dec bp
        jmp short .cut_row
.cut_done:
        mov bp, [cs:sp_dest]                ; the row start: mirrored, its rightmost visible pixel
        cmp byte [cs:sp_mirror], 0
        je .row
        add bp, [cs:sp_visible]
        dec bp
.row:
        cmp word [cs:sp_empty], MAX_EMPTY_RUNS
        jae .done
        mov di, bp
        mov cx, [cs:sp_visible]             ; pixels to show
        cmp word [cs:sp_lead], 0
        je .show
        push cx
        mov cx, [cs:sp_lead]
        call run_skip
        pop cx
        cmp dx, cx
        jb .partly
        sub dx, cx                          ; no pixel of the row shows
        jmp short .right_cut
.partly:
        sub cx, dx
        cmp byte [cs:sp_mirror], 0
        jne .from_right
        add di, dx
        jmp short .show
.from_right:
        sub di, dx
.show:
        call run_draw
.right_cut:                                 ; DX passed beyond what is shown
        mov bx, [cs:sp_trail]               ; what is left to pass after the visible part
        sub bx, dx
        jbe .next
        mov cx, bx
        call run_skip
.next:
        add bp, 320
        dec word [cs:sp_rows]
        jnz .row
.done:
        ret

; A PackedSprite byte AL: AL = its left pixel's colour (the high nibble's),
; AH = its right one's, through the colour table at sp_colors. BH is 0;
; changes BL.
%macro packed_colours 0
        mov bl, al
        and bl, 15
        mov ah, [cs:sp_colors + bx]
        mov bl, al
        mov bl, [cs:NibbleSwapTable + bx]
        and bl, 15
        mov al, [cs:sp_colors + bx]
%endmacro

; The ripple for page pixel DI + %1 (ES the page) into %2 and back: the
; pixel (DH AND 7) to the right (the pixel itself where that would pass the
; page's end); DH = that distance + 1. BH is 0; changes BL, BP.
%macro ripple_pixel 2
        and dh, 7
        mov bl, dh
        inc dh
        lea bp, [bx + di + %1]
        cmp bp, 64000
        jb %%inside
        lea bp, [di + %1]
%%inside:
        mov %2, [es:bp]
        mov [es:di + %1], %2
%endmacro

; The visible rows of a PackedSprite (DS:SI its record, ES the page)
; through the colour table at sp_colors: a lone low nibble first when the
; first visible column is odd, then whole bytes, then a lone high nibble.
; The whole bytes go through a loop of the effect's own: plain (a word
; store where both pixels are opaque), one pass of the shadow, the ripple
; (its phase in DH, stored back after the row), or the pixel store for the
; others. A byte 0 draws nothing when colour 0 is transparent.
packed_rows:
        mov al, [cs:sp_units]
        xor ah, ah
        add ax, ax
        add ax, ax                          ; bytes a row
        mov [cs:sp_rowbytes], ax
        mul word [cs:sp_cut]
        add si, ax
        add si, 20
        mov ax, [cs:sp_left]
        shr ax, 1
        add si, ax                          ; the first visible pixel's byte
        mov ax, [cs:sp_dest]
        mov [cs:sp_row_at], ax
        mov ax, .plain_pair
        cmp byte [cs:sp_plain], 1
        je .pairs_known
        mov ax, .shadow_pair
        ja .pairs_known
        mov ax, .ripple_pairs
        cmp word [cs:sp_put], put_ripple
        je .pairs_known
        mov ax, .stored_pair
.pairs_known:
        mov [cs:sp_pairs], ax
        xor bx, bx
.row:
        push si
        mov di, [cs:sp_row_at]
        mov dx, [cs:sp_visible]
        test byte [cs:sp_left], 1
        jz .bytes
        lodsb                               ; the byte's second pixel alone
        and al, 15
        mov bl, al
        mov al, [cs:sp_colors + bx]
        test al, al
        jz .first_done
        call [cs:sp_put]
.first_done:
        inc di
        dec dx
.bytes:
        mov cx, dx
        shr cx, 1                           ; whole bytes
        jz .last
        jmp [cs:sp_pairs]
.plain_pair:
        lodsb
        test al, al
        jz .plain_zero
.plain_byte:
        packed_colours
        test al, al
        jz .plain_left_clear
        test ah, ah
        jz .plain_left_only
        stosw
        loop .plain_pair
        jmp short .last
.plain_left_only:
        stosb
        inc di
        loop .plain_pair
        jmp short .last
.plain_left_clear:
        test ah, ah
        jz .plain_clear
        mov [es:di + 1], ah
        jmp short .plain_clear
.plain_zero:
        cmp byte [cs:sp_colors], 0
        jne .plain_byte
.plain_clear:
        inc di
        inc di
        loop .plain_pair
.last:
        test dl, 1
        jz .row_done                        ; the byte's first pixel alone
        lodsb
        mov bl, al
        mov bl, [cs:NibbleSwapTable + bx]
        and bl, 15
        mov al, [cs:sp_colors + bx]
        test al, al
        jz .row_done
        call [cs:sp_put]
.row_done:
        pop si
        add si, [cs:sp_rowbytes]
        add word [cs:sp_row_at], 320
        dec word [cs:sp_rows]
        jnz .row
        ret
.shadow_pair:
        lodsb
        test al, al
        jz .shadow_zero
.shadow_byte:
        packed_colours
        test al, al
        jz .shadow_right
        shadow_pixel 0
.shadow_right:
        test ah, ah
        jz .shadow_clear
        shadow_pixel 1
.shadow_clear:
        inc di
        inc di
        loop .shadow_pair
        jmp short .last
.shadow_zero:
        cmp byte [cs:sp_colors], 0
        je .shadow_clear
        jmp short .shadow_byte
.ripple_pairs:
        mov dh, [cs:RIPPLE_PHASE]
        and dh, 7
        or dh, 80h                          ; no pixel stored yet
.ripple_pair:
        lodsb
        test al, al
        jz .ripple_zero
.ripple_byte:
        packed_colours
        test al, al
        jz .ripple_right
        ripple_pixel 0, al
.ripple_right:
        test ah, ah
        jz .ripple_clear
        ripple_pixel 1, ah
.ripple_clear:
        inc di
        inc di
        loop .ripple_pair
        test dh, dh
        js .ripple_kept
        mov [cs:RIPPLE_PHASE], dh
        mov byte [cs:RIPPLE_PHASE + 1], 0
.ripple_kept:
        jmp .last
.ripple_zero:
        cmp byte [cs:sp_colors], 0
        je .ripple_clear
        jmp short .ripple_byte
.stored_pair:
        lodsb
        packed_colours
        test al, al
        jz .left_done
        call [cs:sp_put]
.left_done:
        inc di
        mov al, ah
        test al, al
        jz .right_done
        call [cs:sp_put]
.right_done:
        inc di
        loop .stored_pair
        jmp .last

; The visible rows of a PackedSprite turned left to right: each row from
; the byte of the leftmost visible page pixel (sprite column W - 1 - S)
; backwards, the low nibble of a byte first; a lone high nibble first when
; that column is even, a lone low nibble last when needed.
packed_rows_mirrored:
        mov al, [cs:sp_units]
        xor ah, ah
        add ax, ax
        add ax, ax                          ; bytes a row
        mov [cs:sp_rowbytes], ax
        mul word [cs:sp_cut]
        add si, ax
        add si, 20
        mov ax, [cs:sp_width]
        dec ax
        sub ax, [cs:sp_left]                ; the leftmost visible pixel's column
        mov [cs:sp_lead], ax
        shr ax, 1
        add si, ax
        mov bp, [cs:sp_dest]
        xor bx, bx
.row:
        push si
        mov di, bp
        mov dx, [cs:sp_visible]
        test byte [cs:sp_lead], 1
        jnz .bytes
        mov bl, [si]                        ; the byte's first pixel alone
        dec si
        mov bl, [cs:NibbleSwapTable + bx]
        and bl, 15
        mov al, [cs:sp_colors + bx]
        test al, al
        jz .first_done
        call [cs:sp_put]
.first_done:
        inc di
        dec dx
.bytes:
        mov cx, dx
        shr cx, 1
        jz .last
.pair:
        mov al, [si]
        dec si
        mov bl, al
        and bl, 15
        mov ah, [cs:sp_colors + bx]         ; the left pixel: the byte's low nibble
        mov bl, al
        mov bl, [cs:NibbleSwapTable + bx]
        and bl, 15
        mov al, [cs:sp_colors + bx]         ; the right one: its high nibble
        test ah, ah
        jz .left_done
        xchg al, ah
        call [cs:sp_put]                    ; keeps AH
        mov al, ah
.left_done:
        inc di
        test al, al
        jz .right_done
        call [cs:sp_put]
.right_done:
        inc di
        loop .pair
.last:
        test dl, 1
        jz .row_done                        ; the byte's second pixel alone
        mov bl, [si]
        and bl, 15
        mov al, [cs:sp_colors + bx]
        test al, al
        jz .row_done
        call [cs:sp_put]
.row_done:
        pop si
        add si, [cs:sp_rowbytes]
        add bp, 320
        dec word [cs:sp_rows]
        jnz .row
        ret

; Notes whether the drawing is mirrored (1) or not (0).
%macro mirroring 1
        mov byte [cs:sp_mirror], %1
%endmacro

; DrawSprite(page, sprite far, x, y), DrawSpriteMirrored the same turned
; left to right within the same rectangle.
DrawSprite:
        mirroring 0
        jmp short draw_sprite
DrawSpriteMirrored:
        mirroring 1
draw_sprite:
        save_all
        call sprite_clip
        jc .done
        call choose_store
        cmp byte [cs:sp_type], 0
        jne .packed
        ; The RunSprite cuts in the order the codes meet them.
        mov ax, [cs:sp_left]
        mov bx, [cs:sp_right]
        cmp byte [cs:sp_mirror], 0
        je .order
        xchg ax, bx
.order:
        mov [cs:sp_lead], ax
        mov [cs:sp_trail], bx
        call run_rows
        jmp short .done
.packed:
        ; The sprite's own colour table, read wrapping within its segment.
        push si
        push es
        add si, 4
        push cs
        pop es
        mov di, sp_colors
        mov cx, 16
        rep movsb
        pop es
        pop si
        call packed_drawer
.done:
        restore_all_retf

; The PackedSprite rows, mirrored or not. Through the remap without a
; shadow, the 16 colours are remapped once for the call and drawn plain,
; unless an opaque colour becomes 0 (every pixel then goes through the
; remap).
packed_drawer:
        cmp word [cs:sp_put], put_remap
        jne .drawn_as_chosen
        push ds
        push es
        push si
        mov ax, cs
        mov ds, ax
        mov es, ax
        mov bx, IMAGE_SIZE + REMAP_TABLE_REL
        mov si, sp_colors
        mov di, sp_remapped
        mov dx, 16
.colour:
        lodsb
        test al, al
        jz .remapped
        mov cl, [REMAP_PASSES]
.pass:
        xlatb
        dec cl
        jnz .pass
        test al, al
        jz .keep                            ; an opaque colour remapped to 0
.remapped:
        stosb
        dec dx
        jnz .colour
        mov si, sp_remapped
        mov di, sp_colors
        mov cx, 8
        rep movsw
        mov word [cs:sp_put], put_plain
        mov al, [sp_mirror]
        xor al, 1
        mov [sp_plain], al                  ; a mirrored row stores through the routine
.keep:
        pop si
        pop es
        pop ds
.drawn_as_chosen:
        cmp byte [cs:sp_mirror], 0
        jne .mirrored
        jmp packed_rows
.mirrored:
        jmp packed_rows_mirrored

; DrawPackedSpriteRecolored(page, sprite far, x, y): a PackedSprite through
; the SpriteColorTable; RipplePhase = x first, whatever is drawn; a
; RunSprite draws nothing. DrawPackedSpriteRecoloredMirrored the same
; turned left to right.
DrawPackedSpriteRecolored:
        mirroring 0
        jmp short draw_recolored
DrawPackedSpriteRecoloredMirrored:
        mirroring 1
draw_recolored:
        save_all
        mov ax, arg(3)
        mov [cs:RIPPLE_PHASE], ax
        lds si, arg(1)
        cmp byte [si], 0
        je .done
        call sprite_clip
        jc .done
        call choose_store
%assign c 0
%rep 8
        mov ax, [cs:IMAGE_SIZE + SPRITE_COLOR_TABLE_REL + c]
        mov [cs:sp_colors + c], ax
%assign c c + 2
%endrep
        call packed_drawer
.done:
        restore_all_retf

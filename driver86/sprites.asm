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
        push ax
        mov ax, [cs:SPRITE_CLIP]
        mov [cs:SAVED_SPRITE_CLIP], ax
        mov ax, [cs:SPRITE_CLIP + 2]
        mov [cs:SAVED_SPRITE_CLIP + 2], ax
        mov ax, [cs:SPRITE_CLIP + 4]
        mov [cs:SAVED_SPRITE_CLIP + 4], ax
        mov ax, [cs:SPRITE_CLIP + 6]
        mov [cs:SAVED_SPRITE_CLIP + 6], ax
        xor ax, ax
        mov [cs:SPRITE_CLIP], ax
        mov [cs:SPRITE_CLIP + 4], ax
        mov word [cs:SPRITE_CLIP + 2], 40
        mov word [cs:SPRITE_CLIP + 6], 200
        pop ax
        retf

; RestoreSpriteClip(): the saved copy back into the window.
RestoreSpriteClip:
        push ax
        mov ax, [cs:SAVED_SPRITE_CLIP]
        mov [cs:SPRITE_CLIP], ax
        mov ax, [cs:SAVED_SPRITE_CLIP + 2]
        mov [cs:SPRITE_CLIP + 2], ax
        mov ax, [cs:SAVED_SPRITE_CLIP + 4]
        mov [cs:SPRITE_CLIP + 4], ax
        mov ax, [cs:SAVED_SPRITE_CLIP + 6]
        mov [cs:SPRITE_CLIP + 6], ax
        pop ax
        retf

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


; SetRemapTable(table far): 256 bytes into the RemapTable; a null pointer
; only asks for the address. DX:AX = the RemapTable's far pointer.
SetRemapTable:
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
        jz .done
        mov cx, cs
        mov es, cx
        mov di, IMAGE_SIZE + REMAP_TABLE_REL
        mov cx, 256
        rep movsb
.done:
        mov ax, IMAGE_SIZE + REMAP_TABLE_REL
        mov dx, [cs:LoadSegmentFixup]
        pop es
        pop ds
        pop di
        pop si
        pop cx
        pop bp
        retf

; SetSpriteColors(colours far): 16 bytes into the SpriteColorTable; a null
; pointer is ignored.
SetSpriteColors:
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
        jz .done
        mov cx, cs
        mov es, cx
        mov di, IMAGE_SIZE + SPRITE_COLOR_TABLE_REL
        mov cx, 16
        rep movsb
.done:
        pop es
        pop ds
        pop di
        pop si
        pop cx
        pop bp
        retf

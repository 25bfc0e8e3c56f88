; Palette services: palettes to the VGA DAC, and shade tables built into the
; RemapTable by nearest-colour search.
cpu 8086

; SetPalette(palette far, first, last): entries first..last to the DAC, the
; index to port 3C8h, then three bytes an entry to 3C9h, read from the
; palette wrapping within its segment. An index above 255 is cut to 255; a
; range then empty sends nothing.
SetPalette:
        push bp
        mov bp, sp
        push ax
        push cx
        push dx
        push si
        push ds
        mov cx, arg(3)                      ; last
        cmp cx, 255
        jbe .last
        mov cx, 255
.last:
        mov ax, arg(2)                      ; first
        cmp ax, cx
        ja .done
        sub cx, ax
        inc cx
        mov dx, cx
        add cx, cx
        add cx, dx                          ; bytes
        lds si, arg(0)
        mov dx, ax
        add dx, dx
        add dx, ax
        add si, dx                          ; entry first
        mov dx, 3C8h
        out dx, al
        inc dx
.byte:
        lodsb
        out dx, al
        loop .byte
.done:
        pop ds
        pop si
        pop dx
        pop cx
        pop ax
        pop bp
        retf

; Working values of BuildShadeTable, meaningful during one call.
bst_base        equ WORK86                  ; word: the palette's offset
bst_end         equ WORK86 + 2              ; word: the palette's offset + 768
bst_exclude     equ WORK86 + 4              ; word: the pointer after colour i, or one that never occurs
bst_best        equ WORK86 + 6              ; word: the pointer after the best candidate
bst_colour      equ WORK86 + 8              ; word: the pointer to colour i
bst_index       equ WORK86 + 10             ; word: i
bst_after_ref   equ WORK86 + 12             ; word: the pointer after the reference colour
bst_ref         equ WORK86 + 14             ; 3 bytes: the reference colour
bst_k           equ WORK86 + 17             ; byte: the factor halved

; One candidate j at DS:SI (moved past it): its distance from the target
; (DL, DH, BL) in DI, summed a channel at a time (a signed byte difference
; squared by IMUL), dropped as soon as the sum passes the best distance BP;
; taken on a distance no greater unless it is colour i (SI then equals
; bst_exclude).
%macro bst_channel 1
        lodsb
        sub al, %1
        imul al
%endmacro
%macro bst_candidate 0
        bst_channel dl
        cmp ax, bp
        ja %%pass2                          ; red alone is too far
        mov di, ax
        bst_channel dh
        add di, ax
        cmp di, bp
        ja %%pass1
        bst_channel bl
        add di, ax
        cmp di, bp
        ja %%next
        cmp si, [cs:bst_exclude]
        je %%next
        mov bp, di
        mov [cs:bst_best], si
        jmp short %%next
%%pass1:
        inc si
        jmp short %%next
%%pass2:
        add si, 2
%%next:
%endmacro

; BuildShadeTable(palette far, copy far, reference, factor): RemapTable[0] =
; 0, and for every colour i = 1..255 the index j = 1..255 of the colour
; nearest to the target colour, i moved floor(d k / 128) toward the
; reference colour per channel (d = v - r as a signed byte, k = factor's low
; byte halved); distances are sums of squared signed byte differences; ties
; go to the higher index; i itself is no candidate unless it is the
; reference. Then the table into the copy unless that is null. A null
; palette or a reference above 255 builds nothing. DX:AX = the RemapTable's
; far pointer on every path.
BuildShadeTable:
        push bp
        mov bp, sp
        push bx
        push cx
        push si
        push di
        push ds
        push es
        mov ax, arg(0)
        or ax, arg(1)
        jz .result
        mov ax, arg(4)                      ; reference
        cmp ax, 255
        ja .result
        mov cl, arg(5)
        shr cl, 1
        mov [cs:bst_k], cl
        lds si, arg(0)
        mov [cs:bst_base], si
        lea dx, [si + 768]
        mov [cs:bst_end], dx
        mov dx, ax
        add ax, ax
        add ax, dx
        add si, ax                          ; the reference colour
        lodsb
        mov [cs:bst_ref], al
        lodsb
        mov [cs:bst_ref + 1], al
        lodsb
        mov [cs:bst_ref + 2], al
        mov [cs:bst_after_ref], si
        mov byte [cs:IMAGE_SIZE + REMAP_TABLE_REL], 0
        mov si, [cs:bst_base]
        add si, 3
        mov [cs:bst_colour], si
        mov word [cs:bst_index], 1
.colour:
        ; The target colour: DL red, DH green, BL blue.
        mov si, [cs:bst_colour]
%macro bst_target 1
        lodsb
        mov cl, al
        sub al, [cs:bst_ref + %1]
        imul byte [cs:bst_k]
        shl ax, 1
        sub cl, ah
%endmacro
        bst_target 0
        mov dl, cl
        bst_target 1
        mov dh, cl
        bst_target 2
        mov bl, cl
        cmp si, [cs:bst_after_ref]
        jne .exclude
        mov si, [cs:bst_base]
        inc si                              ; i is the reference: it is a candidate
.exclude:
        mov [cs:bst_exclude], si
        mov si, [cs:bst_after_ref]
        mov [cs:bst_best], si               ; the reference until a candidate is taken
        mov bp, 0FFFFh                      ; the best distance
        mov si, [cs:bst_base]
        add si, 3
.candidate:
        bst_candidate
        cmp si, [cs:bst_end]
        jne .candidate
.found:
        mov ax, [cs:bst_best]
        sub ax, [cs:bst_base]
        sub ax, 3
        mov cl, 3
        div cl                              ; AL = the best index
        mov di, [cs:bst_index]
        mov [cs:IMAGE_SIZE + REMAP_TABLE_REL + di], al
        add word [cs:bst_colour], 3
        inc di
        mov [cs:bst_index], di
        cmp di, 256
        jne .colour
        mov bp, sp
        add bp, 12                          ; the frame again
        les di, arg(2)                      ; the copy
        mov ax, es
        or ax, di
        jz .result
        mov ax, cs
        mov ds, ax
        mov si, IMAGE_SIZE + REMAP_TABLE_REL
        mov cx, 256
        rep movsb
.result:
        mov ax, IMAGE_SIZE + REMAP_TABLE_REL
LoadSegmentFixup equ $ + 1                  ; the load segment, by the file's last relocation
        mov dx, strict word 0
        pop es
        pop ds
        pop di
        pop si
        pop cx
        pop bx
        pop bp
        retf

; The frame: EntryQuery, Bind (with the CPU test that picks the bulk paths),
; the entries that do nothing, and the return for slots not written yet.
cpu 8086

; BX = the paragraphs the driver occupies, AX = Bind's offset.
EntryQueryBody:
        mov bx, MEMORY_PARAGRAPHS
        mov ax, Bind
        retf

; Bind(table far): exchanges the slots with the host's table, slot by slot.
; A slot the host supplies (either word non-zero) is copied into the
; driver's table; a null one receives the driver's offset with the calling
; segment, unless the driver has nothing there either, which stops the
; exchange with the carry flag set. Also notes once whether the CPU has the
; 386's 32-bit string moves.
Bind:
        cld
        push bp
        mov bp, sp
        push ax
        push bx
        push cx
        push dx
        push di
        push es
        ; The CPU test of the period: an 8086 shows flag bits 12..15 always
        ; set, a 286 in real mode always clear; a 386 keeps what is set.
        ; Only those bits change, and the flags are put back as they were.
        pushf
        pushf
        pop ax
        and ax, 0FFFh
        push ax
        popf
        pushf
        pop ax
        and ax, 0F000h
        cmp ax, 0F000h
        je .cpu_known                       ; AL = 0: an 8086 or 8088
        or ax, 0F000h
        push ax
        popf
        pushf
        pop ax
        test ax, 0F000h
        mov al, 0
        jz .cpu_known                       ; a 286
        inc ax                              ; a 386 or later
.cpu_known:
        popf
        mov [cs:CPU_PATH], al

        les di, arg(0)
        mov bx, SLOT_TABLE
        mov cx, [cs:SLOT_COUNT]
        jcxz .bound
.slot:
        mov ax, [es:di]
        mov dx, [es:di + 2]
        push ax
        or ax, dx
        pop ax
        jz .host_null
        mov [cs:bx], ax                     ; the host supplies it
        mov [cs:bx + 2], dx
        jmp short .next
.host_null:
        mov ax, [cs:bx]
        test ax, ax
        jz .failed                          ; nothing on either side
        mov [es:di], ax
        mov [es:di + 2], cs
.next:
        add di, 4
        add bx, 4
        loop .slot
.bound:
        clc
        jmp short .done
.failed:
        stc
.done:
        pop es
        pop di
        pop dx
        pop cx
        pop bx
        pop ax
        pop bp
        retf

; The entries that do nothing; NoOp29 builds a stack frame and drops it.
NoOp19:
NoOp20:
NoOp24:
NoOp25:
NoOp30:
NoOp32:
NoOp33:
NoOp34:
NoOp35:
NoOp42:
NoOp50:
        retf
NoOp29:
        push bp
        mov bp, sp
        pop bp
        retf

; DX:AX = 0.
ZeroQuery:
        xor ax, ax
        cwd
        retf

; The slots of entries this file does not have yet.
Unimplemented:
        retf

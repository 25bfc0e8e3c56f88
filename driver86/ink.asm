; The one-ink stores of DrawText's glyph rows, as macros that
; vga13_86.asm places in the gaps after the frame's code and the constant
; tables.
cpu 8086

; A glyph row's nibble in one colour: ink_high + 2n stores the ink (AH) at
; DI + 0..3 for the set bits of n (bit 3 leftmost), ink_low + 2n at
; DI + 4..7; each keeps every register. A routine stores its nibble's
; leftmost pixel and goes on as the routine of the nibble without it.
%macro ink_at 1
        mov [es:di + %1], ah
%endmacro

; The 16 routines of one set: %1 their names' stem, %2 the pixel offset of
; bit 3. ink_chains holds the routines that share their stores; ink_jumps
; the three that store one pixel and jump into them, which may lie apart.
%macro ink_chains 2
%{1}15: ink_at %2
%{1}7:  ink_at %2 + 1
%{1}3:  ink_at %2 + 2
%{1}1:  ink_at %2 + 3
%{1}0:  ret
%{1}14: ink_at %2
%{1}6:  ink_at %2 + 1
%{1}2:  ink_at %2 + 2
        ret
%{1}13: ink_at %2
%{1}5:  ink_at %2 + 1
        jmp short %{1}1
%{1}12: ink_at %2
%{1}4:  ink_at %2 + 1
        ret
%{1}8:  ink_at %2
        ret
%endmacro
%macro ink_jumps 2
%{1}11: ink_at %2
        jmp %{1}3
%{1}10: ink_at %2
        jmp %{1}2
%{1}9:  ink_at %2
        jmp %{1}1
%endmacro

; The table of one set: %1 its name, %2 the routines' stem.
%macro ink_table 2
%1:
%assign n 0
%rep 16
        dw %{2}%[n]
%assign n n + 1
%endrep
%endmacro

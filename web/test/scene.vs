# The fixture both the node and the browser tests draw, and vga13 run too:
# fills, lines, pixels, a palette, a grabbed sprite drawn plain and
# mirrored, a block copy.
call ClearPage
call FillRect 0 0 319 199 1
call FillRect -20 150 60 230 4
call DrawLine 0 0 319 199 14
call DrawLine 319 0 0 199 15
call PutPixel 160 100 2
# colours 16..18 from the palette at A000:0000 (colour n at offset 3n)
poke 0xA000:48 63 0 0 0 63 0 0 0 63
call SetPalette 0xA000:0 16 18
page 1 0x2000                         # let the grab see page 0
current 0
call FillRect 10 10 40 40 16
call FillRect 20 20 30 30 17
call GrabRunSprite 1 1 4 32
call SetSpriteClip 0 40 0 200
call DrawSprite 0 0xE000:0 200 20
call DrawSpriteMirrored 0 0xE000:0 250 20
call CopyRect 0 0 100 100 50 40 0 0

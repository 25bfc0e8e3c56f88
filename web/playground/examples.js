// The playground's example scripts. The files they load (files/ball.spr,
// files/small.fnt) are made by scripts/web.sh with the native tools, as
// docs/manual/scripts.md makes them; the demo scene's script
// (files/demo.vs) by vga13_scene_script (web/scene_script.cpp).
export const EXAMPLES = [
  {
    name: 'The demo scene (vga13 demo)',
    files: [],
    scriptFile: 'demo.vs',
  },
  {
    name: 'A ball, its mirror image and a caption (the manual\'s walk-through)',
    files: ['ball.spr', 'small.fnt'],
    script: `# A red ball on a blue page, its mirror image and a caption.
call ClearPage
call FillRect 0 0 319 199 1          # colour 1 over the whole page
call SetSpriteClip 0 40 0 200        # sprites are clipped away until this
load 0xA000:0 ball.spr               # from vga13 sprite encode
call DrawSprite 0 0xA000:0 100 84
call DrawSpriteMirrored 0 0xA000:0 188 84
font 0xB000:0
load 0xB000:0 small.fnt              # from vga13 font
poke 0xA100:0 98 97 108 108 0        # "ball", ending in 0
call DrawText 0xA100:0 144 130 15 0  # white, background left alone
`,
  },
  {
    name: 'Lines, boxes, a palette and a grabbed sprite',
    files: [],
    script: `# Fills, lines, a pixel, three colours of our own, and a sprite grabbed
# from the page and drawn plain and mirrored.
call ClearPage
call FillRect 0 0 319 199 1
call FillRect -20 150 60 230 4
call DrawLine 0 0 319 199 14
call DrawLine 319 0 0 199 15
call PutPixel 160 100 2
# colours 16..18 from the palette at A000:0000 (colour n at offset 3n)
poke 0xA000:48 63 0 0 0 63 0 0 0 63
call SetPalette 0xA000:0 16 18
page 1 0x2000                        # let the grab see page 0
call FillRect 10 10 40 40 16
call FillRect 20 20 30 30 17
call GrabRunSprite 1 1 4 32          # its far pointer: DX:AX
call SetSpriteClip 0 40 0 200
call DrawSprite 0 0xE000:0 200 20
call DrawSpriteMirrored 0 0xE000:0 250 20
call CopyRect 0 0 100 100 50 40 0 0
`,
  },
];

#include "scene/scene.h"

#include "machine/vga_palette.h"
#include "scene/fonts.h"

namespace vga13::scene {
namespace {

// Records are built here before they are placed in far memory.
uint8_t gScratch[6144];

// Appends bytes to gScratch.
struct Builder {
  uint16_t n = 0;
  void put(uint8_t b) {
    if (n < sizeof gScratch) gScratch[n++] = b;
  }
  void put(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    put(a);
    put(b);
    put(c);
    put(d);
  }
  Far place(Port& port) const { return port.place(gScratch, n); }
};

uint16_t length(const char* s) {
  uint16_t n = 0;
  while (s[n]) ++n;
  return n;
}

Far placeString(Port& port, const char* s) { return port.place(s, uint16_t(length(s) + 1)); }

unsigned isqrt(unsigned v) {
  unsigned r = 0;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

int iabs(int v) { return v < 0 ? -v : v; }

// round(22 sin(6k degrees)) and round(20000 sin(5k degrees)), k = 0..: the
// dotted circle and the fan of lines.
constexpr int8_t kSin6[16] = {0, 2, 5, 7, 9, 11, 13, 15, 16, 18, 19, 20, 21, 22, 22, 22};
constexpr int16_t kSin5[19] = {0,     1743,  3473,  5176,  6840,  8452,  10000, 11472, 12856, 14142,
                               15321, 16383, 17321, 18126, 18794, 19319, 19696, 19924, 20000};

// Sine and cosine of a multiple of the table's step, for a full turn of
// 4 * (size - 1) steps.
template <class T, unsigned N>
int sinSteps(const T (&t)[N], int k) {
  const int q = N - 1;
  k %= 4 * q;
  if (k < q) return t[k];
  if (k < 2 * q) return t[2 * q - k];
  if (k < 3 * q) return -t[k - 2 * q];
  return -t[4 * q - k];
}
template <class T, unsigned N>
int cosSteps(const T (&t)[N], int k) {
  return sinSteps(t, k + int(N - 1));
}

// A shaded ball, 32 x 32, as a RunSprite: greys 16..31.
Far ball(Port& port) {
  Builder b;
  b.put(0, 32, 4, 32);
  for (int y = 0; y < 32; ++y) {
    int run = 0;
    auto flush = [&] {
      for (; run > 0; run -= 255) {
        b.put(0);
        b.put(uint8_t(run > 255 ? 255 : run));
      }
      run = 0;
    };
    for (int x = 0; x < 32; ++x) {
      const int dx = 2 * x - 31, dy = 2 * y - 31;
      if (dx * dx + dy * dy > 31 * 31) {
        ++run;
        continue;
      }
      flush();
      const unsigned light = isqrt(unsigned((x - 10) * (x - 10) + (y - 10) * (y - 10)));
      const unsigned step = light * 15 / 28;
      b.put(uint8_t(31 - (step > 15 ? 15 : step)));
    }
    flush();
  }
  return b.place(port);
}

// An arrow pointing right, 24 x 16, as a PackedSprite: 1 outline, 2 fill.
Far arrow(Port& port) {
  Builder b;
  b.put(1, 16, 3, 16);
  const uint8_t colours[16] = {0, 15, 40};
  for (uint8_t c : colours) b.put(c);
  for (int y = 0; y < 16; ++y) {
    uint8_t row[24] = {};
    for (int x = 0; x < 24; ++x) {
      const bool shaft = x < 14 && y >= 5 && y <= 10;
      const bool head = x >= 14 && 4 * iabs(2 * y - 15) <= 3 * 2 * (23 - x);
      if (shaft || head) row[x] = 2;
    }
    uint8_t edged[24];
    for (int x = 0; x < 24; ++x) {
      const bool inside = row[x] == 2;
      const bool edge = inside && (x == 0 || y == 0 || y == 15 || x == 23 || row[x - 1] == 0 || row[x + 1] == 0);
      edged[x] = edge ? 1 : row[x];
    }
    for (int x = 0; x < 24; x += 2) b.put(uint8_t(edged[x] << 4 | edged[x + 1]));
  }
  return b.place(port);
}

// Each colour one step darker: the remap table of the sprite corner.
Far darker(Port& port) {
  uint8_t t[256];
  for (int c = 0; c < 256; ++c) {
    if (c >= 16 && c < 32) t[c] = uint8_t(c - 6 < 16 ? 16 : c - 6);
    else if (c >= 32 && c < 176) t[c] = uint8_t(c + 72);
    else if (c >= 176 && c < 248) t[c] = 0;
    else if (c >= 248) t[c] = 22;  // the sky's shadow: a dark grey
    else t[c] = uint8_t(c == 0 ? 0 : 16);
  }
  return port.place(t, 256);
}

// The standard palette with a sunset in 248..255 (black in the standard
// one), so that the scene's sky shows that SetPalette reached the DAC.
Far palette(Port& port) {
  uint8_t p[768];
  makeDefaultVgaPalette(p);
  for (int i = 0; i < 8; ++i) {
    p[3 * (248 + i)] = uint8_t(63 - i * 3);
    p[3 * (248 + i) + 1] = uint8_t(20 + i * 4);
    p[3 * (248 + i) + 2] = uint8_t(24 + i * 5);
  }
  return port.place(p, 768);
}

// The sky, ground and swatches of pair 1, in x 0..159, y 40..99 and
// everything under the other parts.
void drawBackground(Port& p) {
  p.ClearPage();
  for (int band = 0; band < 8; ++band) p.FillRect(0, band * 12, 319, band * 12 + 11, 248 + band);
  p.FillRect(0, 96, 319, 199, 2);
  // The 256 colours as a 16 x 16 swatch, a rectangle partly off the page, a
  // dotted circle of single pixels, and a copy of the swatch's corner.
  for (int c = 0; c < 256; ++c) {
    const int x = 4 + (c % 16) * 5, y = 46 + (c / 16) * 3;
    p.FillRect(x, y, x + 4, y + 2, c);
  }
  p.FillRect(-20, 92, 30, 130, 6);
  for (int k = 0; k < 60; ++k) p.PutPixel(130 + cosSteps(kSin6, k), 70 + sinSteps(kSin6, k), 14);
  p.CopyRect(4, 46, 88, 78, 30, 18, 2, 2);
  // A pixel read back and drawn again beside the circle.
  const uint16_t c = p.GetPixel(130 + 22, 70);
  p.FillRect(150, 66, 154, 74, c);
}

// Sprites in x 160..319, y 40..99: both encodings, mirrored and recoloured,
// through the remap, as a shadow and as a ripple.
void drawSprites(Port& p, Far ballSprite, Far arrowSprite) {
  const uint8_t greens[16] = {0, 15, 48};
  const Far green = p.place(greens, 16);
  const Far shade = darker(p);
  p.SetSpriteClip(20, 40, 40, 100);  // the corner, in column units and rows
  p.SetRemapTable(shade);

  p.SetShadowMode(1);  // the ball's shadow: the page darkened in its shape
  p.SetRemapPasses(1);
  p.DrawSprite(2, ballSprite, 172, 56);
  p.SetShadowMode(0);
  p.SetRemapPasses(0);
  p.DrawSprite(2, ballSprite, 166, 50);
  p.SetRemapPasses(2);  // two steps darker, mirrored, cut by the bottom edge
  p.DrawSpriteMirrored(2, ballSprite, 204, 76);
  p.SetRemapPasses(0);

  p.DrawSprite(2, arrowSprite, 240, 44);
  p.DrawSpriteMirrored(2, arrowSprite, 240, 62);
  p.SetSpriteColors(green);
  p.DrawPackedSpriteRecolored(2, arrowSprite, 264, 62);
  p.DrawPackedSpriteRecoloredMirrored(2, arrowSprite, 264, 80);
  p.DrawSprite(2, arrowSprite, 306, 80);  // cut by the right edge

  p.SetShadowMode(1);  // a ripple: the arrows shifted sideways in the ball's shape
  p.DrawSprite(2, ballSprite, 250, 52);
  p.SetShadowMode(0);
  p.release(green);
  p.release(shade);
}

// Grabs in x 160..319, y 100..199: the sprite corner grabbed run-coded and
// packed and drawn back, and the packed one shrunk three times over.
void drawCapture(Port& p) {
  p.setCurrentPage(2);  // the grabs read page 3, the same buffer as page 2
  const Far balls = p.GrabRunSprite(20, 44, 10, 48);
  const Far arrows = p.GrabPackedSprite(30, 44, 10, 48);
  p.FillRect(160, 100, 319, 199, 0);
  p.SaveSpriteClipFull();
  p.SetSpriteClip(20, 40, 100, 200);
  p.DrawSprite(2, balls, 160, 102);
  p.DrawSprite(2, arrows, 240, 102);
  // Two thirds, four ninths and eight twenty-sevenths (56 x 32, 40 x 22,
  // 32 x 15), standing on one line.
  Far from = arrows;
  const int16_t x[3] = {160, 222, 268}, height[3] = {32, 22, 15};
  for (int k = 0; k < 3; ++k) {
    const Far to = p.place(nullptr, 20 + 4 * 7 * 32);
    p.ShrinkPackedSprite(from, to);
    p.DrawSprite(2, to, x[k], 190 - height[k]);
    if (k > 0) p.release(from);
    from = to;
  }
  p.release(from);
  p.RestoreSpriteClip();
  p.release(balls);
  p.release(arrows);
}

// Lines and blocks in x 0..159, y 100..199: a fan of lines from far outside
// clipped to a window, the window's frame, and column blocks moved between
// the page and memory and within the page.
void drawLines(Port& p) {
  p.FillRect(0, 100, 159, 199, 0);
  p.SetLineClip(4, 104, 75, 195);
  for (int i = 0; i < 72; ++i) p.DrawLine(40, 150, 40 + cosSteps(kSin5, i), 150 + sinSteps(kSin5, i), 32 + i % 24);
  p.SetLineClip(0, 0, 319, 199);
  p.DrawLine(3, 103, 76, 103, 15);
  p.DrawLine(76, 103, 76, 196, 15);
  p.DrawLine(76, 196, 3, 196, 15);
  p.DrawLine(3, 196, 3, 103, 15);

  // The fan's left half again at x 80..119 with its halves exchanged: the
  // upper half through memory, the lower half copied up on the page.
  const Far block = p.place(nullptr, p.BlockSize(5, 48));
  p.GetBlock(0, 100, 5, 48, block);
  p.PutBlock(10, 148, 5, 48, block);
  p.CopyBlock(0, 148, 10, 100, 5, 48, 2, 2);
  p.release(block);

  // Diagonal colour bands made in memory, x 120..159.
  Builder b;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 40; ++x) b.put(uint8_t(32 + ((x + y) / 6) % 24));
  const Far bands = b.place(p);
  p.PutBlock(15, 102, 5, 96, bands);
  p.release(bands);
}

// The text panel in x 0..319, y 0..40, casting a shadow through a shade
// table built from the palette.
void drawText(Port& p, Far pal) {
  constexpr int kLeft = 8, kTop = 2, kRight = 307, kBottom = 35, kDrop = 4;
  const Far font8 = p.place(kFontVga8x8, sizeof kFontVga8x8);
  const Far font16 = p.place(kFontTerminus8x16, sizeof kFontTerminus8x16);
  p.BuildShadeTable(pal, Far{}, 0, 160);

  // The shadow: a one-colour PackedSprite the panel's size, in shadow mode.
  Builder b;
  const uint8_t rows = kBottom - kTop + 1, units = (kRight - kLeft + 1 + 7) / 8;
  b.put(1, rows, units, rows);
  b.put(0);
  b.put(1);
  while (b.n < 20) b.put(0);
  while (b.n < 20 + rows * units * 4) b.put(0x11);
  const Far shadow = b.place(p);
  p.SetSpriteClip(0, 40, 0, 41);
  p.SetShadowMode(1);
  p.SetRemapPasses(1);
  p.DrawSprite(2, shadow, kLeft + kDrop, kTop + kDrop);
  p.SetShadowMode(0);
  p.SetRemapPasses(0);
  p.release(shadow);

  p.FillRect(kLeft, kTop, kRight, kBottom, 1);
  const Far title = placeString(p, "vga13: one scene, two hosts");
  const Far line = placeString(p, "Terminus 8x16 above, VGA 8x8 here.\rShadow: BuildShadeTable, factor 160.");
  p.setFont(font16);
  p.DrawText(title, 16, 3, 15, 0);
  p.setFont(font8);
  p.DrawText(line, 16, 20, 14, 0);
  p.setFont(Far{});
  const Far placed[] = {title, line, font8, font16};
  for (Far f : placed) p.release(f);
}

}  // namespace

const char* checkPages(Port& port) {
  for (unsigned w = 0; w < 32; ++w) {
    const uint16_t seg = port.page(w);
    if (w < 8 && seg == 0) return "PageTable words 0..7 must name page buffers";
    if (w < 8 && (w & 1) && seg != port.page(w - 1)) return "PageTable words 2k and 2k+1 must name one buffer";
    if (w >= 8 && seg != 0) return "PageTable words 8..31 must be 0";
  }
  return nullptr;
}

void drawScene(Port& p) {
  const Far pal = palette(p);
  p.SetPalette(pal, 0, 255);
  p.setCurrentPage(2);
  const Far ballSprite = ball(p), arrowSprite = arrow(p);
  drawBackground(p);
  drawSprites(p, ballSprite, arrowSprite);
  drawCapture(p);
  drawText(p, pal);
  p.setCurrentPage(2);
  drawLines(p);

  // Present the way a double-buffered host does (CopyPage reads the odd
  // page of the pair), then a block straight onto the screen.
  p.CopyPage(3, 0);
  const Far corner = p.place(nullptr, p.BlockSize(2, 16));
  p.GetBlockPage0(0, 0, 2, 16, corner);
  p.PutBlockPage0(38, 184, 2, 16, corner);
  p.release(corner);
  p.setCurrentPage(0);
  p.release(ballSprite);
  p.release(arrowSprite);
  p.release(pal);
}

}  // namespace vga13::scene

// Whole pages, single pixels, filled and copied rectangles.
#include "driver/frame/pages.h"

#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"

namespace vga13::drv {
namespace {

// 16-bit signed arithmetic as the 16-bit machine does it: wrapping.
inline int16_t add16(int16_t a, int16_t b) { return int16_t(uint16_t(a) + uint16_t(b)); }
inline int16_t sub16(int16_t a, int16_t b) { return int16_t(uint16_t(a) - uint16_t(b)); }

// A negative coordinate moves to 0; its partner on the other page moves by
// the same amount and the size shrinks by it.
inline void cutAtZero(int16_t& coord, int16_t& partner, int16_t& size) {
  if (coord >= 0) return;
  int16_t d = sub16(0, coord);
  partner = add16(partner, d);
  size = sub16(size, d);
  coord = 0;
}

}  // namespace

uint32_t CopyPage(Env& e, Args a) {
  uint16_t src = oddPage(e, a.u(0));
  uint16_t dst = evenPage(e, a.u(1));
  if (src == 0 || dst == 0 || src == dst) return 0;
  Source s(e, src);
  Target d(e, dst);
  copyRun32(d, 0, s, 0, kPageBytes / 4);
  return 0;
}

uint32_t ClearPage(Env& e, Args) {
  const uint16_t seg = currentEvenPage(e);
  if (seg == 0) return 0;
  Target page(e, seg);
  fillRun(page, 0, 0, kPageBytes);
  return 0;
}

uint32_t GetPixel(Env& e, Args a) {
  int16_t x = a.i(0), y = a.i(1);
  if (!onPage(x, y)) return 0;
  uint16_t off = uint16_t(rowOffset(e, uint16_t(y)) + x);
  const uint16_t seg = currentEvenPage(e);
  if (seg == 0) return 0;
  Source page(e, seg);
  return page.rd8(off);
}

uint32_t PutPixel(Env& e, Args a) {
  int16_t x = a.i(0), y = a.i(1);
  if (!onPage(x, y)) return 0;
  uint16_t off = uint16_t(rowOffset(e, uint16_t(y)) + x);
  const uint16_t seg = currentEvenPage(e);
  if (seg == 0) return 0;
  Target page(e, seg);
  page.wr8(off, a.b(2));
  return 0;
}

// The far corner is moved into the page; the near corner is not, so a
// rectangle that starts right of or below the page fills nothing.
uint32_t FillRect(Env& e, Args a) {
  int16_t x1 = a.i(0), y1 = a.i(1), x2 = a.i(2), y2 = a.i(3);
  uint8_t colour = a.b(4);
  // The near corner only needs its low clamp once it is known to lie
  // before the far edges.
  if (x1 >= int16_t(kPageWidth)) return 0;
  if (x1 < 0) x1 = 0;
  if (y1 >= int16_t(kPageHeight)) return 0;
  if (y1 < 0) y1 = 0;
  x2 = clampX(x2);
  y2 = clampY(y2);
  if (x1 > x2 || y1 > y2) return 0;
  uint16_t width = uint16_t(x2 - x1 + 1);
  uint16_t off = uint16_t(rowOffset(e, uint16_t(y1)) + x1);
  const uint16_t seg = currentEvenPage(e);
  if (seg == 0) return 0;
  Target page(e, seg);
  if (width == kPageWidth) {  // whole rows lie back to back: one run
    fillRun(page, off, colour, uint16_t(kPageWidth * uint16_t(y2 - y1 + 1)));
    return 0;
  }
  for (int16_t y = y1; y <= y2; ++y, off = uint16_t(off + kPageWidth)) {
    fillRun(page, off, colour, width);
  }
  return 0;
}

// Parts outside either page are cut away; the copy then runs row by row from
// the top, each row byte by byte from the left, also where the two
// rectangles overlap on one page.
uint32_t CopyRect(Env& e, Args a) {
  int16_t sx = a.i(0), sy = a.i(1), dx = a.i(2), dy = a.i(3), w = a.i(4), h = a.i(5);
  const int16_t width = int16_t(kPageWidth), height = int16_t(kPageHeight);
  if (sx >= width) return 0;
  cutAtZero(sx, dx, w);
  if (sy >= height) return 0;
  cutAtZero(sy, dy, h);
  if (dx >= width) return 0;
  cutAtZero(dx, sx, w);
  if (dy >= height) return 0;
  cutAtZero(dy, sy, h);
  if (sub16(width, sx) < w) w = sub16(width, sx);
  if (sub16(width, dx) < w) w = sub16(width, dx);
  if (sub16(height, sy) < h) h = sub16(height, sy);
  if (sub16(height, dy) < h) h = sub16(height, dy);
  if (!insideX(sx) || !insideX(dx) || !insideY(sy) || !insideY(dy) || w < 1 || w > width || h < 1 || h > height)
    return 0;
  uint16_t srcSeg = evenPage(e, a.u(6));
  uint16_t dstSeg = evenPage(e, a.u(7));
  if (srcSeg == 0 || dstSeg == 0) return 0;
  uint16_t so = uint16_t(rowOffset(e, uint16_t(sy)) + sx);
  uint16_t dO = uint16_t(rowOffset(e, uint16_t(dy)) + dx);
  Source s(e, srcSeg);
  Target d(e, dstSeg);
  if (w == int16_t(kPageWidth)) {
    // Whole rows lie back to back, so the rows in order, each from the left,
    // are one ascending copy.
    copyRun8(d, dO, s, so, uint16_t(kPageWidth * uint16_t(h)));
    return 0;
  }
  for (int16_t row = 0; row < h; ++row) {
    copyRun8(d, dO, s, so, uint16_t(w));
    so = uint16_t(so + kPageWidth);
    dO = uint16_t(dO + kPageWidth);
  }
  return 0;
}

}  // namespace vga13::drv

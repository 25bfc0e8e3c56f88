// The page's geometry: 320 by 200 one-byte pixels, rows back to back, and the
// column units of eight pixels that blocks, sprites and the sprite clip window
// count in; with the checks and clamps the entries apply to coordinates.
#pragma once

#include <stdint.h>

// The sizes, for the driver and every host alike.
namespace vga13 {
constexpr uint16_t kPageWidth = 320;                           // pixels a row
constexpr uint16_t kPageHeight = 200;                          // rows
constexpr uint16_t kPageBytes = kPageWidth * kPageHeight;      // 64000
constexpr uint16_t kColumnPixels = 8;                          // pixels a column unit
constexpr uint16_t kPageColumns = kPageWidth / kColumnPixels;  // 40 column units a row
}  // namespace vga13

namespace vga13::drv {

using vga13::kColumnPixels;
using vga13::kPageBytes;
using vga13::kPageColumns;
using vga13::kPageHeight;
using vga13::kPageWidth;

// --- Points --------------------------------------------------------------

constexpr bool insideX(int16_t x) { return x >= 0 && x < int16_t(kPageWidth); }
constexpr bool insideY(int16_t y) { return y >= 0 && y < int16_t(kPageHeight); }
constexpr bool onPage(int16_t x, int16_t y) { return insideY(y) && insideX(x); }

// A coordinate moved into the page: one below 0 to 0, one past the last
// pixel, row or column to the last.
// (Written as two statements: the 16-bit build's code for them is shorter.)
constexpr int16_t clampX(int16_t x) {
  if (x < 0) x = 0;
  if (x >= int16_t(kPageWidth)) x = int16_t(kPageWidth - 1);
  return x;
}
constexpr int16_t clampY(int16_t y) {
  if (y < 0) y = 0;
  if (y >= int16_t(kPageHeight)) y = int16_t(kPageHeight - 1);
  return y;
}
constexpr int16_t clampColumn(int16_t c) {
  return c < 0 ? int16_t(0) : c >= int16_t(kPageColumns) ? int16_t(kPageColumns - 1) : c;
}

// An edge between columns or rows (a window's exclusive right or bottom edge
// as well as its left or top) moved into the page: the page's own far edge,
// one past its last column or row, is kept.
constexpr int16_t clampColumnEdge(int16_t c) {
  return c < 0 ? int16_t(0) : c > int16_t(kPageColumns) ? int16_t(kPageColumns) : c;
}
constexpr int16_t clampRowEdge(int16_t r) {
  return r < 0 ? int16_t(0) : r > int16_t(kPageHeight) ? int16_t(kPageHeight) : r;
}

// --- Sizes ---------------------------------------------------------------

// A size cut to the page's, read unsigned: a negative size counts as a large
// one and is cut to the whole page too.
constexpr uint16_t capColumns(uint16_t n) { return n > kPageColumns ? kPageColumns : n; }
constexpr uint16_t capRows(uint16_t n) { return n > kPageHeight ? kPageHeight : n; }

// A size moved into 1 up to the page's, read signed: a size below 1 becomes 1.
constexpr int16_t clampColumns(int16_t n) {
  return n < 1 ? int16_t(1) : n > int16_t(kPageColumns) ? int16_t(kPageColumns) : n;
}
constexpr int16_t clampRows(int16_t n) {
  return n < 1 ? int16_t(1) : n > int16_t(kPageHeight) ? int16_t(kPageHeight) : n;
}

}  // namespace vga13::drv

// The area a grab captures: checked against the page and the sprite formats,
// and where its rows lie on the page.
#pragma once

#include <stdint.h>

#include "driver/frame/entries.h"
#include "driver/frame/geometry.h"

namespace vga13::drv {
// Included by grab.cpp alone, in an unnamed namespace as if written there: with
// internal linkage the 16-bit build passes arguments in registers.
namespace {

struct Area {
  uint16_t first;   // page offset of the area's first byte
  uint16_t rowLen;  // pixels a row: width * 8
  uint8_t width;    // column units
  uint8_t height;   // rows
};

// The area must lie inside the page and fit the sprite formats: width 1 up to
// the page's columns, height 1 up to the page's rows, x and y not negative, and its last byte within the page (a
// row past the right edge reads on into the next page row).
bool takeArea(Args a, Area& area) {
  int32_t x = a.i(0), y = a.i(1);
  area.width = a.b(2);
  area.height = a.b(3);
  if (area.width < 1 || area.width > kPageColumns || area.height < 1 || area.height > kPageHeight) return false;
  if (x < 0 || y < 0) return false;
  if ((y + area.height - 1) * kPageWidth + (x + area.width) * kColumnPixels > int32_t(kPageBytes)) return false;
  area.first = uint16_t(y * kPageWidth + x * kColumnPixels);
  area.rowLen = uint16_t(area.width * kColumnPixels);
  return true;
}

}  // namespace
}  // namespace vga13::drv

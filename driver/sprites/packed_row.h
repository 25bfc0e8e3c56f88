// One PackedSprite row a pixel at a time: two 4-bit pixels a byte through
// the colour table, rightwards or mirrored, stored through a pixel store.
// The portable level's row, and the other levels' row ends.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/layout.h"
#include "driver/sprites/pixel_store.h"

namespace vga13::drv {
// Included by draw.cpp alone, in an unnamed namespace as if written there: with
// internal linkage the 16-bit build passes arguments in registers.
namespace {

// A byte with its nibbles exchanged: through the NibbleSwapTable on the
// 16-bit build, where a lookup is cheaper than the shifts; by the shifts on
// the host build, where they are cheaper than the load.
inline uint8_t swapNibbles(Self::Ptr table, uint8_t b) {
#if defined(VGA13_REAL16)
  return table[b];
#else
  (void)table;
  return uint8_t((b << 4) | (b >> 4));
#endif
}

// One visible row of a PackedSprite: n pixels from sprite column col on,
// whose byte lies at offset o, to the page from offset d rightwards.
// Mirrored, the columns count down from col and the bytes are read
// backwards, each with its nibbles exchanged so that its two pixels come in
// page order.
template <Effect F, bool Mirrored, class Store>
void packedRow(const Source& s, Self::Ptr swap, Store& store, const uint8_t* colors, uint16_t o, uint16_t d, uint16_t n,
               uint16_t col) {
  const int16_t next = Mirrored ? -1 : 1;
  // A column that is not the first of its byte in reading order: the byte's
  // second pixel alone.
  if ((col & 1) != (Mirrored ? 1 : 0)) {
    uint8_t b = s.rd8(o);
    uint8_t k = colors[Mirrored ? swapNibbles(swap, b) & 15 : b & 15];
    if (k) store.template put<F>(d, k);
    o = uint16_t(o + next);
    d = uint16_t(d + 1);
    n = uint16_t(n - 1);
  }
  for (; n >= 2; n = uint16_t(n - 2), o = uint16_t(o + next), d = uint16_t(d + 2)) {
    uint8_t b = s.rd8(o);
    if constexpr (Mirrored) b = swapNibbles(swap, b);
    uint8_t k = colors[b >> 4];
    if (k) store.template put<F>(d, k);
    k = colors[b & 15];
    if (k) store.template put<F>(uint16_t(d + 1), k);
  }
  if (n) {  // the byte's first pixel alone
    uint8_t b = s.rd8(o);
    uint8_t k = colors[Mirrored ? swapNibbles(swap, b) >> 4 : b >> 4];
    if (k) store.template put<F>(d, k);
  }
}

}  // namespace
}  // namespace vga13::drv

// PackedSprite rows: two 4-bit pixels a byte through the colour table,
// rightwards or mirrored, sixteen at a time on hosts with SSSE3.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/layout.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/pixel_store.h"
#include "driver/sprites/sprite_record.h"
#if !defined(VGA13_REAL16)
#include "driver/isa/sse2.h"
#endif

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
template <Effect F, bool Mirrored>
void packedRow(const Source& s, Self::Ptr swap, PixelStore& store, const uint8_t* colors, uint16_t o, uint16_t d,
               uint16_t n, uint16_t col) {
  const int16_t next = Mirrored ? -1 : 1;
  // A column that is not the first of its byte in reading order: the byte's
  // second pixel alone.
  if ((col & 1) != (Mirrored ? 1 : 0)) {
    uint8_t b = s.rd8(o);
    uint8_t k = colors[Mirrored ? swapNibbles(swap, b) & 15 : b & 15];
    if (k) store.put<F>(d, k);
    o = uint16_t(o + next);
    d = uint16_t(d + 1);
    n = uint16_t(n - 1);
  }
  for (; n >= 2; n = uint16_t(n - 2), o = uint16_t(o + next), d = uint16_t(d + 2)) {
    uint8_t b = s.rd8(o);
    if constexpr (Mirrored) b = swapNibbles(swap, b);
    uint8_t k = colors[b >> 4];
    if (k) store.put<F>(d, k);
    k = colors[b & 15];
    if (k) store.put<F>(uint16_t(d + 1), k);
  }
  if (n) {  // the byte's first pixel alone
    uint8_t b = s.rd8(o);
    uint8_t k = colors[Mirrored ? swapNibbles(swap, b) >> 4 : b >> 4];
    if (k) store.put<F>(d, k);
  }
}

#if defined(VGA13_ISA_X86)
// The host build on x86 with SSSE3, plain stores: sixteen pixels at a time.
// The byte shuffle looks the nibbles up in the colour table, and the page's
// own bytes stay wherever the colour is 0. Rows whose bytes would pass the
// segment's end, and the last few pixels of a row, take packedRow.
template <bool Mirrored>
__attribute__((target("ssse3"))) void packedRowsSsse3(const SpriteClip& c, const Source& s, PixelStore& store,
                                                      const uint8_t* colors, uint16_t src, uint16_t col) {
  typedef char V __attribute__((vector_size(16)));
  typedef char V8 __attribute__((vector_size(8)));
  typedef unsigned short W __attribute__((vector_size(16)));
  V table;
  __builtin_memcpy(&table, colors, 16);
  const V nibble = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
  const V zero = {};
  const uint8_t* const base = s.at(0);
  uint8_t* const page = store.page;
  const uint16_t rowBytes = sprite::packedRowBytes(c.widthUnits);
  uint16_t rowDest = c.dest;
  for (uint16_t row = 0; row < c.rows;
       ++row, src = uint16_t(src + rowBytes), rowDest = uint16_t(rowDest + kPageWidth)) {
    uint32_t o = src, d = rowDest, n = c.visible;
    // Bytes the row reads: (n + 2) / 2 at most, from o on in reading order.
    const uint32_t span = (n + 2) / 2;
    if (Mirrored ? o + 1 < span : o + span > 0x10000) {
      packedRow<Effect::Plain, Mirrored>(s, nullptr, store, colors, uint16_t(o), uint16_t(d), uint16_t(n), col);
      continue;
    }
    uint16_t at = col;
    if ((at & 1) != (Mirrored ? 1 : 0)) {
      packedRow<Effect::Plain, Mirrored>(s, nullptr, store, colors, uint16_t(o), uint16_t(d), 1, at);
      o = Mirrored ? o - 1 : o + 1;
      d += 1;
      n -= 1;
      at = Mirrored ? uint16_t(at - 1) : uint16_t(at + 1);
    }
    for (; n >= 16; n -= 16, d += 16, at = Mirrored ? uint16_t(at - 16) : uint16_t(at + 16)) {
      V8 bytes;
      if constexpr (Mirrored) {
        __builtin_memcpy(&bytes, base + o - 7, 8);
        bytes = __builtin_shufflevector(bytes, bytes, 7, 6, 5, 4, 3, 2, 1, 0);
        o -= 8;
      } else {
        __builtin_memcpy(&bytes, base + o, 8);
        o += 8;
      }
      V v = __builtin_shufflevector(bytes, bytes, 0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1);
      V hi = V(W(v) >> 4) & nibble;
      V lo = v & nibble;
      // In page order: the high nibble first, or mirrored the low one.
      V idx = Mirrored ? __builtin_shufflevector(lo, hi, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23)
                       : __builtin_shufflevector(hi, lo, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
      V pix = __builtin_ia32_pshufb128(table, idx);
      V under;
      __builtin_memcpy(&under, page + d, 16);
      under = (under & V(pix == zero)) | pix;
      __builtin_memcpy(page + d, &under, 16);
    }
    if (n) packedRow<Effect::Plain, Mirrored>(s, nullptr, store, colors, uint16_t(o), uint16_t(d), uint16_t(n), at);
  }
}
#endif

template <Effect F, bool Mirrored>
void drawPackedRows(Env& e, const SpriteClip& c, const Source& s, PixelStore& store, const uint8_t* colors) {
  Self self(e);
  Self::Ptr swap = self.at(layout::kNibbleSwapTable);
  // The sprite column shown at the left of the visible part.
  const uint16_t col = Mirrored ? uint16_t(c.width - 1 - c.left) : c.left;
  uint16_t src = uint16_t(c.sprite.off + sprite::packedRowOffset(c.widthUnits, c.cutRows) + col / 2);
#if defined(VGA13_ISA_X86)
  if constexpr (F == Effect::Plain) {
    if (e.isa >= Isa::Ssse3) {
      packedRowsSsse3<Mirrored>(c, s, store, colors, src, col);
      return;
    }
  }
#endif
  const uint16_t rowBytes = sprite::packedRowBytes(c.widthUnits);
  uint16_t d = c.dest;
  PixelStore local = store;  // kept in registers: no page write can alias it
  for (uint16_t row = 0; row < c.rows; ++row, src = uint16_t(src + rowBytes), d = uint16_t(d + kPageWidth))
    packedRow<F, Mirrored>(s, swap, local, colors, src, d, c.visible, col);
  store.phase = local.phase;
}

}  // namespace
}  // namespace vga13::drv

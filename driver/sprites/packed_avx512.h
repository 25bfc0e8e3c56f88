// PackedSprite rows at the avx512 level: 64 pixels a step from 32 bytes. A
// byte permute spreads every byte over its two pixels, and a second one
// looks the nibbles up in the colour table; the opaque pixels make the mask
// of one masked store, plain, through the composed table (remap), or of the
// page's own bytes through it (shadow). The ripple's phase counts opaque
// pixels: each pixel's sample comes from its rank among them, which VBMI2's
// byte expand gives at once.
// Rows whose bytes would pass the segment's end go a pixel at a time.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/isa/avx512.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/fast_store.h"
#include "driver/sprites/packed_row.h"
#include "driver/sprites/sprite_record.h"
#include "driver/sprites/stretch_avx512.h"

#if defined(VGA13_ISA_AVX512)

namespace vga13::drv {
namespace {
namespace at_avx512 {

VGA13_AVX512_BEGIN

template <Effect F, bool Mirrored>
void packedRows(const SpriteClip& c, const Source& s, Level::Store& wide, const uint8_t* colors, uint16_t src,
                uint16_t col) {
  const Bytes table = load(colors, 0xFFFF);
  const Bytes nibble = splat(15);
  const uint64_t odd = 0xAAAAAAAAAAAAAAAAull;
  // Pixel j of a step comes from byte j / 2 of the 32 read, mirrored from
  // byte 31 - j / 2 (the bytes read backwards end at byte 31).
  Bytes spread;
  for (int j = 0; j < 64; ++j) spread[j] = char(Mirrored ? 31 - j / 2 : j / 2);
  const uint8_t* const base = s.at(0);
  uint8_t* const page = wide.page;
  FastStore& one = wide;  // for the pixels stored one at a time
  const uint16_t rowBytes = sprite::packedRowBytes(c.widthUnits);
  uint16_t rowDest = c.dest;
  for (uint16_t row = 0; row < c.rows;
       ++row, src = uint16_t(src + rowBytes), rowDest = uint16_t(rowDest + kPageWidth)) {
    uint32_t o = src, d = rowDest, n = c.visible;
    const uint32_t span = (n + 2) / 2;
    if (Mirrored ? o + 1 < span : o + span > 0x10000) {
      packedRow<F, Mirrored>(s, nullptr, one, colors, uint16_t(o), uint16_t(d), uint16_t(n), col);
      continue;
    }
    // A row that starts with the second pixel of its byte starts one pixel
    // early, that pixel masked off; at the page's first byte it goes alone.
    uint64_t first = ~uint64_t(0);
    if ((col & 1) != (Mirrored ? 1 : 0)) {
      if (d == 0) {
        packedRow<F, Mirrored>(s, nullptr, one, colors, uint16_t(o), uint16_t(d), 1, col);
        o = Mirrored ? o - 1 : o + 1;
        d += 1;
        n -= 1;
      } else {
        d -= 1;
        n += 1;
        first = ~uint64_t(1);
      }
    }
    while (n) {
      const uint32_t step = n < 64 ? n : 64, bytes = (step + 1) / 2;
      Bytes v;
      if constexpr (Mirrored) {
        // Bytes o - bytes + 1 .. o, in lanes 32 - bytes .. 31.
        v = load(base + o - 31, firstBytes(32) & ~firstBytes(32 - bytes));
        o -= 32;
      } else {
        v = load(base + o, firstBytes(bytes));
        o += 32;
      }
      const Bytes both = (Bytes)_mm512_maskz_permutexvar_epi8(~uint64_t(0), (__m512i)spread, (__m512i)v);
      const Bytes hi = (Bytes)((Words)both >> 4) & nibble, lo = both & nibble;
      // In page order: the high nibble first, or mirrored the low one.
      const Bytes idx = Mirrored ? select(odd, lo, hi) : select(odd, hi, lo);
      const Bytes k = (Bytes)_mm512_maskz_permutexvar_epi8(~uint64_t(0), (__m512i)idx, (__m512i)table);
      const uint64_t m = _mm512_test_epi8_mask((__m512i)k, (__m512i)k) & firstBytes(step) & first;
      first = ~uint64_t(0);
      uint8_t* const at = page + d;
      if constexpr (F == Effect::Plain) {
        store(at, m, k);
      } else if constexpr (F == Effect::Remap) {
        store(at, m, lookup256(wide.table, k));
      } else if constexpr (F == Effect::Shadow) {
        store(at, m, lookup256(wide.table, load(at, m)));
      } else {
        // Each pixel's rank among the opaque ones, in one byte expand.
        Level::rippleRight(wide, d, m, ranks(m, wide.iota), uint32_t(__builtin_popcountll(m)));
      }
      d += step;
      n -= step;
    }
  }
}

VGA13_AVX512_END

}  // namespace at_avx512
}  // namespace
}  // namespace vga13::drv

#endif

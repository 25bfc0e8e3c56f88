// PackedSprite rows at the ssse3 level, plain stores: sixteen pixels a step.
// The byte shuffle looks the nibbles up in the colour table, and the page's
// own bytes stay wherever the colour is 0. Rows whose bytes would pass the
// segment's end, and the last few pixels of a row, go a pixel at a time.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/isa/sse2.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/fast_store.h"
#include "driver/sprites/packed_row.h"
#include "driver/sprites/sprite_record.h"

#if defined(VGA13_ISA_SSSE3)
#include <tmmintrin.h>

namespace vga13::drv {
namespace {

template <bool Mirrored>
__attribute__((target("ssse3"))) void packedRowsSsse3(const SpriteClip& c, const Source& s, FastStore& store,
                                                      const uint8_t* colors, uint16_t src, uint16_t col) {
  const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors));
  const __m128i nibble = _mm_set1_epi8(15);
  const __m128i reverse8 = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1);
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
      __m128i bytes;
      if constexpr (Mirrored) {
        bytes = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + o - 7)), reverse8);
        o -= 8;
      } else {
        bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + o));
        o += 8;
      }
      const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
      const __m128i lo = _mm_and_si128(bytes, nibble);
      // In page order: the high nibble first, or mirrored the low one.
      const __m128i idx = Mirrored ? _mm_unpacklo_epi8(lo, hi) : _mm_unpacklo_epi8(hi, lo);
      const __m128i pix = _mm_shuffle_epi8(table, idx);
      const __m128i keep = _mm_cmpeq_epi8(pix, _mm_setzero_si128());
      const __m128i under = sse2::ld128(page + d);
      sse2::st128(page + d, _mm_or_si128(_mm_and_si128(under, keep), pix));
    }
    if (n) packedRow<Effect::Plain, Mirrored>(s, nullptr, store, colors, uint16_t(o), uint16_t(d), uint16_t(n), at);
  }
}

}  // namespace
}  // namespace vga13::drv

#endif

// Glyph rows one byte wide at the sse2 level: each row's eight page bytes
// read, the glyph's pixels blended in by a byte mask made from its bits
// (bit 7, the leftmost pixel, first), and the eight bytes written back. The
// caller makes sure every row's eight bytes lie inside the page; the bytes
// past the glyph's width are written back as they were.
#pragma once

#include <stdint.h>

#include "driver/frame/geometry.h"
#include "driver/isa/sse2.h"

#if defined(VGA13_ISA_X86)

namespace vga13::drv {
namespace {
namespace at_sse2 {

// Byte i is 0xFF where bit 7 - i of b is set.
inline __m128i pixelMask(uint8_t b) {
  const __m128i bit = _mm_set1_epi64x(0x0102040810204080ll);
  return _mm_cmpeq_epi8(_mm_and_si128(_mm_set1_epi8(char(b)), bit), bit);
}

// Draws `height` rows from the font bytes at bitmap (the offset wraps within
// the font's segment at base) to the page from p down, storing fg where a bit
// is 1 (Fg) and bg where it is 0 (Bg), over the pixels of `mask`.
template <bool Fg, bool Bg>
void narrowGlyphRows(const uint8_t* base, uint16_t bitmap, uint8_t mask, uint16_t height, uint8_t* p, uint8_t fg,
                     uint8_t bg) {
  const __m128i fgv = _mm_set1_epi8(char(fg)), bgv = _mm_set1_epi8(char(bg));
  const __m128i within = pixelMask(mask);
  for (uint16_t row = 0; row < height; ++row, bitmap = uint16_t(bitmap + 1), p += kPageWidth) {
    const __m128i ones = pixelMask(base[bitmap]);
    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    __m128i ink, where;
    if constexpr (Fg && Bg) {
      ink = _mm_or_si128(_mm_and_si128(ones, fgv), _mm_andnot_si128(ones, bgv));
      where = within;
    } else if constexpr (Fg) {
      ink = fgv;
      where = _mm_and_si128(ones, within);
    } else {
      ink = bgv;
      where = _mm_andnot_si128(ones, within);
    }
    const __m128i out = _mm_or_si128(_mm_and_si128(where, ink), _mm_andnot_si128(where, old));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), out);
  }
}

}  // namespace at_sse2
}  // namespace
}  // namespace vga13::drv

#endif

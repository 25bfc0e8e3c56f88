// Glyph rows one byte wide at the avx512 level: each row one masked 16-byte
// store, its mask the row's bits in pixel order (bit 7, the leftmost pixel,
// first) within the glyph's width.
#pragma once

#include <stdint.h>

#include "driver/frame/geometry.h"
#include "driver/isa/avx512.h"

#if defined(VGA13_ISA_AVX512)

namespace vga13::drv {
namespace {
namespace at_avx512 {

// Bit i of entry b is bit 7 - i of b.
struct BitOrder {
  uint8_t reversed[256];
  constexpr BitOrder() : reversed() {
    for (unsigned b = 0; b < 256; ++b) {
      unsigned r = 0;
      for (unsigned i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
      reversed[b] = uint8_t(r);
    }
  }
};
inline constexpr BitOrder kBitOrder{};

VGA13_AVX512_BEGIN

// Draws `height` rows from the font bytes at bitmap (the offset wraps within
// the font's segment at base) to the page from p down, storing fg where a bit
// is 1 (Fg) and bg where it is 0 (Bg), over the pixels of `mask`.
template <bool Fg, bool Bg>
void narrowGlyphRows(const uint8_t* base, uint16_t bitmap, uint8_t mask, uint16_t height, uint8_t* p, uint8_t fg,
                     uint8_t bg) {
  const __m128i fgv = _mm_set1_epi8(char(fg)), bgv = _mm_set1_epi8(char(bg));
  const uint32_t within = kBitOrder.reversed[mask];
  for (uint16_t row = 0; row < height; ++row, bitmap = uint16_t(bitmap + 1), p += kPageWidth) {
    const uint32_t ones = kBitOrder.reversed[base[bitmap]];
    if constexpr (Fg && Bg) _mm_mask_storeu_epi8(p, __mmask16(within), _mm_mask_blend_epi8(__mmask16(ones), bgv, fgv));
    else if constexpr (Fg) _mm_mask_storeu_epi8(p, __mmask16(ones & within), fgv);
    else _mm_mask_storeu_epi8(p, __mmask16(~ones & within), bgv);
  }
}

VGA13_AVX512_END

}  // namespace at_avx512
}  // namespace
}  // namespace vga13::drv

#endif

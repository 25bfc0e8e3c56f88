// RunSprite stretches at the sse2 level: plain stretches copied 16, 8 or 4
// bytes at a time, the effects a pixel at a time through the composed table;
// and plain and remapped rows from a cached record's image, 16 pixels a
// step.
#pragma once

#include <stdint.h>

#include "driver/frame/geometry.h"
#include "driver/isa/sse2.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/fast_store.h"
#include "driver/sprites/pixel_store.h"
#include "driver/sprites/run_cache.h"
#include "driver/sprites/sprite_record.h"

#if defined(VGA13_ISA_X86)

namespace vga13::drv {
namespace {
namespace at_sse2 {

struct Level {
  using Store = FastStore;
  static uint32_t zeroMask32(const uint8_t* p) { return sse2::zeroMask32(p); }

  template <Effect F, bool Mirrored>
  static void put(Store& s, uint32_t d, const uint8_t* from, uint32_t n) {
    uint8_t* const page = s.page;  // locals: no page write can change them
    if constexpr (F == Effect::Plain) {
      sse2::copy<Mirrored>(page + d, from, n);
    } else {
      putStretch<F, Mirrored>(page, s.table, s.phase, d, from, n);
    }
  }
};

#include "driver/sprites/run_walk.h"

// 16 bytes reversed, without SSSE3's byte shuffle.
inline __m128i reversed16(__m128i v) {
  v = _mm_shuffle_epi32(v, 0x1B);                                   // the four dwords
  v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);      // the words in each
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));  // the bytes in each
}

// Plain and remapped rows from a decoded record's image, either encoding (the remap: the
// image through the composed table, runcache::mappedImage): each row's
// visible pixels merged into the page 16 at a time, a transparent pixel's
// byte (and any past the window's right edge) written back as it was.
// Mirrored, page byte j of a row shows sprite column W - 1 - S - j: each
// step reads its 16 image bytes backwards, up to 15 before the row's first
// (the image's lead room). Stops at the first row whose last 16 bytes would
// pass the page's end (every row after it would too) and returns the rows
// drawn; the caller draws the rest.
template <Effect F, bool Mirrored>
inline uint32_t mergeImageRows(const SpriteClip& c, RunCacheEntry& rec, FastStore& store) {
  static_assert(F == Effect::Plain || F == Effect::Remap);
  const uint32_t width = c.width, visible = c.visible, chunks = (visible + 15) / 16;
  const uint8_t* const colours = F == Effect::Remap ? runcache::mappedImage(rec, store.table) : rec.pixels();
  alignas(16) static constexpr uint8_t kOnes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i zero = _mm_setzero_si128();
  // Lanes past the last step's visible pixels (1..16 of them).
  const __m128i beyond = _mm_cmpeq_epi8(sse2::ld128(kOnes + 16 - (visible - (chunks - 1) * 16)), zero);
  // Step k's 16 image bytes in page order, from the row's image at p.
  auto image = [&](const uint8_t* p, uint32_t k) {
    if constexpr (Mirrored) return reversed16(sse2::ld128(p + width - c.left - 16 * (k + 1)));
    return sse2::ld128(p + c.left + 16 * k);
  };
  auto merge = [&](uint8_t* at, __m128i v, __m128i clear) {
    sse2::st128(at, _mm_or_si128(_mm_and_si128(clear, sse2::ld128(at)), _mm_andnot_si128(clear, v)));
  };
  uint8_t* const page = store.page;
  uint32_t d = c.dest;
  const uint8_t* shape = rec.pixels() + uint32_t(c.cutRows) * width;
  const uint8_t* src = colours + uint32_t(c.cutRows) * width;
  // Rows go down the page, so once a row's last 16 bytes would pass the
  // page's end, so would every row after it.
  uint32_t r = 0;
  for (; r < c.rows && d + chunks * 16 <= kPageBytes; ++r, d += kPageWidth, shape += width, src += width) {
    uint32_t k = 0;
    for (; k + 1 < chunks; ++k) merge(page + d + 16 * k, image(src, k), _mm_cmpeq_epi8(image(shape, k), zero));
    merge(page + d + 16 * k, image(src, k), _mm_or_si128(_mm_cmpeq_epi8(image(shape, k), zero), beyond));
  }
  return r;
}

// A RunSprite's rows: from the image, and those near the page's end stretch
// by stretch.
template <Effect F, bool Mirrored>
inline void drawImageRows(const SpriteClip& c, RunCacheEntry& rec, FastStore& store) {
  const uint32_t r = mergeImageRows<F, Mirrored>(c, rec, store);
  if (r < c.rows) {
    SpriteClip rest = c;
    rest.cutRows = uint16_t(c.cutRows + r);
    rest.rows = uint16_t(c.rows - r);
    rest.dest = uint16_t(c.dest + r * kPageWidth);
    drawDecodedRows<F, Mirrored, true>(rest, rec, store);
  }
}

}  // namespace at_sse2
}  // namespace
}  // namespace vga13::drv

#endif

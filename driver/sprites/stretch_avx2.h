// RunSprite stretches at the avx2 level: the window of codes searched 32
// bytes a compare, plain stretches copied 32 bytes at a time (mirrored by a
// byte shuffle), the effects a pixel at a time through the composed table;
// and the rows of a cached record's image, 32 pixels a step.
#pragma once

#include <stdint.h>

#include "driver/frame/geometry.h"
#include "driver/isa/avx2.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/fast_store.h"
#include "driver/sprites/pixel_store.h"
#include "driver/sprites/run_cache.h"
#include "driver/sprites/sprite_record.h"

#if defined(VGA13_ISA_AVX2)

namespace vga13::drv {
namespace {
namespace at_avx2 {

VGA13_AVX2_BEGIN

struct Level {
  using Store = FastStore;
  static uint32_t zeroMask32(const uint8_t* p) { return avx2::zeroMask32(p); }

  template <Effect F, bool Mirrored>
  static void put(Store& s, uint32_t d, const uint8_t* from, uint32_t n) {
    uint8_t* const page = s.page;  // locals: no page write can change them
    if constexpr (F == Effect::Plain) {
      avx2::copy64<Mirrored>(page + d, from, n);
    } else {
      putStretch<F, Mirrored>(page, s.table, s.phase, d, from, n);
    }
  }
};

#include "driver/sprites/run_walk.h"

// Rows of every effect from a decoded record's image (for the remap, the
// image through the composed table, made again when the table differs from
// the one it was made with; for the shadow, the page's bytes through that
// table, 32 lookups at once; for the ripple, not mirrored, the page's bytes
// 0..7 places right, avx2::ripple32): each row's visible pixels merged into
// the page 32 at a time, a transparent pixel's byte (and any past the
// window's right edge) written back as it was. Mirrored, page byte j of a
// row shows sprite column W - 1 - S - j: each step reads its 32 image bytes
// backwards, up to 31 before the row's first (the image's lead room). The
// rows whose last 32 bytes (the ripple: 48) would pass the page's end are
// drawn stretch by stretch.
template <Effect F, bool Mirrored>
inline void mergeImageRows(const SpriteClip& c, RunCacheEntry& rec, FastStore& store) {
  static_assert(F != Effect::Ripple || !Mirrored, "a mirrored ripple samples the pixels it has stored");
  const uint32_t width = c.width;
  const uint8_t* const colours = F == Effect::Remap ? runcache::mappedImage(rec, store.table) : rec.pixels();
  alignas(32) static constexpr uint8_t kOnes[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint32_t visible = c.visible, chunks = (visible + 31) / 32;
  const uint32_t tail = visible - (chunks - 1) * 32;  // 1..32 pixels in the last chunk
  const __m256i zero = _mm256_setzero_si256();
  const __m256i beyond =
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(kOnes + 32 - tail)), zero);
  // Bytes 15..0 of each half: with the halves swapped, 32 bytes reversed.
  const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10,
                                           9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // Step k's 32 image bytes in page order, from the row's image at p.
  auto image = [&](const uint8_t* p, uint32_t k) {
    if constexpr (Mirrored) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + width - c.left - 32 * (k + 1)));
      return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E);
    } else {
      (void)reverse;
      return avx2::ld256(p + c.left + 32 * k);
    }
  };
  // The shadow looks each page byte up in the composed table, 32 at once.
  avx2::Lut256 lut;
  if constexpr (F == Effect::Shadow) avx2::prepareLut(store.table, lut);
  // The ripple reads 16 bytes past each step's 32.
  constexpr uint32_t kReach = F == Effect::Ripple ? 16 : 0;
  auto paint = [&](const uint8_t* from, uint32_t k, __m256i under, uint8_t* at, __m256i clear) {
    if constexpr (F == Effect::Shadow) {
      (void)from, (void)k, (void)at, (void)clear;
      return avx2::lookup(lut, under);
    } else if constexpr (F == Effect::Ripple) {
      (void)from, (void)k, (void)under;
      return avx2::ripple32(at, clear, store.phase);
    } else {
      (void)at, (void)clear;
      (void)under;
      return image(from, k);
    }
  };
  uint8_t* const page = store.page;
  uint32_t d = c.dest;
  const uint8_t* shape = rec.pixels() + uint32_t(c.cutRows) * width;
  const uint8_t* src = colours + uint32_t(c.cutRows) * width;
  // Rows go down the page, so once a row's last 32 bytes would pass the
  // page's end, so would every row after it.
  uint32_t r = 0;
  for (; r < c.rows && d + chunks * 32 + kReach <= kPageBytes; ++r, d += kPageWidth, shape += width, src += width) {
    for (uint32_t k = 0; k + 1 < chunks; ++k) {
      const __m256i clear = _mm256_cmpeq_epi8(image(shape, k), zero);
      const __m256i under = avx2::ld256(page + d + 32 * k);
      const __m256i v = paint(src, k, under, page + d + 32 * k, clear);
      avx2::st256(page + d + 32 * k, _mm256_blendv_epi8(v, under, clear));
    }
    const uint32_t k = chunks - 1, at = 32 * k;
    const __m256i clear = _mm256_or_si256(_mm256_cmpeq_epi8(image(shape, k), zero), beyond);
    const __m256i under = avx2::ld256(page + d + at);
    const __m256i v = paint(src, k, under, page + d + at, clear);
    avx2::st256(page + d + at, _mm256_blendv_epi8(v, under, clear));
  }
  if (r < c.rows) {
    SpriteClip rest = c;
    rest.cutRows = uint16_t(c.cutRows + r);
    rest.rows = uint16_t(c.rows - r);
    rest.dest = uint16_t(d);
    drawDecodedRows<F, Mirrored, true>(rest, rec, store);
  }
}

VGA13_AVX2_END

}  // namespace at_avx2
}  // namespace
}  // namespace vga13::drv

#endif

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
#include "driver/frame/isa.h"
#if defined(VGA13_ISA_SSSE3)
#include <tmmintrin.h>
#endif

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

// Rows from a decoded record's image, either encoding: each row's visible
// pixels merged into the page 16 at a time, paint(src, k, at, under, clear)
// giving step k's bytes from the row's colours at src (the page bytes at at
// are under; clear marks the transparent pixels and those past the window's
// right edge, whose bytes are written back as they were). Mirrored, page
// byte j of a row shows sprite column W - 1 - S - j: each step reads its 16
// image bytes backwards, up to 15 before the row's first (the image's lead
// room). Stops at the first row whose last 16 bytes, and the reach bytes
// after them, would pass the page's end (every row after it would too) and
// returns the rows drawn; the caller draws the rest.
template <bool Mirrored>
[[gnu::always_inline]] inline __m128i imageStep(const SpriteClip& c, const uint8_t* p, uint32_t k) {
  if constexpr (Mirrored) return reversed16(sse2::ld128(p + c.width - c.left - 16 * (k + 1)));
  return sse2::ld128(p + c.left + 16 * k);
}

template <bool Mirrored, class Paint>
[[gnu::always_inline]] inline uint32_t imageRows(const SpriteClip& c, const RunCacheEntry& rec, const uint8_t* colours,
                                                 uint8_t* page, uint32_t reach, Paint paint) {
  const uint32_t width = c.width, visible = c.visible, chunks = (visible + 15) / 16;
  alignas(16) static constexpr uint8_t kOnes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i zero = _mm_setzero_si128();
  // Lanes past the last step's visible pixels (1..16 of them).
  const __m128i beyond = _mm_cmpeq_epi8(sse2::ld128(kOnes + 16 - (visible - (chunks - 1) * 16)), zero);
  auto merge = [&](const uint8_t* src, uint32_t k, uint8_t* at, __m128i clear) {
    const __m128i under = sse2::ld128(at);
    const __m128i v = paint(src, k, at, under, clear);
    sse2::st128(at, _mm_or_si128(_mm_and_si128(clear, under), _mm_andnot_si128(clear, v)));
  };
  uint32_t d = c.dest;
  const uint8_t* shape = rec.pixels() + uint32_t(c.cutRows) * width;
  const uint8_t* src = colours + uint32_t(c.cutRows) * width;
  uint32_t r = 0;
  for (; r < c.rows && d + chunks * 16 + reach <= kPageBytes; ++r, d += kPageWidth, shape += width, src += width) {
    uint32_t k = 0;
    for (; k + 1 < chunks; ++k)
      merge(src, k, page + d + 16 * k, _mm_cmpeq_epi8(imageStep<Mirrored>(c, shape, k), zero));
    merge(src, k, page + d + 16 * k, _mm_or_si128(_mm_cmpeq_epi8(imageStep<Mirrored>(c, shape, k), zero), beyond));
  }
  return r;
}

// Plain and remapped rows (the remap: the image through the composed table,
// runcache::mappedImage).
template <Effect F, bool Mirrored>
inline uint32_t mergeImageRows(const SpriteClip& c, RunCacheEntry& rec, FastStore& store) {
  static_assert(F == Effect::Plain || F == Effect::Remap);
  const uint8_t* const colours = F == Effect::Remap ? runcache::mappedImage(rec, store.table) : rec.pixels();
  return imageRows<Mirrored>(
      c, rec, colours, store.page, 0,
      [&](const uint8_t* src, uint32_t k, uint8_t*, __m128i, __m128i) { return imageStep<Mirrored>(c, src, k); });
}

#if defined(VGA13_ISA_SSSE3)
VGA13_SSSE3_BEGIN

// The byte at x of the 256-byte table held as 16 rows of 16 (rows), 16 at
// once: row h looked up by the low nibbles, rows 8..15 by the bytes with
// their top bit flipped (the shuffle answers 0 where the top bit is set), so
// that row h's answers ORed with row h + 8's are the right ones for the
// bytes whose high nibble is h or h + 8; then bits 4, 5 and 6 choose among
// the eight.
[[gnu::always_inline]] inline __m128i lookup16(const __m128i* rows, __m128i x) {
  const __m128i flipped = _mm_xor_si128(x, _mm_set1_epi8(char(0x80)));
  auto half = [&](int h) { return _mm_or_si128(_mm_shuffle_epi8(rows[h], x), _mm_shuffle_epi8(rows[h + 8], flipped)); };
  auto pick = [&](__m128i a, __m128i b, int bit) {  // b where bit `bit` of x is set
    const __m128i m = _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(char(1 << bit))), _mm_set1_epi8(char(1 << bit)));
    return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
  };
  const __m128i q0 = pick(pick(half(0), half(1), 4), pick(half(2), half(3), 4), 5);
  const __m128i q1 = pick(pick(half(4), half(5), 4), pick(half(6), half(7), 4), 5);
  return pick(q0, q1, 6);
}

// The ripple of 16 page bytes from at on, drawn rightwards, as
// avx2::ripple32 draws 32: each opaque byte becomes the byte (phase + k) mod
// 8 places right of it, k its rank among the opaque bytes before it, every
// byte read before any is written. Reads at[0 .. 32).
[[gnu::always_inline]] inline __m128i ripple16(const uint8_t* at, __m128i clear, uint32_t& phase) {
  const __m128i ones = _mm_andnot_si128(clear, _mm_set1_epi8(1));
  __m128i sum = _mm_add_epi8(ones, _mm_slli_si128(ones, 1));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 2));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 4));
  sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 8));
  const __m128i rank = _mm_sub_epi8(sum, ones);
  const __m128i step = _mm_and_si128(_mm_add_epi8(rank, _mm_set1_epi8(char(phase & 7))), _mm_set1_epi8(7));
  const __m128i from = _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), step);
  const __m128i near = _mm_shuffle_epi8(sse2::ld128(at), _mm_adds_epu8(from, _mm_set1_epi8(0x70)));
  const __m128i far = _mm_shuffle_epi8(sse2::ld128(at + 16), _mm_sub_epi8(from, _mm_set1_epi8(16)));
  // The opaque bytes: the running sum's last (a CPU of this level may lack
  // the population count).
  const uint32_t count = uint32_t(_mm_extract_epi16(sum, 7)) >> 8;
  if (count) phase = ((phase + count - 1) & 7) + 1;
  return _mm_or_si128(near, far);
}

// Shadow rows (the page's bytes through the composed table, 16 lookups at
// once) and ripple rows, at ssse3; as imageRows. A ripple's pixels must go
// left to right on the page: not mirrored, or a PackedSprite's.
template <Effect F, bool Mirrored>
uint32_t effectImageRowsSsse3(const SpriteClip& c, RunCacheEntry& rec, FastStore& store) {
  static_assert(F == Effect::Shadow || F == Effect::Ripple);
  if constexpr (F == Effect::Shadow) {
    __m128i rows[16];
    for (int h = 0; h < 16; ++h) rows[h] = sse2::ld128(store.table + 16 * h);
    return imageRows<Mirrored>(
        c, rec, rec.pixels(), store.page, 0,
        [&](const uint8_t*, uint32_t, uint8_t*, __m128i under, __m128i) { return lookup16(rows, under); });
  } else {
    return imageRows<Mirrored>(c, rec, rec.pixels(), store.page, 16,
                               [&](const uint8_t*, uint32_t, uint8_t* at, __m128i, __m128i clear) {
                                 return ripple16(at, clear, store.phase);
                               });
  }
}

VGA13_SSSE3_END
#endif

// The rows of an image's effect at the level: plain and remapped at sse2,
// the shadow and the ripple at ssse3, the ripple only where its pixels go
// left to right on the page (PageOrder: not mirrored, or a PackedSprite's).
// Whether it has them.
template <Effect F, bool Mirrored, bool PageOrder = !Mirrored>
constexpr bool hasImageRows(Isa level) {
  if constexpr (F == Effect::Plain || F == Effect::Remap) return level >= Isa::Sse2;
#if defined(VGA13_ISA_SSSE3)
  if constexpr (F == Effect::Shadow || (F == Effect::Ripple && PageOrder)) return level >= Isa::Ssse3;
#endif
  return false;
}

template <Effect F, bool Mirrored, bool PageOrder = !Mirrored>
inline uint32_t imageRowsAt(const SpriteClip& c, RunCacheEntry& rec, FastStore& store) {
  if constexpr (F == Effect::Plain || F == Effect::Remap) return mergeImageRows<F, Mirrored>(c, rec, store);
#if defined(VGA13_ISA_SSSE3)
  if constexpr (F == Effect::Shadow || (F == Effect::Ripple && PageOrder))
    return effectImageRowsSsse3<F, Mirrored>(c, rec, store);
#endif
  return 0;
}

// A RunSprite's rows: from the image, and those near the page's end stretch
// by stretch.
template <Effect F, bool Mirrored>
inline void drawImageRows(const SpriteClip& c, RunCacheEntry& rec, FastStore& store) {
  const uint32_t r = imageRowsAt<F, Mirrored>(c, rec, store);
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

// PackedSprite rows at the avx2 level, every effect, mirrored or not (a
// mirrored row, too, stores its pixels left to right on the page, so the
// ripple never samples one it has stored): 32 pixels a step from 16 bytes, the nibbles looked up in the
// colour table by the byte shuffle, the page's own bytes kept wherever the
// colour is 0. The remap looks the nibbles up in the colour table through
// the composed RemapTable as well; the shadow looks the page's 32 bytes up
// in the composed table (avx2::lookup); the ripple samples the page bytes
// right of them (avx2::ripple32), where its 48 bytes lie inside the page. Rows whose bytes would
// pass the segment's end go a pixel at a time, and so do a row's last
// pixels where a whole step would pass the page's or the segment's end.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/isa/avx2.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/fast_store.h"
#include "driver/sprites/packed_row.h"
#include "driver/sprites/sprite_record.h"

#if defined(VGA13_ISA_AVX2)

namespace vga13::drv {
namespace {
namespace at_avx2 {

VGA13_AVX2_BEGIN

// Whether a row's first pixel is the second of its byte in page order: the
// low nibble (an odd column), or mirrored the high one (an even column).
template <bool Mirrored>
constexpr uint32_t startsMidByte(uint32_t col) {
  return Mirrored ? ~col & 1 : col & 1;
}

// Whether packedRowsWhole can draw these rows: every step of every row, the
// last one's 16 bytes (mirrored: the 16 up to its byte) and 32 (the ripple:
// 48) page bytes included, lies inside its segment and the page, and a row
// that starts at the second pixel of a byte does not start at the page's
// first byte. The rows are the clip's from its row first on, which starts at
// page offset dest.
template <Effect F, bool Mirrored>
bool wholeFits(const SpriteClip& c, uint32_t first, uint32_t dest, uint32_t src, uint32_t col) {
  const uint32_t early = startsMidByte<Mirrored>(col);
  if (early && dest == 0) return false;
  const uint32_t chunks = (c.visible + early + 31) / 32, rowBytes = sprite::packedRowBytes(c.widthUnits);
  const uint32_t reach = F == Effect::Ripple ? 16 : 0;
  const uint32_t last = uint32_t(c.rows) - 1 - first;  // rows after the first
  if (dest + last * kPageWidth - early + chunks * 32 + reach > kPageBytes) return false;
  if constexpr (Mirrored) return src + 1 >= chunks * 16 && src + last * rowBytes <= 0xFFFF;
  return src + last * rowBytes + chunks * 16 <= 0x10000;
}

// Every row from row first on at once where wholeFits<F, Mirrored>: the
// rows' steps in one loop with nothing else in it, the last step of a row
// masked to its visible pixels; mirrored, each step's 16 bytes read
// backwards from the row's byte src.
template <Effect F, bool Mirrored>
[[gnu::always_inline]] inline void packedRowsWhole(const SpriteClip& c, uint32_t first, uint32_t dest, const Source& s,
                                                   FastStore& store, const uint8_t* colors, __m256i table,
                                                   __m256i mapped, const avx2::Lut256& lut, uint32_t src,
                                                   uint32_t col) {
  const uint8_t* const base = s.at(0);
  // Rows that start at the second pixel of a byte start a pixel early, that
  // pixel made transparent (its page byte is written back as it was).
  const uint32_t early = startsMidByte<Mirrored>(col);
  const uint32_t n = c.visible + early, chunks = (n + 31) / 32, rowBytes = sprite::packedRowBytes(c.widthUnits);
  const __m256i lanes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const __m256i shown = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(n - (chunks - 1) * 32)), lanes);
  const __m256i lead = _mm256_cmpgt_epi8(lanes, _mm256_set1_epi8(char(early - 1)));
  const __m256i only = _mm256_and_si256(lead, shown);  // a row of one step
  const __m256i nibbles16 = _mm256_set1_epi8(15);
  const __m128i reverse16 = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // The effects need only which pixels are clear: all ones where the
  // colour is 0, looked up at once; and the masks' complements.
  alignas(16) uint8_t clearColours[16];
  for (unsigned k = 0; k < 16; ++k) clearColours[k] = colors[k] ? 0 : 0xFF;
  const __m256i clearTable =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(clearColours)));
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i notLead = _mm256_xor_si256(lead, ones), notShown = _mm256_xor_si256(shown, ones),
                notOnly = _mm256_xor_si256(only, ones);
  uint8_t* const page = store.page;
  uint32_t d = dest - early, o = src;
  for (uint32_t r = first; r < c.rows; ++r, d += kPageWidth, o += rowBytes) {
    for (uint32_t k = 0; k < chunks; ++k) {
      // Each byte widened to a word: its high nibble to the word's low
      // byte, its low nibble to the high one, pixels in page order
      // (mirrored, the bytes reversed and the low nibble first).
      __m256i nibbles;
      if constexpr (Mirrored) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + o - 15 - 16 * k));
        const __m256i words = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(bytes, reverse16));
        nibbles = _mm256_and_si256(_mm256_or_si256(words, _mm256_slli_epi16(words, 4)), nibbles16);
      } else {
        const __m256i words =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + o + 16 * k)));
        nibbles =
            _mm256_and_si256(_mm256_or_si256(_mm256_srli_epi16(words, 4), _mm256_slli_epi16(words, 8)), nibbles16);
      }
      __m256i pix, keep;
      if constexpr (F == Effect::Plain) {
        pix = _mm256_shuffle_epi8(table, nibbles);
        if (chunks == 1) pix = _mm256_and_si256(pix, only);
        else if (k == 0) pix = _mm256_and_si256(pix, lead);
        else if (k + 1 == chunks) pix = _mm256_and_si256(pix, shown);
        keep = _mm256_cmpeq_epi8(pix, _mm256_setzero_si256());
      } else {
        keep = _mm256_shuffle_epi8(clearTable, nibbles);
        if (chunks == 1) keep = _mm256_or_si256(keep, notOnly);
        else if (k == 0) keep = _mm256_or_si256(keep, notLead);
        else if (k + 1 == chunks) keep = _mm256_or_si256(keep, notShown);
      }
      uint8_t* const at = page + d + 32 * k;
      const __m256i under = avx2::ld256(at);
      if constexpr (F == Effect::Remap) pix = _mm256_shuffle_epi8(mapped, nibbles);
      if constexpr (F == Effect::Shadow) pix = avx2::lookup(lut, under);
      if constexpr (F == Effect::Ripple) pix = avx2::ripple32(at, keep, store.phase);
      avx2::st256(at, _mm256_blendv_epi8(pix, under, keep));
    }
  }
}

template <Effect F, bool Mirrored>
void packedRows(const SpriteClip& c, const Source& s, FastStore& store, const uint8_t* colors, uint16_t src,
                uint16_t col) {
  const __m256i table = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(colors)));
  // The remap's colours: each opaque colour through the composed table.
  alignas(16) uint8_t remapped[16];
  for (unsigned k = 0; k < 16; ++k) remapped[k] = F == Effect::Remap ? store.table[colors[k]] : colors[k];
  const __m256i mapped = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(remapped)));
  avx2::Lut256 lut;
  if constexpr (F == Effect::Shadow) avx2::prepareLut(store.table, lut);
  // The rows go at once where they fit. A first
  // row that starts at the second pixel of the page's first byte goes by the
  // steps below first (its first pixel alone), and the rows after it at once.
  uint16_t rows = c.rows;
  bool restWhole = false;
  if (startsMidByte<Mirrored>(col) && c.dest == 0) {
    if (c.rows == 1 ||
        wholeFits<F, Mirrored>(c, 1, kPageWidth, uint16_t(src + sprite::packedRowBytes(c.widthUnits)), col)) {
      rows = 1;
      restWhole = c.rows > 1;
    }
  } else if (wholeFits<F, Mirrored>(c, 0, c.dest, src, col)) {
    packedRowsWhole<F, Mirrored>(c, 0, c.dest, s, store, colors, table, mapped, lut, src, col);
    return;
  }
  const __m128i nibble = _mm_set1_epi8(15);
  const __m128i reverse16 = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i lanes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const uint8_t* const base = s.at(0);
  uint8_t* const page = store.page;
  const uint16_t rowBytes = sprite::packedRowBytes(c.widthUnits);
  uint16_t rowDest = c.dest;
  for (uint16_t row = 0; row < rows; ++row, src = uint16_t(src + rowBytes), rowDest = uint16_t(rowDest + kPageWidth)) {
    uint32_t o = src, d = rowDest, n = c.visible;
    // Bytes the row reads: (n + 2) / 2 at most, from o on in reading order.
    const uint32_t span = (n + 2) / 2;
    if (Mirrored ? o + 1 < span : o + span > 0x10000) {
      packedRow<F, Mirrored>(s, nullptr, store, colors, uint16_t(o), uint16_t(d), uint16_t(n), col);
      continue;
    }
    uint16_t at = col;
    // A row that starts with the second pixel of its byte starts one pixel
    // early with that pixel made transparent, where a whole step follows;
    // otherwise that pixel goes alone.
    __m256i first = _mm256_set1_epi8(-1);
    if ((at & 1) != (Mirrored ? 1 : 0)) {
      if (d != 0 && (n >= 31 || (d + 31 <= kPageBytes && (Mirrored ? o >= 15 : o + 16 <= 0x10000)))) {
        d -= 1;
        n += 1;
        at = Mirrored ? uint16_t(at + 1) : uint16_t(at - 1);
        first = _mm256_setr_epi8(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
      } else {
        packedRow<F, Mirrored>(s, nullptr, store, colors, uint16_t(o), uint16_t(d), 1, at);
        o = Mirrored ? o - 1 : o + 1;
        d += 1;
        n -= 1;
        at = Mirrored ? uint16_t(at - 1) : uint16_t(at + 1);
      }
    }
    while (n) {
      // A last step of fewer than 32 pixels reads 16 bytes and writes 32
      // page bytes back, those past the row as they were: only where both
      // lie inside their segment and the page.
      const bool part = n < 32;
      if (part && (d + 32 > kPageBytes || (Mirrored ? o < 15 : o + 16 > 0x10000))) break;
      if (F == Effect::Ripple && d + 48 > kPageBytes) break;  // the ripple reads 48 page bytes
      __m128i bytes;
      if constexpr (Mirrored) {
        bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + o - 15)), reverse16);
        o -= 16;
      } else {
        bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + o));
        o += 16;
      }
      const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
      const __m128i lo = _mm_and_si128(bytes, nibble);
      // In page order: the high nibble first, or mirrored the low one.
      const __m128i low = Mirrored ? _mm_unpacklo_epi8(lo, hi) : _mm_unpacklo_epi8(hi, lo);
      const __m128i high = Mirrored ? _mm_unpackhi_epi8(lo, hi) : _mm_unpackhi_epi8(hi, lo);
      const __m256i nibbles = _mm256_set_m128i(high, low);
      __m256i pix = _mm256_and_si256(_mm256_shuffle_epi8(table, nibbles), first);
      first = _mm256_set1_epi8(-1);
      if (part) pix = _mm256_and_si256(pix, _mm256_cmpgt_epi8(_mm256_set1_epi8(char(n)), lanes));
      const __m256i keep = _mm256_cmpeq_epi8(pix, _mm256_setzero_si256());
      const __m256i under = avx2::ld256(page + d);
      if constexpr (F == Effect::Remap) pix = _mm256_shuffle_epi8(mapped, nibbles);
      if constexpr (F == Effect::Shadow) pix = avx2::lookup(lut, under);
      if constexpr (F == Effect::Ripple) pix = avx2::ripple32(page + d, keep, store.phase);
      avx2::st256(page + d, _mm256_blendv_epi8(pix, under, keep));
      if (part) {
        n = 0;
        break;
      }
      n -= 32;
      d += 32;
      at = Mirrored ? uint16_t(at - 32) : uint16_t(at + 32);
    }
    if (n) packedRow<F, Mirrored>(s, nullptr, store, colors, uint16_t(o), uint16_t(d), uint16_t(n), at);
  }
  if (restWhole) packedRowsWhole<F, Mirrored>(c, 1, kPageWidth, s, store, colors, table, mapped, lut, src, col);
}

VGA13_AVX2_END

}  // namespace at_avx2
}  // namespace
}  // namespace vga13::drv

#endif

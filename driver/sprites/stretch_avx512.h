// RunSprite stretches at the avx512 level: every stretch (at most 64
// pixels) in one masked load and store, mirrored by a byte permute, the
// remap and shadow effects by a 256-byte table lookup held in four
// registers, the ripple rightwards by a permute of the 128 page bytes from
// the stretch on. Leftwards a ripple pixel may sample a pixel this stretch
// has just stored, so that one goes a pixel at a time.
#pragma once

#include <stdint.h>

#include "driver/frame/geometry.h"
#include "driver/isa/avx512.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/fast_store.h"
#include "driver/sprites/pixel_store.h"
#include "driver/sprites/run_cache.h"
#include "driver/sprites/sprite_record.h"

#if defined(VGA13_ISA_AVX512)

namespace vga13::drv {
namespace {
namespace at_avx512 {

VGA13_AVX512_BEGIN

using namespace avx512;

// Bytes 0, 1, ..., 63.
inline Bytes iota() {
  Bytes v;
  for (int i = 0; i < 64; ++i) v[i] = char(i);
  return v;
}

struct Level {
  struct Store : FastStore {
    Bytes table[4];  // the composed table, 64 entries a register
    Bytes iota;
  };

  // The store for effect F: the table's registers only where F looks it up.
  template <Effect F>
  static Store prepare(const FastStore& fast) {
    Store s;
    static_cast<FastStore&>(s) = fast;
    if constexpr (F == Effect::Remap || F == Effect::Shadow)
      for (int i = 0; i < 4; ++i) s.table[i] = load(fast.table + 64 * i, ~uint64_t(0));
    s.iota = iota();
    return s;
  }

  static uint32_t zeroMask32(const uint8_t* p) {
    return _mm256_cmpeq_epi8_mask(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), _mm256_setzero_si256());
  }

  // The first n bytes of v in reverse order.
  static Bytes reversed(const Store& s, Bytes v, uint32_t n) {
    return (Bytes)_mm512_maskz_permutexvar_epi8(~uint64_t(0), (__m512i)(splat(uint8_t(n - 1)) - s.iota), (__m512i)v);
  }

  // Ripple pixels stored rightwards at page offsets d + j for the bits j of
  // m, count of them, pixel j taking the phase advanced by rank[j] (the
  // pixels of m before it): pixel j samples byte j + ((phase + rank[j]) & 7)
  // from d on, or itself where that passes the page's last byte. No sample
  // lies beyond the pixels and the seven after them, none stored yet.
  static void rippleRight(Store& s, uint32_t d, uint64_t m, Bytes rank, uint32_t count) {
    if (count == 0) return;
    uint8_t* const low = s.page + d;
    const uint32_t room = kPageBytes - d;  // page bytes from d on
    Bytes idx = s.iota + ((rank + splat(uint8_t(s.phase & 7))) & splat(7));
    if (room < 128) {
      const uint64_t past = _mm512_cmpge_epu8_mask((__m512i)idx, (__m512i)splat(uint8_t(room)));
      idx = select(past, idx, s.iota);
    }
    const Bytes lo = load(low, firstBytes(room));
    const Bytes hi = room > 64 ? load(low + 64, firstBytes(room - 64)) : Bytes{};
    store(low, m, lookup128(lo, idx, hi));
    s.phase = ((s.phase + count - 1) & 7) + 1;
  }

  template <Effect F, bool Mirrored>
  static void put(Store& s, uint32_t d, const uint8_t* from, uint32_t n) {
    const uint64_t m = firstBytes(n);
    // Mirrored, the stretch covers d - n + 1 .. d.
    uint8_t* const low = s.page + (Mirrored ? d - (n - 1) : d);
    if constexpr (F == Effect::Shadow) {
      store(low, m, lookup256(s.table, load(low, m)));
    } else if constexpr (F == Effect::Ripple) {
      if constexpr (Mirrored) {
        putStretch<F, true>(s.page, nullptr, s.phase, d, from, n);
      } else {
        rippleRight(s, d, m, s.iota, n);
      }
    } else {
      Bytes v = load(from, m);
      if constexpr (F == Effect::Remap) v = lookup256(s.table, v);
      if constexpr (Mirrored) v = reversed(s, v, n);
      store(low, m, v);
    }
  }
};

#include "driver/sprites/run_walk.h"

VGA13_AVX512_END

}  // namespace at_avx512
}  // namespace
}  // namespace vga13::drv

#endif

// What the host build's sprite routines store through at the levels above
// portable (driver/frame/isa.h): the page, the RemapTable composed over all
// of RemapPasses (one lookup a pixel, whatever the passes), and the ripple
// phase. The routines of each level keep the portable pixel store's pixels.
#pragma once

#if defined(VGA13_REAL16)
#error "the instruction-set levels belong to the host build"
#endif

#include <stdint.h>

#include "driver/frame/geometry.h"
#include "driver/sprites/pixel_store.h"

namespace vga13::drv {
namespace {

template <Effect F>
inline void putFast(uint8_t* page, const uint8_t* table, uint32_t& phase, uint32_t o, uint8_t k);

struct FastStore {
  uint8_t* page;
  const uint8_t* table;  // the RemapTable applied `passes` times
  uint32_t phase;        // RipplePhase

  // PixelStore::put's pixels, in one lookup.
  template <Effect F>
  void put(uint16_t o, uint8_t k) {
    putFast<F>(page, table, phase, o, k);
  }
};

// Fills fast from store, composing the table into composed when it takes
// more than one pass. Returns false where the page overlaps the RemapTable
// or the sprite's segment (record, at its segment's first byte): a draw
// there changes the table or the record as it goes, which only the
// portable level, reading every byte when it uses it, follows.
inline bool makeFastStore(const PixelStore& store, const uint8_t* record, uint8_t (&composed)[256], FastStore& fast) {
  const uint8_t* t = store.table;
  if (store.page < t + 256 && t < store.page + kPageBytes) return false;
  if (store.page < record + 0x10000 && record < store.page + kPageBytes) return false;
  fast.page = store.page;
  fast.phase = store.phase;
  fast.table = t;
  if (store.passes > 1) {
    for (unsigned k = 0; k < 256; ++k) {
      uint8_t v = uint8_t(k);
      for (uint8_t n = store.passes; n; --n) v = t[v];
      composed[k] = v;
    }
    fast.table = composed;
  }
  return true;
}

// One opaque pixel k through the effect F at page offset o, as
// PixelStore::put does.
template <Effect F>
inline void putFast(uint8_t* page, const uint8_t* table, uint32_t& phase, uint32_t o, uint8_t k) {
  if constexpr (F == Effect::Plain) {
    page[o] = k;
  } else if constexpr (F == Effect::Remap) {
    page[o] = table[k];
  } else if constexpr (F == Effect::Shadow) {
    page[o] = table[page[o]];
  } else {
    uint32_t p = phase & 7;
    uint32_t from = o + p;
    if (from >= kPageBytes) from = o;
    page[o] = page[from];
    phase = p + 1;
  }
}

// A stretch of n opaque pixels from[0..n) through the effect F, at page
// offset d rightwards or leftwards from d. Kept out of line: inlined into a
// walk that holds its state in registers, its loop had its pixel spilled
// to the stack, a pixel at a time.
template <Effect F, bool Mirrored>
__attribute__((noinline)) void putStretch(uint8_t* page, const uint8_t* table, uint32_t& phaseRef, uint32_t d,
                                          const uint8_t* from, uint32_t n) {
  uint32_t phase = phaseRef;
  for (uint32_t i = 0; i < n; ++i) putFast<F>(page, table, phase, Mirrored ? d - i : d + i, from[i]);
  phaseRef = phase;
}

}  // namespace
}  // namespace vga13::drv

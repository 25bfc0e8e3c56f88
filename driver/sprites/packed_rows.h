// PackedSprite rows: every visible row through the colour table, a pixel
// at a time (packed_row.h) or by the row loops of the call's level
// (packed_ssse3.h, packed_avx2.h, packed_avx512.h).
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/layout.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/packed_row.h"
#include "driver/sprites/pixel_store.h"
#include "driver/sprites/sprite_record.h"
#if !defined(VGA13_REAL16)
#include "driver/sprites/fast_store.h"
#include "driver/sprites/packed_avx2.h"
#include "driver/sprites/packed_avx512.h"
#include "driver/sprites/packed_ssse3.h"
#include "driver/sprites/run_cache.h"
#include "driver/sprites/stretch_sse2.h"
#endif

namespace vga13::drv {
// Included by draw.cpp alone, in an unnamed namespace as if written there: with
// internal linkage the 16-bit build passes arguments in registers.
namespace {

// The rows at the call's level: above portable through the composed table;
// below avx2 the rows of a cached record from its image (16 pixels a step)
// or its stretches, plain rows sixteen pixels a step at ssse3; every effect
// 32 pixels a step at avx2, 64 at avx512.
template <Effect F, bool Mirrored>
void drawPackedRows(Env& e, const SpriteClip& c, const Source& s, PixelStore& store, const uint8_t* colors) {
  Self self(e);
  Self::Ptr swap = self.at(layout::kNibbleSwapTable);
  // The sprite column shown at the left of the visible part.
  const uint16_t col = Mirrored ? uint16_t(c.width - 1 - c.left) : c.left;
  uint16_t src = uint16_t(c.sprite.off + sprite::packedRowOffset(c.widthUnits, c.cutRows) + col / 2);
  const uint16_t rowBytes = sprite::packedRowBytes(c.widthUnits);
#if defined(VGA13_ISA_X86)
  uint8_t composed[256];
  FastStore fast;
  if (e.isa >= Isa::Sse2 && makeFastStore(store, s.at(0), composed, fast)) {
#if defined(VGA13_ISA_AVX512)
    if (e.isa >= Isa::Avx512) {
      at_avx512::Level::Store wide = at_avx512::Level::prepare<F>(fast);
      at_avx512::packedRows<F, Mirrored>(c, s, wide, colors, src, col);
      store.phase = uint16_t(wide.phase);
      return;
    }
#endif
#if defined(VGA13_ISA_AVX2)
    if (e.isa >= Isa::Avx2) {
      at_avx2::packedRows<F, Mirrored>(c, s, fast, colors, src, col);
      store.phase = uint16_t(fast.phase);
      return;
    }
#endif
    // Below avx2, a record drawn before comes from the RunSprite cache
    // (run_cache.h): by its image's rows, 16 pixels a step, where the level
    // has them for the effect (stretch_sse2.h; the rows near the page's end
    // by the rows below), otherwise by its image's opaque runs, stretch by
    // stretch. A mirrored ripple never takes the stretches: they go in a
    // RunSprite's order, right to left on the page, where a PackedSprite's
    // pixels go left to right.
    if (RunCacheEntry* rec =
            e.runCache ? runcache::findPacked(*e.runCache, s.at(c.sprite.off), c.sprite.seg, c.sprite.off, colors)
                       : nullptr) {
      constexpr bool kPageOrder = true;  // a PackedSprite's pixels go left to right on the page
      if (at_sse2::hasImageRows<F, Mirrored, kPageOrder>(e.isa)) {
        const uint32_t drawn = at_sse2::imageRowsAt<F, Mirrored, kPageOrder>(c, *rec, fast);
        uint16_t d = uint16_t(c.dest + drawn * kPageWidth);
        src = uint16_t(src + drawn * rowBytes);
        for (uint32_t row = drawn; row < c.rows; ++row, src = uint16_t(src + rowBytes), d = uint16_t(d + kPageWidth))
          packedRow<F, Mirrored>(s, swap, fast, colors, src, d, c.visible, col);
        store.phase = uint16_t(fast.phase);
        return;
      }
      if (rec->stretches && (F != Effect::Ripple || !Mirrored)) {
        at_sse2::drawDecodedRows<F, Mirrored, true>(c, *rec, fast);
        store.phase = uint16_t(fast.phase);
        return;
      }
    }
    // Below avx2, a ripple a pixel at a time through the fast store is
    // slower than the portable rows (1.33 against 1.05 us for a 32x32
    // sprite): it takes those.
    if constexpr (F != Effect::Ripple) {
#if defined(VGA13_ISA_SSSE3)
      if (F == Effect::Plain && e.isa >= Isa::Ssse3) {
        packedRowsSsse3<Mirrored>(c, s, fast, colors, src, col);
      } else
#endif
      {
        uint16_t d = c.dest;
        for (uint16_t row = 0; row < c.rows; ++row, src = uint16_t(src + rowBytes), d = uint16_t(d + kPageWidth))
          packedRow<F, Mirrored>(s, swap, fast, colors, src, d, c.visible, col);
      }
      store.phase = uint16_t(fast.phase);
      return;
    }
  }
#endif
  uint16_t d = c.dest;
  PixelStore local = store;  // kept in registers: no page write can alias it
  for (uint16_t row = 0; row < c.rows; ++row, src = uint16_t(src + rowBytes), d = uint16_t(d + kPageWidth))
    packedRow<F, Mirrored>(s, swap, local, colors, src, d, c.visible, col);
  store.phase = local.phase;
}

}  // namespace
}  // namespace vga13::drv

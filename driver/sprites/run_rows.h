// RunSprite rows: the codes read from the record and their opaque pixels
// stored through the pixel store, code by code at the portable level (and on
// the 16-bit build), a stretch of literals at a time in one register-bound
// walk over all rows at the levels above.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/pixel_store.h"
#include "driver/sprites/sprite_record.h"
#if !defined(VGA13_REAL16)
#include "driver/sprites/fast_store.h"
#include "driver/sprites/run_cache.h"
#include "driver/sprites/stretch_avx2.h"
#include "driver/sprites/stretch_avx512.h"
#include "driver/sprites/stretch_sse2.h"
#endif

namespace vga13::drv {
// Included by draw.cpp alone, in an unnamed namespace as if written there: with
// internal linkage the 16-bit build passes arguments in registers.
namespace {

// The portable level (and the 16-bit build) walks RunSprite rows code by
// code.

// Reads RunSprite codes from the record's segment; offsets wrap within it.
class RunReader {
 public:
  RunReader(const Source& s, uint16_t off) : s_(s), off_(off) {}
  bool broken() const { return empty_ >= sprite::kMaxEmptyRuns; }

  // Consumes codes until at least n pixels are passed (a stretch of literals
  // by searching for the next 0 byte); returns how far the last skip run
  // reached beyond them.
  uint16_t skip(uint16_t n) {
    while (n && !broken()) {
      if (s_.rd8(off_) != 0) {
        uint16_t k = 1;
        while (k < n && s_.rd8(uint16_t(off_ + k)) != 0) ++k;
        off_ = uint16_t(off_ + k);
        n = uint16_t(n - k);
      } else {
        uint8_t count = run();
        if (count >= n) return uint16_t(count - n);
        n = uint16_t(n - count);
      }
    }
    return 0;
  }

  // Stores the next n pixels from page offset d on, rightwards or (for a
  // row drawn mirrored) leftwards; returns how far the last skip run reached
  // beyond them.
  template <Effect F, bool Leftwards>
  uint16_t draw(PixelStore& store, uint16_t d, uint16_t n) {
    while (n && !broken()) {
      uint8_t b = s_.rd8(off_);
      if (b != 0) {
        uint16_t k = 1;
        if constexpr (F == Effect::Plain) {
          k = copyLiterals<Leftwards>(store.page, d, n);
        } else {
          store.put<F>(d, b);
          off_ = uint16_t(off_ + 1);
        }
        d = step<Leftwards>(d, k);
        n = uint16_t(n - k);
      } else {
        uint8_t count = run();
        if (count >= n) return uint16_t(count - n);
        d = step<Leftwards>(d, count);
        n = uint16_t(n - count);
      }
    }
    return 0;
  }

 private:
  // A skip run at the current offset: its count.
  uint8_t run() {
    uint8_t count = s_.rd8(uint16_t(off_ + 1));
    off_ = uint16_t(off_ + 2);
    if (count == 0) ++empty_;
    return count;
  }

  template <bool Leftwards>
  static uint16_t step(uint16_t d, uint16_t k) {
    return Leftwards ? uint16_t(d - k) : uint16_t(d + k);
  }

  // Copies the stretch of literals at the current offset, at most n of them,
  // to the page from offset d on in the drawing direction; returns how many.
  template <bool Leftwards>
  uint16_t copyLiterals(Target::Ptr page, uint16_t d, uint16_t n) {
    uint16_t k = 0;
    uint8_t b;
    while (k < n && (b = s_.rd8(uint16_t(off_ + k))) != 0) {
      page[step<Leftwards>(d, k)] = b;
      ++k;
    }
    off_ = uint16_t(off_ + k);
    return k;
  }

  const Source& s_;
  uint16_t off_;
  uint16_t empty_ = 0;
};

// A row's codes start at its left edge; mirrored, that edge shows at the
// row's rightmost visible pixel, so the right cut is passed over first and
// the row is drawn right to left.
template <Effect F, bool Mirrored>
void drawRunRowsPortable(const SpriteClip& c, const Source& s, PixelStore& store) {
  RunReader r(s, uint16_t(c.sprite.off + sprite::kRunCodes));
  for (uint16_t i = 0; i < c.cutRows; ++i) r.skip(c.width);
  // The cut met first in the codes, and the one met last.
  const uint16_t lead = Mirrored ? c.right : c.left, trail = Mirrored ? c.left : c.right;
  uint16_t rowStart = Mirrored ? uint16_t(c.dest + c.visible - 1) : c.dest;
  for (uint16_t row = 0; row < c.rows && !r.broken(); ++row, rowStart = uint16_t(rowStart + kPageWidth)) {
    uint16_t d = rowStart, shown = c.visible, rest = trail;
    if (lead) {
      uint16_t beyond = r.skip(lead);
      if (beyond >= c.visible) {
        uint16_t over = uint16_t(beyond - c.visible);
        rest = over <= trail ? uint16_t(trail - over) : 0;
        shown = 0;
      } else {
        d = Mirrored ? uint16_t(d - beyond) : uint16_t(d + beyond);
        shown = uint16_t(c.visible - beyond);
      }
    }
    if (shown) {
      uint16_t over = r.draw<F, Mirrored>(store, d, shown);
      rest = over <= trail ? uint16_t(trail - over) : 0;
    }
    if (rest) r.skip(rest);
  }
}

// The rows at the call's level: above portable, the host build draws a
// record its cache holds decoded from the decoded stretches, and walks any
// other record's rows in one loop (run_walk.h); both store whole stretches
// of literals.
template <Effect F, bool Mirrored>
void drawRunRows([[maybe_unused]] Env& e, const SpriteClip& c, const Source& s, PixelStore& store) {
#if defined(VGA13_ISA_X86)
  uint8_t composed[256];
  FastStore fast;
  if (e.isa >= Isa::Sse2 && makeFastStore(store, s.at(0), composed, fast)) {
    RunCacheEntry* rec =
        e.runCache ? runcache::find(*e.runCache, s.at(c.sprite.off), c.sprite.seg, c.sprite.off) : nullptr;
#if defined(VGA13_ISA_AVX2)
    // (The avx512 level keeps its own ripple; a mirrored ripple goes by
    // stretches, as it samples pixels it has stored.)
    if constexpr (F != Effect::Ripple || !Mirrored) {
      if (rec && rec->image && e.isa >= Isa::Avx2 && (F != Effect::Ripple || e.isa < Isa::Avx512)) {
        at_avx2::mergeImageRows<F, Mirrored>(c, *rec, fast);
        store.phase = uint16_t(fast.phase);
        return;
      }
    }
#endif
#if defined(VGA13_ISA_AVX512)
    if (e.isa >= Isa::Avx512) {
      at_avx512::Level::Store wide = at_avx512::Level::prepare<F>(fast);
      at_avx512::drawRunRowsAt<F, Mirrored>(c, s, rec, wide);
      store.phase = uint16_t(wide.phase);
      return;
    }
#endif
#if defined(VGA13_ISA_AVX2)
    if (e.isa >= Isa::Avx2) {
      at_avx2::drawRunRowsAt<F, Mirrored>(c, s, rec, fast);
      store.phase = uint16_t(fast.phase);
      return;
    }
#endif
    if (rec && rec->image && at_sse2::hasImageRows<F, Mirrored>(e.isa)) {
      at_sse2::drawImageRows<F, Mirrored>(c, *rec, fast);
      store.phase = uint16_t(fast.phase);
      return;
    }
    at_sse2::drawRunRowsAt<F, Mirrored>(c, s, rec, fast);
    store.phase = uint16_t(fast.phase);
    return;
  }
#endif
  drawRunRowsPortable<F, Mirrored>(c, s, store);
}

}  // namespace
}  // namespace vga13::drv

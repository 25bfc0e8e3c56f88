// RunSprite rows: the codes read from the record and their opaque pixels
// stored through the pixel store, code by code on the 16-bit build, in one
// register-bound walk over all rows on the host build.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/pixel_store.h"
#include "driver/sprites/sprite_record.h"
#if !defined(VGA13_REAL16)
#include "driver/frame/wide.h"
#endif

namespace vga13::drv {
// Included by draw.cpp alone, in an unnamed namespace as if written there: with
// internal linkage the 16-bit build passes arguments in registers.
namespace {

// Skip runs that pass no pixel make no progress; a record with this many of
// them in one call is malformed, and its drawing stops after the last.
constexpr uint16_t kMaxEmptyRuns = 0x4000;

#if defined(VGA13_REAL16)
// The 16-bit build walks RunSprite rows code by code.

// Reads RunSprite codes from the record's segment; offsets wrap within it.
class RunReader {
 public:
  RunReader(const Source& s, uint16_t off) : s_(s), off_(off) {}
  bool broken() const { return empty_ >= kMaxEmptyRuns; }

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
void drawRunRows(const SpriteClip& c, const Source& s, PixelStore& store) {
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

#else
// The host build walks all rows in one loop that keeps its state in
// registers. Column x counts the row's pixels in code order; the visible
// ones are [lead, lead + visible). Literal stretches are found in a bit
// mask of the 0 bytes of a 64-byte window of codes, which moves on 32 bytes
// at a time while the offset stays within its first half, so the loads of
// the window never wait for the decoding; plain stretches are copied whole.
// Within 64 bytes of the segment's end the codes are read one at a time,
// wrapping at 64 KiB, with the same results.
template <Effect F, bool Mirrored, bool Clipped>
void drawRunRowsWalk(const SpriteClip& c, const Source& s, PixelStore& store) {
  const uint8_t* const base = s.at(0);
  uint8_t* const page = store.page;
  const uint32_t width = c.width, lead = Mirrored ? c.right : c.left, visible = c.visible;
  const uint32_t total = uint32_t(c.cutRows) + c.rows;
  uint32_t o = uint16_t(c.sprite.off + sprite::kRunCodes);
  uint32_t wb = 0x20000;  // window start, none yet
  uint64_t zeros = 0;     // bit i: the byte at wb + i is 0
  uint64_t stop = 0;      // the same with bit 63 set, which ends every search
  uint32_t empty = 0;
  uint8_t tmp[64];
  // Page offset of the row's first visible pixel in code order.
  uint32_t rowStart = Mirrored ? uint32_t(c.dest) + visible - 1 : c.dest;
  for (uint32_t r = 0; r < total; ++r) {
    const bool shown = !Clipped || r >= c.cutRows;
    uint32_t x = 0;
    while (x < width) {
      uint32_t rel = o - wb;
      bool near = false;
      if (rel >= 32) {
        if (rel < 64 && wb + 96 <= 0x10000) {
          wb += 32;
          zeros = (zeros >> 32) | (uint64_t(wide::zeroMask32(base + wb + 32)) << 32);
          rel -= 32;
        } else if (o <= 0x10000 - 64) {
          wb = o;
          zeros = wide::zeroMask32(base + o) | (uint64_t(wide::zeroMask32(base + o + 32)) << 32);
          rel = 0;
        } else {
          near = true;
        }
        stop = zeros | (uint64_t(1) << 63);
      }
      const uint8_t* src;
      uint32_t k;
      if (!near) {
        uint64_t z = stop >> rel;
        if (z & 1) {
          uint32_t count = base[o + 1];
          o += 2;
          if (count == 0 && ++empty >= kMaxEmptyRuns) return;
          x += count;
          continue;
        }
        src = base + o;
        k = uint32_t(__builtin_ctzll(z));
      } else {
        if (base[o] == 0) {
          uint32_t count = base[(o + 1) & 0xFFFF];
          o = (o + 2) & 0xFFFF;
          if (count == 0 && ++empty >= kMaxEmptyRuns) return;
          x += count;
          continue;
        }
        k = 0;
        while (k < 64 && (tmp[k] = base[(o + k) & 0xFFFF]) != 0) ++k;
        src = tmp;
      }
      if (x + k > width) k = width - x;
      if (k == 0) __builtin_unreachable();  // the byte at o is a literal, and x < width
      uint32_t a = x, b = x + k;
      if constexpr (Clipped) {
        if (a < lead) a = lead;
        if (b > lead + visible) b = lead + visible;
      }
      if (shown && a < b) {
        uint32_t d = Mirrored ? rowStart - (a - lead) : rowStart + (a - lead);
        const uint8_t* from = src + (a - x);
        if constexpr (F == Effect::Plain) {
          wide::copy<Mirrored>(page + d, from, b - a);
        } else {
          for (uint32_t i = 0; i < b - a; ++i) store.put<F>(uint16_t(Mirrored ? d - i : d + i), from[i]);
        }
      }
      o = (o + k) & 0xFFFF;
      x += k;
    }
    if (shown) rowStart += kPageWidth;
  }
}

template <Effect F, bool Mirrored>
void drawRunRows(const SpriteClip& c, const Source& s, PixelStore& store) {
  // A copy of the store that no page write can alias, so that its fields
  // stay in registers.
  PixelStore local = store;
  if (c.cutRows || c.visible != c.width) drawRunRowsWalk<F, Mirrored, true>(c, s, local);
  else drawRunRowsWalk<F, Mirrored, false>(c, s, local);
  store.phase = local.phase;
}
#endif

}  // namespace
}  // namespace vga13::drv

// The sprite drawers, plain and mirrored: clip the sprite's rectangle to
// the sprite clip window once, then walk the visible rows from the top,
// storing every opaque pixel through the pixel store in the record's order
// (a mirrored RunSprite row right to left).
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/layout.h"
#include "driver/frame/pages.h"
#include "driver/frame/workspace.h"
#include "driver/sprites/pixel_store.h"
#if !defined(VGA13_REAL16)
#include "driver/frame/wide.h"
#endif
#include "driver/sprites/sprite_record.h"

namespace vga13::drv {
namespace {

// Skip runs that pass no pixel make no progress; a record with this many of
// them in one call is malformed, and its drawing stops after the last.
constexpr uint16_t kMaxEmptyRuns = 0x4000;

struct SpriteClip {
  uint16_t pageSeg;
  FarPtr sprite;
  uint8_t type;
  uint8_t widthUnits;
  uint16_t width;    // W: pixels in a sprite row
  uint16_t rows;     // H: visible rows
  uint16_t cutRows;  // rows cut off at the top
  uint16_t left;     // S: pixels cut off at the left of every row
  uint16_t visible;  // V
  uint16_t right;    // E: pixels cut off at the right of every row
  uint16_t dest;     // page offset of the first visible pixel
};

// Clips the sprite against the window, which is first clamped to the page.
// Returns false when nothing is visible.
bool clipSprite(Env& e, Args a, SpriteClip& c) {
  Self self(e);
  int32_t left = clampColumnEdge(int16_t(self.rd16(layout::kSpriteClip + 0)));
  int32_t right = clampColumnEdge(int16_t(self.rd16(layout::kSpriteClip + 2)));
  int32_t top = clampRowEdge(int16_t(self.rd16(layout::kSpriteClip + 4)));
  int32_t bottom = clampRowEdge(int16_t(self.rd16(layout::kSpriteClip + 6)));
  int32_t L = left * kColumnPixels, Wc = (right - left) * kColumnPixels;
  if (Wc <= 0 || bottom <= top) return false;

  c.pageSeg = evenPage(e, a.u(0));
  if (c.pageSeg == 0) return false;  // no such page
  c.sprite = a.far(1);
  Source s(e, c.sprite.seg);
  c.type = s.rd8(uint16_t(c.sprite.off + sprite::kType));
  int32_t H = s.rd8(uint16_t(c.sprite.off + sprite::kHeight));
  c.widthUnits = s.rd8(uint16_t(c.sprite.off + sprite::kWidth));
  int32_t W = int32_t(c.widthUnits) * kColumnPixels;
  if (H == 0 || W == 0) return false;

  int32_t x = a.i(3), y = a.i(4);
  int32_t xr = x - L;
  int32_t cut = 0;
  if (y < top) {
    cut = top - y;
    if (cut >= H) return false;
    H -= cut;
    y = top;
  }
  int32_t room = bottom - y;
  if (room <= 0) return false;
  if (room < H) H = room;
  int32_t S = 0, V = W;
  if (xr < 0) {
    S = -xr;
    if (S >= W) return false;
    V = W - S;
    xr = 0;
  }
  int32_t m = Wc - xr;
  if (m <= 0) return false;
  if (m < V) V = m;
  c.width = uint16_t(W);
  c.rows = uint16_t(H);
  c.cutRows = uint16_t(cut);
  c.left = uint16_t(S);
  c.visible = uint16_t(V);
  c.right = uint16_t(W - S - V);
  c.dest = uint16_t(y * kPageWidth + L + xr);
  return true;
}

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

template <Effect F>
struct EffectTag {
  static constexpr Effect value = F;
};

// Calls body with the effect as a compile-time tag.
template <class Body>
void withEffect(Effect effect, Body body) {
  switch (effect) {
    case Effect::Plain: body(EffectTag<Effect::Plain>{}); break;
    case Effect::Remap: body(EffectTag<Effect::Remap>{}); break;
    case Effect::Shadow: body(EffectTag<Effect::Shadow>{}); break;
    case Effect::Ripple: body(EffectTag<Effect::Ripple>{}); break;
  }
}

// A byte with its nibbles exchanged: through the NibbleSwapTable on the
// 16-bit build, where a lookup is cheaper than the shifts; by the shifts on
// the host build, where they are cheaper than the load.
inline uint8_t swapNibbles(Self::Ptr table, uint8_t b) {
#if defined(VGA13_REAL16)
  return table[b];
#else
  (void)table;
  return uint8_t((b << 4) | (b >> 4));
#endif
}

// One visible row of a PackedSprite: n pixels from sprite column col on,
// whose byte lies at offset o, to the page from offset d rightwards.
// Mirrored, the columns count down from col and the bytes are read
// backwards, each with its nibbles exchanged so that its two pixels come in
// page order.
template <Effect F, bool Mirrored>
void packedRow(const Source& s, Self::Ptr swap, PixelStore& store, const uint8_t* colors, uint16_t o, uint16_t d,
               uint16_t n, uint16_t col) {
  const int16_t next = Mirrored ? -1 : 1;
  // A column that is not the first of its byte in reading order: the byte's
  // second pixel alone.
  if ((col & 1) != (Mirrored ? 1 : 0)) {
    uint8_t b = s.rd8(o);
    uint8_t k = colors[Mirrored ? swapNibbles(swap, b) & 15 : b & 15];
    if (k) store.put<F>(d, k);
    o = uint16_t(o + next);
    d = uint16_t(d + 1);
    n = uint16_t(n - 1);
  }
  for (; n >= 2; n = uint16_t(n - 2), o = uint16_t(o + next), d = uint16_t(d + 2)) {
    uint8_t b = s.rd8(o);
    if constexpr (Mirrored) b = swapNibbles(swap, b);
    uint8_t k = colors[b >> 4];
    if (k) store.put<F>(d, k);
    k = colors[b & 15];
    if (k) store.put<F>(uint16_t(d + 1), k);
  }
  if (n) {  // the byte's first pixel alone
    uint8_t b = s.rd8(o);
    uint8_t k = colors[Mirrored ? swapNibbles(swap, b) >> 4 : b >> 4];
    if (k) store.put<F>(d, k);
  }
}

#if defined(VGA13_WIDE_SSSE3)
// The host build on x86 with SSSE3, plain stores: sixteen pixels at a time.
// The byte shuffle looks the nibbles up in the colour table, and the page's
// own bytes stay wherever the colour is 0. Rows whose bytes would pass the
// segment's end, and the last few pixels of a row, take packedRow.
template <bool Mirrored>
__attribute__((target("ssse3"))) void packedRowsSsse3(const SpriteClip& c, const Source& s, PixelStore& store,
                                                      const uint8_t* colors, uint16_t src, uint16_t col) {
  typedef char V __attribute__((vector_size(16)));
  typedef char V8 __attribute__((vector_size(8)));
  typedef unsigned short W __attribute__((vector_size(16)));
  V table;
  __builtin_memcpy(&table, colors, 16);
  const V nibble = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
  const V zero = {};
  const uint8_t* const base = s.at(0);
  uint8_t* const page = store.page;
  const uint16_t rowBytes = sprite::packedRowBytes(c.widthUnits);
  uint16_t rowDest = c.dest;
  for (uint16_t row = 0; row < c.rows;
       ++row, src = uint16_t(src + rowBytes), rowDest = uint16_t(rowDest + kPageWidth)) {
    uint32_t o = src, d = rowDest, n = c.visible;
    // Bytes the row reads: (n + 2) / 2 at most, from o on in reading order.
    const uint32_t span = (n + 2) / 2;
    if (Mirrored ? o + 1 < span : o + span > 0x10000) {
      packedRow<Effect::Plain, Mirrored>(s, nullptr, store, colors, uint16_t(o), uint16_t(d), uint16_t(n), col);
      continue;
    }
    uint16_t at = col;
    if ((at & 1) != (Mirrored ? 1 : 0)) {
      packedRow<Effect::Plain, Mirrored>(s, nullptr, store, colors, uint16_t(o), uint16_t(d), 1, at);
      o = Mirrored ? o - 1 : o + 1;
      d += 1;
      n -= 1;
      at = Mirrored ? uint16_t(at - 1) : uint16_t(at + 1);
    }
    for (; n >= 16; n -= 16, d += 16, at = Mirrored ? uint16_t(at - 16) : uint16_t(at + 16)) {
      V8 bytes;
      if constexpr (Mirrored) {
        __builtin_memcpy(&bytes, base + o - 7, 8);
        bytes = __builtin_shufflevector(bytes, bytes, 7, 6, 5, 4, 3, 2, 1, 0);
        o -= 8;
      } else {
        __builtin_memcpy(&bytes, base + o, 8);
        o += 8;
      }
      V v = __builtin_shufflevector(bytes, bytes, 0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1);
      V hi = V(W(v) >> 4) & nibble;
      V lo = v & nibble;
      // In page order: the high nibble first, or mirrored the low one.
      V idx = Mirrored ? __builtin_shufflevector(lo, hi, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23)
                       : __builtin_shufflevector(hi, lo, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
      V pix = __builtin_ia32_pshufb128(table, idx);
      V under;
      __builtin_memcpy(&under, page + d, 16);
      under = (under & V(pix == zero)) | pix;
      __builtin_memcpy(page + d, &under, 16);
    }
    if (n) packedRow<Effect::Plain, Mirrored>(s, nullptr, store, colors, uint16_t(o), uint16_t(d), uint16_t(n), at);
  }
}
#endif

template <Effect F, bool Mirrored>
void drawPackedRows(Env& e, const SpriteClip& c, const Source& s, PixelStore& store, const uint8_t* colors) {
  Self self(e);
  Self::Ptr swap = self.at(layout::kNibbleSwapTable);
  // The sprite column shown at the left of the visible part.
  const uint16_t col = Mirrored ? uint16_t(c.width - 1 - c.left) : c.left;
  uint16_t src = uint16_t(c.sprite.off + sprite::packedRowOffset(c.widthUnits, c.cutRows) + col / 2);
#if defined(VGA13_WIDE_SSSE3)
  if constexpr (F == Effect::Plain) {
    if (e.extensions && wide::hasSsse3()) {
      packedRowsSsse3<Mirrored>(c, s, store, colors, src, col);
      return;
    }
  }
#endif
  const uint16_t rowBytes = sprite::packedRowBytes(c.widthUnits);
  uint16_t d = c.dest;
  PixelStore local = store;  // kept in registers: no page write can alias it
  for (uint16_t row = 0; row < c.rows; ++row, src = uint16_t(src + rowBytes), d = uint16_t(d + kPageWidth))
    packedRow<F, Mirrored>(s, swap, local, colors, src, d, c.visible, col);
  store.phase = local.phase;
}

// Draws a clipped sprite, mirrored or not; colors, when given, replace a
// PackedSprite's own colour table.
void drawClipped(Env& e, const SpriteClip& c, const uint8_t* substitute, bool mirrored) {
  Target page(e, c.pageSeg);
  Source s(e, c.sprite.seg);
  PixelStore store;
  Effect effect = loadStore(e, store, page.at(0));
  if (sprite::isRunSprite(c.type)) {
    withEffect(effect, [&](auto f) {
      if (mirrored) drawRunRows<decltype(f)::value, true>(c, s, store);
      else drawRunRows<decltype(f)::value, false>(c, s, store);
    });
  } else {
    uint8_t colors[sprite::kColorTableSize];
    for (uint16_t i = 0; i < sprite::kColorTableSize; ++i)
      colors[i] = substitute ? substitute[i] : s.rd8(uint16_t(c.sprite.off + sprite::kColorTable + i));
    withEffect(effect, [&](auto f) {
      if (mirrored) drawPackedRows<decltype(f)::value, true>(e, c, s, store, colors);
      else drawPackedRows<decltype(f)::value, false>(e, c, s, store, colors);
    });
  }
  if (effect == Effect::Ripple) saveStore(e, store);
}

// Draws a PackedSprite through the SpriteColorTable. The ripple counter
// starts from x at every call, whatever is drawn.
uint32_t drawRecolored(Env& e, Args a, bool mirrored) {
  Self self(e);
  self.wr16(layout::kRipplePhase, a.u(3));
  FarPtr spr = a.far(1);
  {
    Source s(e, spr.seg);
    if (sprite::isRunSprite(s.rd8(uint16_t(spr.off + sprite::kType)))) return 0;
  }
  SpriteClip c;
  if (!clipSprite(e, a, c)) return 0;
  uint8_t colors[sprite::kColorTableSize];
  uint16_t table = workspace(self, layout::kSpriteColorTableRel);
  for (uint16_t i = 0; i < sprite::kColorTableSize; ++i) colors[i] = self.rd8(uint16_t(table + i));
  drawClipped(e, c, colors, mirrored);
  return 0;
}

}  // namespace

uint32_t DrawSprite(Env& e, Args a) {
  SpriteClip c;
  if (clipSprite(e, a, c)) drawClipped(e, c, nullptr, false);
  return 0;
}

// The sprite turned left to right within the rectangle DrawSprite gives it.
uint32_t DrawSpriteMirrored(Env& e, Args a) {
  SpriteClip c;
  if (clipSprite(e, a, c)) drawClipped(e, c, nullptr, true);
  return 0;
}

uint32_t DrawPackedSpriteRecolored(Env& e, Args a) { return drawRecolored(e, a, false); }

uint32_t DrawPackedSpriteRecoloredMirrored(Env& e, Args a) { return drawRecolored(e, a, true); }

}  // namespace vga13::drv

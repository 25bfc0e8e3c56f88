// The host build's RunSprite walk for one instruction-set level. This file
// is included once per level (run_rows_sse2.h, run_rows_avx512.h), inside
// that level's namespace and target region, after the level's `Level`:
//
//   Level::zeroMask32(p)   a bit for every 0 byte among p[0..31]
//   Level::Store           the page and what the effects need (stretches.h)
//   Level::put<F, Mirrored>(store, d, from, n)
//                          stores a stretch of 1..64 opaque pixels from[0..n)
//                          at page offset d rightwards, or leftwards from d
//
// A record the host's cache holds decoded (run_cache.h) is drawn from its
// stretches instead, with the same stores in the same order.
//
// The walk keeps its state in registers. Column x counts the row's pixels in
// code order; the visible ones are [lead, lead + visible). Literal stretches
// are found in a bit mask of the 0 bytes of a 64-byte window of codes, which
// moves on 32 bytes at a time while the offset stays within its first half,
// so the loads of the window never wait for the decoding. Within 64 bytes of
// the segment's end the codes are read one at a time, wrapping at 64 KiB,
// with the same results.

template <Effect F, bool Mirrored, bool Clipped>
void walkRunRows(const SpriteClip& c, const uint8_t* const base, typename Level::Store& store) {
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
          zeros = (zeros >> 32) | (uint64_t(Level::zeroMask32(base + wb + 32)) << 32);
          rel -= 32;
        } else if (o <= 0x10000 - 64) {
          wb = o;
          zeros = Level::zeroMask32(base + o) | (uint64_t(Level::zeroMask32(base + o + 32)) << 32);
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
          if (count == 0 && ++empty >= sprite::kMaxEmptyRuns) return;
          x += count;
          continue;
        }
        src = base + o;
        k = uint32_t(__builtin_ctzll(z));
      } else {
        if (base[o] == 0) {
          uint32_t count = base[(o + 1) & 0xFFFF];
          o = (o + 2) & 0xFFFF;
          if (count == 0 && ++empty >= sprite::kMaxEmptyRuns) return;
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
        Level::template put<F, Mirrored>(store, d, src + (a - x), b - a);
      }
      o = (o + k) & 0xFFFF;
      x += k;
    }
    if (shown) rowStart += kPageWidth;
  }
}

// The same stores from a decoded record (run_cache.h): the rows cut at the
// top are passed over, and so are the stretches of a row left of the window.
template <Effect F, bool Mirrored, bool Clipped>
void drawDecodedRows(const SpriteClip& c, const RunCacheEntry& rec, typename Level::Store& store) {
  const uint32_t lead = Mirrored ? c.right : c.left, end = lead + c.visible;
  uint32_t rowStart = Mirrored ? uint32_t(c.dest) + c.visible - 1 : c.dest;
  const uint32_t last = uint32_t(c.cutRows) + c.rows;
  for (uint32_t r = c.cutRows; r < last; ++r, rowStart += kPageWidth) {
    const RunStretch* t = rec.stretch + rec.rowFirst[r];
    const RunStretch* const stop = rec.stretch + rec.rowFirst[r + 1];
    if constexpr (Clipped) {
      while (t < stop && uint32_t(t->x) + t->n <= lead) ++t;
    }
    for (; t < stop; ++t) {
      uint32_t a = t->x, b = a + t->n;
      const uint8_t* from = rec.literals() + t->src;
      if constexpr (Clipped) {
        if (a >= end) break;
        if (b > end) b = end;
        if (a < lead) {
          from += lead - a;
          a = lead;
        }
      }
      const uint32_t d = Mirrored ? rowStart - (a - lead) : rowStart + (a - lead);
      Level::template put<F, Mirrored>(store, d, from, b - a);
    }
  }
}

template <Effect F, bool Mirrored>
void drawRunRowsAt(const SpriteClip& c, const Source& s, const RunCacheEntry* rec, typename Level::Store& store) {
  const bool clipped = c.visible != c.width;
  if (rec) {
    if (clipped) drawDecodedRows<F, Mirrored, true>(c, *rec, store);
    else drawDecodedRows<F, Mirrored, false>(c, *rec, store);
  } else if (clipped || c.cutRows) {
    walkRunRows<F, Mirrored, true>(c, s.at(0), store);
  } else {
    walkRunRows<F, Mirrored, false>(c, s.at(0), store);
  }
}

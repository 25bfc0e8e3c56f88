// GrabRunSprite and GrabPackedSprite: capture an area of the current pair's
// odd page as a new sprite, in two passes around one far call of the host's
// AllocBlock: count the bytes of the encoding, get a block of that size,
// encode into it.
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/layout.h"
#include "driver/frame/pages.h"
#include "driver/frame/workspace.h"
#include "driver/sprites/sprite_record.h"
#if !defined(VGA13_REAL16)
#include "driver/frame/wide.h"
#include "driver/frame/wide512.h"
#endif

namespace vga13::drv {
namespace {

struct Area {
  uint16_t first;   // page offset of the area's first byte
  uint16_t rowLen;  // pixels a row: width * 8
  uint8_t width;    // column units
  uint8_t height;   // rows
};

// The area must lie inside the page and fit the sprite formats: width 1 up to
// the page's columns, height 1 up to the page's rows, x and y not negative, and its last byte within the page (a
// row past the right edge reads on into the next page row).
bool takeArea(Args a, Area& area) {
  int32_t x = a.i(0), y = a.i(1);
  area.width = a.b(2);
  area.height = a.b(3);
  if (area.width < 1 || area.width > kPageColumns || area.height < 1 || area.height > kPageHeight) return false;
  if (x < 0 || y < 0) return false;
  if ((y + area.height - 1) * kPageWidth + (x + area.width) * kColumnPixels > int32_t(kPageBytes)) return false;
  area.first = uint16_t(y * kPageWidth + x * kColumnPixels);
  area.rowLen = uint16_t(area.width * kColumnPixels);
  return true;
}

// The length of the run of zeros at offset o of a row that ends at end.
inline uint16_t zeroRun(const Source& page, uint16_t o, uint16_t end) {
  uint16_t n = 0;
  while (uint16_t(o + n) < end && page.rd8(uint16_t(o + n)) == 0) ++n;
  return n;
}

// The bytes of one row's RunSprite codes: one a literal, two a run of
// zeros, four a run longer than 255.
uint16_t countRunRow(const Source& page, uint16_t row, uint16_t end) {
  uint16_t count = 0;
  for (uint16_t o = row; o != end;) {
    if (page.rd8(o) != 0) {
      ++count;
      ++o;
    } else {
      uint16_t n = zeroRun(page, o, end);
      count = uint16_t(count + (n <= sprite::kMaxSkipRun ? 2 : 4));
      o = uint16_t(o + n);
    }
  }
  return count;
}

// Writes one row's codes at block offset w; returns the offset after them.
uint16_t encodeRunRow(const Source& page, uint16_t row, uint16_t end, const Target& block, uint16_t w) {
  for (uint16_t o = row; o != end;) {
    uint8_t v = page.rd8(o);
    if (v != 0) {
      block.wr8(w, v);
      w = uint16_t(w + 1);
      ++o;
      continue;
    }
    uint16_t n = zeroRun(page, o, end);
    o = uint16_t(o + n);
    if (n > sprite::kMaxSkipRun) {
      block.wr8(w, 0);
      block.wr8(uint16_t(w + 1), uint8_t(sprite::kMaxSkipRun));
      w = uint16_t(w + 2);
      n = uint16_t(n - sprite::kMaxSkipRun);
    }
    block.wr8(w, 0);
    block.wr8(uint16_t(w + 1), uint8_t(n));
    w = uint16_t(w + 2);
  }
  return w;
}

#if !defined(VGA13_REAL16)
// The host build reads the area, which lies inside the page, and writes
// blocks that do not reach past their segment's end through plain pointers,
// eight or sixteen bytes at a time.

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// Bit 7 of each byte of the result is set where that byte of v is not 0.
inline uint64_t nonZeroBytes(uint64_t v) { return (((v & kLow7) + kLow7) | v) & kHigh; }

typedef uint8_t Lanes __attribute__((vector_size(16)));

inline Lanes load16(const uint8_t* p) {
  Lanes v;
  __builtin_memcpy(&v, p, 16);
  return v;
}

// The offset (0..16) of the first byte set in a lane mask; 16 when none is.
inline unsigned firstLane(Lanes mask) {
  uint64_t h[2];
  __builtin_memcpy(h, &mask, 16);
  if (h[0]) return unsigned(__builtin_ctzll(h[0]) >> 3);
  if (h[1]) return 8 + unsigned(__builtin_ctzll(h[1]) >> 3);
  return 16;
}

const uint8_t* findNonZero(const uint8_t* p, const uint8_t* end) {
  for (; end - p >= 16; p += 16)
    if (unsigned k = firstLane((Lanes)(load16(p) != 0)); k < 16) return p + k;
  for (; end - p >= 8; p += 8)
    if (uint64_t nz = nonZeroBytes(wide::ld64(p))) return p + (__builtin_ctzll(nz) >> 3);
  while (p != end && *p == 0) ++p;
  return p;
}

inline uint16_t laneSum(Lanes v) {
  uint64_t h[2];
  __builtin_memcpy(h, &v, 16);
  uint64_t s = 0;
  for (uint64_t x : h) s += (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
  return uint16_t((s * 0x0001000100010001ull) >> 48);
}

// Whether the row of n pixels at p holds a run of zeros longer than 255 (it
// takes two codes): on a row of 256 or more pixels, such a run covers every
// pixel from n - 256 to 255.
inline bool longRun(const uint8_t* p, uint16_t n) {
  if (n < 256 || findNonZero(p + n - 256, p + 256) != p + 256) return false;
  uint16_t lo = uint16_t(n - 256), hi = 256;
  while (lo > 0 && p[lo - 1] == 0) --lo;
  while (hi < n && p[hi] == 0) ++hi;
  return hi - lo > sprite::kMaxSkipRun;
}

// countRunRow for a row of n >= 16 pixels at p whose byte p[-1] may be read.
// Sixteen pixels at a time: the zeros, and the zeros that start a run (the
// pixel before is not 0; the row's first pixel starts one anyway).
uint16_t countRunRowFast(const uint8_t* p, uint16_t n) {
  Lanes zeros = {}, starts = {};
  const uint8_t* q = p;
  for (const uint8_t* last = p + n - 16; q <= last; q += 16) {
    Lanes z = (Lanes)(load16(q) == 0), before = (Lanes)(load16(q - 1) == 0);
    zeros -= z;
    starts -= z & ~before;
  }
  if (q != p + n) {  // eight pixels left: the last sixteen, the first half masked
    const Lanes mine = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Lanes z = (Lanes)(load16(p + n - 16) == 0) & mine, before = (Lanes)(load16(p + n - 17) == 0);
    zeros -= z;
    starts -= z & ~before;
  }
  uint16_t runs = uint16_t(laneSum(starts) + (p[0] == 0 && p[-1] == 0));
  return uint16_t(n - laneSum(zeros) + 2 * runs + (longRun(p, n) ? 2 : 0));
}

// encodeRunRow from pointers; out has room for 2 * n + 16 bytes. Literals
// go sixteen at a time, stored before the zero among them is looked for:
// the bytes from the zero on are written over by the codes that follow.
uint8_t* encodeRunRowFast(const uint8_t* p, uint16_t n, uint8_t* out) {
  const uint8_t* end = p + n;
  while (p != end) {
    if (*p != 0) {
      while (end - p >= 16) {
        const Lanes v = load16(p);
        __builtin_memcpy(out, &v, 16);
        const unsigned k = firstLane((Lanes)(v == 0));
        out += k;
        p += k;
        if (k < 16) break;
      }
      while (p != end && *p != 0) *out++ = *p++;
      continue;
    }
    const uint8_t* q = findNonZero(p + 1, end);
    uint16_t run = uint16_t(q - p);
    p = q;
    if (run > sprite::kMaxSkipRun) {
      *out++ = 0;
      *out++ = uint8_t(sprite::kMaxSkipRun);
      run = uint16_t(run - sprite::kMaxSkipRun);
    }
    *out++ = 0;
    *out++ = uint8_t(run);
  }
  return out;
}
#endif

#if defined(VGA13_WIDE_AVX512)
using namespace wide512;

// countRunRow for every row of the area, 64 pixels a step: the zeros, and
// the zeros that start a run (the pixel before is not 0, or is the row's
// first), counted from bit masks.
VGA13_AVX512_CODE uint32_t countRunAreaWide(const Source& page, const Area& area) {
  uint32_t count = 0;
  const unsigned n = area.rowLen;
  for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
    const uint8_t* p = page.at(row);
    unsigned zeros = 0, runs = 0;
    uint64_t before = 0;  // bit 0: the pixel before the step is 0 (the row's first starts a run)
    for (unsigned i = 0; i < n; i += 64) {
      uint64_t z;
      if (n - i >= 64) {
        Bytes v;
        __builtin_memcpy(&v, p + i, 64);
        z = equal(v, Bytes{});
      } else {
        const uint64_t mask = firstBytes(n - i);
        z = equal(load(p + i, mask), Bytes{}) & mask;
      }
      zeros += unsigned(__builtin_popcountll(z));
      runs += unsigned(__builtin_popcountll(z & ~((z << 1) | before)));
      before = z >> 63;
    }
    count += n - zeros + 2 * runs + (longRun(p, uint16_t(n)) ? 2 : 0);
  }
  return count;
}

// encodeRunRow for every row of the area into out, 64 pixels a step:
// literals are stored up to the next 0 by a masked store, runs of zeros
// measured from bit masks.
VGA13_AVX512_CODE uint8_t* encodeRunAreaWide(const Source& page, const Area& area, uint8_t* out) {
  const unsigned n = area.rowLen;
  for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
    const uint8_t* p = page.at(row);
    for (unsigned x = 0; x < n;) {
      uint64_t mask = ~uint64_t(0), z;
      Bytes v;
      if (n - x >= 64) {
        __builtin_memcpy(&v, p + x, 64);
        z = equal(v, Bytes{});
      } else {
        mask = firstBytes(n - x);
        v = load(p + x, mask);
        z = equal(v, Bytes{}) & mask;
      }
      if (!(z & 1)) {
        const unsigned k = z ? unsigned(__builtin_ctzll(z)) : unsigned(__builtin_popcountll(mask));
        store(out, firstBytes(k), v);
        out += k;
        x += k;
        continue;
      }
      unsigned run = 0;
      for (;;) {
        const uint64_t nz = ~z & mask;
        const unsigned k = nz ? unsigned(__builtin_ctzll(nz)) : unsigned(__builtin_popcountll(mask));
        run += k;
        x += k;
        if (nz || x >= n) break;
        mask = firstBytes(n - x);
        z = equal(load(p + x, mask), Bytes{}) & mask;
      }
      if (run > sprite::kMaxSkipRun) {
        *out++ = 0;
        *out++ = uint8_t(sprite::kMaxSkipRun);
        run -= sprite::kMaxSkipRun;
      }
      *out++ = 0;
      *out++ = uint8_t(run);
    }
  }
  return out;
}

// The ColorIndexMap's entries for the 64 pixels in px, from a copy of the
// map held in four registers.
VGA13_AVX512_INLINE Bytes indicesOf(Bytes px, const Bytes* map) {
  return select(topBits(px), lookup128(map[0], px, map[1]), lookup128(map[2], px, map[3]));
}

// Takes a copy of the map; once sixteen colours are met, the copy reads
// every colour not met as index 0, as the pixel-by-pixel rule does.
VGA13_AVX512_CODE void copyMap(const uint8_t* m, bool full, Bytes* map) {
  for (int i = 0; i < 4; ++i) {
    map[i] = load(m + 64 * i, ~uint64_t(0));
    if (full) map[i] = select(equal(map[i], splat(0xFF)), map[i], Bytes{});
  }
}

// The packed grab 64 pixels at a time: indices looked up in the copy of the
// map, two pixels packed into a byte by a multiply-add (the even one times
// 16). A chunk that holds a colour not met yet goes through index() pixel by
// pixel, in order, and the copy is taken afresh.
template <class Index>
VGA13_AVX512_CODE uint8_t* packAreaWide(const Source& page, const Area& area, const uint8_t* m, const uint8_t& colours,
                                        uint8_t* out, Index& index) {
  Bytes map[4];
  copyMap(m, colours == sprite::kColorTableSize, map);
  Bytes weights;
  for (int i = 0; i < 64; ++i) weights[i] = char(i & 1 ? 1 : 16);
  for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
    const uint8_t* p = page.at(row);
    for (uint16_t i = 0; i < area.rowLen; i = uint16_t(i + 64)) {
      const unsigned n = area.rowLen - i < 64 ? area.rowLen - i : 64;
      const uint64_t mask = firstBytes(n);
      const Bytes px = load(p + i, mask);
      Bytes idx = indicesOf(px, map);
      if (equal(idx, splat(0xFF)) & mask) {
        for (unsigned k = 0; k < n; ++k) index(p[i + k]);
        copyMap(m, colours == sprite::kColorTableSize, map);
        idx = indicesOf(px, map);
      }
      store(out, uint32_t(firstBytes(n / 2)), narrow(multiplyAdd(idx, weights)));
      out += n / 2;
    }
  }
  return out;
}
#endif

uint32_t allocate(Env& e, uint16_t bytes) {
  Self self(e);
  FarPtr alloc = readFarPtr(self, layout::slotOffset(layout::kSlotAllocBlock));
  return callHost(e, alloc, bytes, 0, 0);
}

void writeHeader(const Target& block, uint16_t at, uint8_t type, const Area& area) {
  block.wr8(uint16_t(at + sprite::kType), type);
  block.wr8(uint16_t(at + sprite::kHeight), area.height);
  block.wr8(uint16_t(at + sprite::kWidth), area.width);
  block.wr8(uint16_t(at + sprite::kHeightCopy), area.height);
}

}  // namespace

// An area outside the page or the formats, or a source page that does not
// exist (PageTable word 0), returns a null pointer without asking the host
// for memory; so does an area whose record would pass 65,535 bytes (its size
// goes to AllocBlock in one word), and a null block from the host, and then
// nothing is written.
uint32_t GrabRunSprite(Env& e, Args a) {
  Area area;
  if (!takeArea(a, area) || currentOddPage(e) == 0) return 0;

  // Up to 96,000 bytes for 64,000 pixels: counted in 32 bits.
  uint32_t count = 0;
#if defined(VGA13_WIDE_AVX512)
  const bool wide = e.extensions && available();
  if (wide) {
    Source page(e, currentOddPage(e));
    count = countRunAreaWide(page, area);
  } else
#endif
  {
    Source page(e, currentOddPage(e));
    for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
#if !defined(VGA13_REAL16)
      if (area.rowLen >= 16 && row != 0) {
        count += countRunRowFast(page.at(row), area.rowLen);
        continue;
      }
#endif
      count += countRunRow(page, row, uint16_t(row + area.rowLen));
    }
  }
  if (count + sprite::kHeaderSize > 0xFFFFu) return 0;

  uint32_t result = allocate(e, uint16_t(count + sprite::kHeaderSize));
  FarPtr blockPtr{uint16_t(result), uint16_t(result >> 16)};
  if (blockPtr.null()) return 0;

  uint16_t pageSeg = currentOddPage(e);
  Source page(e, pageSeg);
  Target block(e, blockPtr.seg);
  writeHeader(block, blockPtr.off, 0, area);
  uint16_t w = uint16_t(blockPtr.off + sprite::kRunCodes);
#if !defined(VGA13_REAL16)
  // The block's end as counted, or its segment's end if that comes first.
  const uint32_t room = uint32_t(blockPtr.off) + sprite::kHeaderSize + count;
  const uint32_t end = room < 0x10000u ? room : 0x10000u;
#endif
#if defined(VGA13_WIDE_AVX512)
  if (wide && room <= 0x10000u) {
    encodeRunAreaWide(page, area, block.at(w));
    return result;
  }
#endif
  for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
#if !defined(VGA13_REAL16)
    if (w >= blockPtr.off && w + 2u * area.rowLen + 16 <= end) {
      uint8_t* out = block.at(w);
      w = uint16_t(w + (encodeRunRowFast(page.at(row), area.rowLen, out) - out));
      continue;
    }
#endif
    w = encodeRunRow(page, row, uint16_t(row + area.rowLen), block, w);
  }
  return result;
}

// The first sixteen colours met take the colour table's entries in order;
// every later colour is written as index 0.
uint32_t GrabPackedSprite(Env& e, Args a) {
  Area area;
  if (!takeArea(a, area) || currentOddPage(e) == 0) return 0;
  // Every row holds an even number of pixels: one byte for every two.
  uint16_t count = uint16_t(sprite::kColorTableSize + 4 * area.width * area.height);

  Self self(e);
  uint16_t map = workspace(self, layout::kColorIndexMapRel);
  fillRun(self, map, 0xFF, 256);

  uint32_t result = allocate(e, uint16_t(count + sprite::kHeaderSize));
  FarPtr blockPtr{uint16_t(result), uint16_t(result >> 16)};
  if (blockPtr.null()) return 0;

  uint16_t pageSeg = currentOddPage(e);
  Source page(e, pageSeg);
  Target block(e, blockPtr.seg);
  writeHeader(block, blockPtr.off, 1, area);
  uint16_t table = uint16_t(blockPtr.off + sprite::kColorTable);
  for (uint16_t i = 0; i < sprite::kColorTableSize; ++i) block.wr8(uint16_t(table + i), 0xFF);

  uint8_t colours = 0;
  uint16_t w = uint16_t(blockPtr.off + sprite::kPackedData);
#if !defined(VGA13_REAL16)
  if (uint32_t(blockPtr.off) + sprite::kHeaderSize + count <= 0x10000u) {
    // Eight pixels make four bytes; eight pixels the same as the eight before
    // make the same four bytes, all their colours having been met already.
    uint8_t* m = self.at(map);
    uint8_t* t = block.at(table);
    uint8_t* out = block.at(w);
    auto index = [&](uint8_t c) -> uint32_t {
      uint8_t k = m[c];
      if (k != 0xFF) return k;
      if (colours == sprite::kColorTableSize) return 0;
      t[colours] = c;
      m[c] = colours;
      return colours++;
    };
#if defined(VGA13_WIDE_AVX512)
    if (e.extensions && available()) {
      packAreaWide(page, area, m, colours, out, index);
      return result;
    }
#endif
    uint64_t last = ~wide::ld64(page.at(area.first));  // differs from the first eight
    uint32_t bytes = 0;
    for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
      const uint8_t* p = page.at(row);
      for (uint16_t i = 0; i < area.rowLen; i += 8, out += 4) {
        const uint64_t v = wide::ld64(p + i);
        if (v != last) {
          last = v;
          if (v == (v & 0xFF) * 0x0101010101010101ull) {
            bytes = index(uint8_t(v)) * 0x11111111u;
          } else {
            bytes = 0;
            for (unsigned k = 0; k < 8; ++k)  // even pixels in the high nibbles
              bytes |= index(uint8_t(v >> (8 * k))) << (8 * (k >> 1) + 4 * (~k & 1));
          }
        }
        __builtin_memcpy(out, &bytes, 4);
      }
    }
    return result;
  }
#endif
  for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
    for (uint16_t i = 0; i < area.rowLen; ++i) {
      uint8_t v = page.rd8(uint16_t(row + i));
      uint8_t index = self.rd8(uint16_t(map + v));
      if (index == 0xFF) {
        if (colours < sprite::kColorTableSize) {
          block.wr8(uint16_t(table + colours), v);
          self.wr8(uint16_t(map + v), colours);
          index = colours++;
        } else {
          index = 0;
        }
      }
      if ((i & 1) == 0) {
        block.wr8(w, uint8_t(index << 4));
      } else {
        block.wr8(w, uint8_t(block.rd8(w) | index));
        w = uint16_t(w + 1);
      }
    }
  }
  return result;
}

}  // namespace vga13::drv

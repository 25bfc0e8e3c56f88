// The host build's faster RunSprite encoding: rows through plain pointers
// sixteen pixels at a time, and whole areas 64 pixels a step on CPUs with
// AVX-512, with the same codes as run_codes.h.
#pragma once

#if defined(VGA13_REAL16)
#error "wide encoding belongs to the host build"
#endif

#include <stdint.h>

#include "driver/capture/area.h"
#include "driver/capture/run_codes.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/isa/avx512.h"
#include "driver/isa/sse2.h"
#include "driver/sprites/sprite_record.h"

#if defined(VGA13_ISA_X86)

namespace vga13::drv {
// Included by grab.cpp alone, in an unnamed namespace as if written there.
namespace {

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
    if (uint64_t nz = nonZeroBytes(sse2::ld64(p))) return p + (__builtin_ctzll(nz) >> 3);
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
    putSkipRun(uint16_t(q - p), [&](uint8_t b) { *out++ = b; });
    p = q;
  }
  return out;
}

#if defined(VGA13_ISA_AVX512)
using namespace avx512;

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
      putSkipRun(uint16_t(run), [&](uint8_t b) { *out++ = b; });
    }
  }
  return out;
}
#endif

}  // namespace
}  // namespace vga13::drv

#endif

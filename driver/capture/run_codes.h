// One row of a RunSprite as codes, on both builds: the skip-run emitter,
// and the row's codes counted and written through the far-memory layer.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/sprites/sprite_record.h"

namespace vga13::drv {
// Included by grab.cpp alone, in an unnamed namespace as if written there: with
// internal linkage the 16-bit build passes arguments in registers.
namespace {

// Emits the codes of a skip run of n zeros (n >= 1, at most a page row)
// through put, a byte at a time: a run longer than one code holds takes two.
template <class Put>
inline void putSkipRun(uint16_t n, Put put) {
  if (n > sprite::kMaxSkipRun) {
    put(0);
    put(uint8_t(sprite::kMaxSkipRun));
    n = uint16_t(n - sprite::kMaxSkipRun);
  }
  put(0);
  put(uint8_t(n));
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
  auto put = [&](uint8_t v) {
    block.wr8(w, v);
    w = uint16_t(w + 1);
  };
  for (uint16_t o = row; o != end;) {
    uint8_t v = page.rd8(o);
    if (v != 0) {
      put(v);
      ++o;
      continue;
    }
    uint16_t n = zeroRun(page, o, end);
    o = uint16_t(o + n);
    putSkipRun(n, put);
  }
  return w;
}

}  // namespace
}  // namespace vga13::drv

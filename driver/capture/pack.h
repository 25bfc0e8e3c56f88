// The packed grab's pixels: each colour looked up in the ColorIndexMap, the
// first sixteen met entered in the record's colour table, two 4-bit indices
// packed into a byte; eight or 64 pixels at a time on the host build.
#pragma once

#include <stdint.h>

#include "driver/capture/area.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/sprites/sprite_record.h"
#if !defined(VGA13_REAL16)
#include "driver/isa/avx512.h"
#include "driver/isa/sse2.h"
#endif

namespace vga13::drv {
// Included by grab.cpp alone, in an unnamed namespace as if written there: with
// internal linkage the 16-bit build passes arguments in registers.
namespace {

#if defined(VGA13_ISA_AVX512)
using namespace avx512;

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

// Packs the area's pixels into the record at offset at of the block (room
// for count bytes after its header), through the ColorIndexMap at offset map
// of the driver's segment, which holds 0xFF for every colour not met yet. The
// first sixteen colours met take the colour table's entries in order; every
// later colour is written as index 0.
void packArea([[maybe_unused]] Env& e, const Self& self, uint16_t map, const Source& page, const Area& area,
              const Target& block, uint16_t at, [[maybe_unused]] uint16_t count) {
  uint16_t table = uint16_t(at + sprite::kColorTable);
  for (uint16_t i = 0; i < sprite::kColorTableSize; ++i) block.wr8(uint16_t(table + i), 0xFF);

  uint8_t colours = 0;
  uint16_t w = uint16_t(at + sprite::kPackedData);
#if defined(VGA13_ISA_X86)
  if (e.isa >= Isa::Sse2 && uint32_t(at) + sprite::kHeaderSize + count <= 0x10000u) {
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
#if defined(VGA13_ISA_AVX512)
    if (e.isa >= Isa::Avx512) {
      packAreaWide(page, area, m, colours, out, index);
      return;
    }
#endif
    uint64_t last = ~sse2::ld64(page.at(area.first));  // differs from the first eight
    uint32_t bytes = 0;
    for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
      const uint8_t* p = page.at(row);
      for (uint16_t i = 0; i < area.rowLen; i += 8, out += 4) {
        const uint64_t v = sse2::ld64(p + i);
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
    return;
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
}

}  // namespace
}  // namespace vga13::drv

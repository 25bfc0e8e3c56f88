// A whole area as RunSprite codes: the bytes of its encoding counted, then
// the codes written, each row by the fastest way the build and the CPU allow.
#pragma once

#include <stdint.h>

#include "driver/capture/area.h"
#include "driver/capture/run_codes.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/pages.h"
#include "driver/sprites/sprite_record.h"
#if !defined(VGA13_REAL16)
#include "driver/capture/run_codes_wide.h"
#endif

namespace vga13::drv {
// Included by grab.cpp alone, in an unnamed namespace as if written there: with
// internal linkage the 16-bit build passes arguments in registers.
namespace {

// The bytes of the area's codes on the current pair's odd page; up to 96,000
// for 64,000 pixels, so counted in 32 bits.
uint32_t countRunArea(Env& e, const Area& area) {
  uint32_t count = 0;
#if defined(VGA13_ISA_AVX512)
  if (e.isa >= Isa::Avx512) {
    Source page(e, currentOddPage(e));
    return countRunAreaWide(page, area);
  }
#endif
  Source page(e, currentOddPage(e));
  for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
#if defined(VGA13_ISA_X86)
    if (e.isa >= Isa::Sse2 && area.rowLen >= 16 && row != 0) {
      count += countRunRowFast(page.at(row), area.rowLen);
      continue;
    }
#endif
    count += countRunRow(page, row, uint16_t(row + area.rowLen));
  }
  return count;
}

// Writes the area's codes into the record at offset at of the block, which
// was given room for count bytes of them.
void encodeRunArea([[maybe_unused]] Env& e, const Source& page, const Area& area, const Target& block, uint16_t at,
                   [[maybe_unused]] uint32_t count) {
  uint16_t w = uint16_t(at + sprite::kRunCodes);
#if defined(VGA13_ISA_X86)
  // The block's end as counted, or its segment's end if that comes first.
  const uint32_t room = uint32_t(at) + sprite::kHeaderSize + count;
  const uint32_t end = room < 0x10000u ? room : 0x10000u;
#endif
#if defined(VGA13_ISA_AVX512)
  if (e.isa >= Isa::Avx512 && room <= 0x10000u) {
    encodeRunAreaWide(page, area, block.at(w));
    return;
  }
#endif
  for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
#if defined(VGA13_ISA_X86)
    if (e.isa >= Isa::Sse2 && w >= at && w + 2u * area.rowLen + 16 <= end) {
      uint8_t* out = block.at(w);
      w = uint16_t(w + (encodeRunRowFast(page.at(row), area.rowLen, out) - out));
      continue;
    }
#endif
    w = encodeRunRow(page, row, uint16_t(row + area.rowLen), block, w);
  }
}

}  // namespace
}  // namespace vga13::drv

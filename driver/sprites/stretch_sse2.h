// RunSprite stretches at the sse2 level: plain stretches copied 16, 8 or 4
// bytes at a time, the effects a pixel at a time through the composed table.
#pragma once

#include <stdint.h>

#include "driver/frame/geometry.h"
#include "driver/isa/sse2.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/fast_store.h"
#include "driver/sprites/pixel_store.h"
#include "driver/sprites/run_cache.h"
#include "driver/sprites/sprite_record.h"

#if defined(VGA13_ISA_X86)

namespace vga13::drv {
namespace {
namespace at_sse2 {

struct Level {
  using Store = FastStore;
  static uint32_t zeroMask32(const uint8_t* p) { return sse2::zeroMask32(p); }

  template <Effect F, bool Mirrored>
  static void put(Store& s, uint32_t d, const uint8_t* from, uint32_t n) {
    uint8_t* const page = s.page;  // locals: no page write can change them
    if constexpr (F == Effect::Plain) {
      sse2::copy<Mirrored>(page + d, from, n);
    } else {
      putStretch<F, Mirrored>(page, s.table, s.phase, d, from, n);
    }
  }
};

#include "driver/sprites/run_walk.h"

}  // namespace at_sse2
}  // namespace
}  // namespace vga13::drv

#endif

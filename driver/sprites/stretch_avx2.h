// RunSprite stretches at the avx2 level: the window of codes searched 32
// bytes a compare, plain stretches copied 32 bytes at a time (mirrored by a
// byte shuffle), the effects a pixel at a time through the composed table.
#pragma once

#include <stdint.h>

#include "driver/frame/geometry.h"
#include "driver/isa/avx2.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/fast_store.h"
#include "driver/sprites/pixel_store.h"
#include "driver/sprites/run_cache.h"
#include "driver/sprites/sprite_record.h"

#if defined(VGA13_ISA_AVX2)

namespace vga13::drv {
namespace {
namespace at_avx2 {

VGA13_AVX2_BEGIN

struct Level {
  using Store = FastStore;
  static uint32_t zeroMask32(const uint8_t* p) { return avx2::zeroMask32(p); }

  template <Effect F, bool Mirrored>
  static void put(Store& s, uint32_t d, const uint8_t* from, uint32_t n) {
    uint8_t* const page = s.page;  // locals: no page write can change them
    if constexpr (F == Effect::Plain) {
      avx2::copy64<Mirrored>(page + d, from, n);
    } else {
      putStretch<F, Mirrored>(page, s.table, s.phase, d, from, n);
    }
  }
};

#include "driver/sprites/run_walk.h"

VGA13_AVX2_END

}  // namespace at_avx2
}  // namespace
}  // namespace vga13::drv

#endif

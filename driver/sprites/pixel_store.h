// The sprite pixel store: every opaque sprite pixel reaches the page here,
// plainly, remapped through the RemapTable, as a shadow of the page's own
// pixel, or as a ripple that takes a page pixel 0..7 columns to its right.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/layout.h"
#include "driver/frame/workspace.h"

namespace vga13::drv {

enum class Effect : uint8_t { Plain, Remap, Shadow, Ripple };

struct PixelStore {
  Target::Ptr page;  // the page's first byte
  Self::Ptr table;   // the RemapTable
  uint8_t passes;    // RemapPasses
  uint16_t phase;    // RipplePhase, written back after the drawing

  template <Effect F>
  void put(uint16_t o, uint8_t k) {
    if constexpr (F == Effect::Plain) {
      page[o] = k;
    } else if constexpr (F == Effect::Remap) {
      for (uint8_t n = passes; n; --n) k = table[k];
      page[o] = k;
    } else if constexpr (F == Effect::Shadow) {
      uint8_t c = page[o];
      for (uint8_t n = passes; n; --n) c = table[c];
      page[o] = c;
    } else {
      // The sample p columns to the right; near the page's end, where that
      // would pass its last byte, the pixel itself.
      uint16_t p = uint16_t(phase & 7);
      uint16_t from = uint16_t(o + p);
      if (from >= kPageBytes) from = o;
      page[o] = page[from];
      phase = uint16_t(p + 1);
    }
  }
};

// Reads the settings; the effect follows from ShadowMode and RemapPasses.
inline Effect loadStore(Env& e, PixelStore& s, Target::Ptr page) {
  Self self(e);
  s.page = page;
  s.table = self.at(workspace(self, layout::kRemapTableRel));
  s.passes = self.rd8(layout::kRemapPasses);
  s.phase = self.rd16(layout::kRipplePhase);
  bool shadow = self.rd8(layout::kShadowMode) != 0;
  if (shadow) return s.passes ? Effect::Shadow : Effect::Ripple;
  return s.passes ? Effect::Remap : Effect::Plain;
}

inline void saveStore(Env& e, const PixelStore& s) {
  Self self(e);
  self.wr16(layout::kRipplePhase, s.phase);
}

}  // namespace vga13::drv

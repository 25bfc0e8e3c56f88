// The sprite settings: the clip window and its saved copy, the colour-effect
// settings, the RemapTable and the SpriteColorTable.
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/layout.h"
#include "driver/frame/workspace.h"

namespace vga13::drv {
namespace {

void copyWindow(Self& self, uint16_t to, uint16_t from) {
  for (uint16_t i = 0; i < 8; i += 2) self.wr16(uint16_t(to + i), self.rd16(uint16_t(from + i)));
}

// Copies n bytes from host memory into the driver's segment, wrapping within
// the source segment.
void copyIn(Env& e, uint16_t to, FarPtr from, uint16_t n) {
  Self self(e);
  Source src(e, from.seg);
  if (uint32_t(from.off) + n <= 0x10000u) {
    copyRun8(self, to, src, from.off, n);
    return;
  }
  for (uint16_t i = 0; i < n; ++i) self.wr8(uint16_t(to + i), src.rd8(uint16_t(from.off + i)));
}

uint32_t swapByte(Env& e, uint16_t at, uint8_t value) {
  Self self(e);
  uint8_t old = self.rd8(at);
  self.wr8(at, value);
  return old;
}

}  // namespace

uint32_t SetSpriteClip(Env& e, Args a) {
  Self self(e);
  for (uint16_t i = 0; i < 4; ++i) self.wr16(uint16_t(layout::kSpriteClip + 2 * i), a.u(i));
  return 0;
}

uint32_t SaveSpriteClipFull(Env& e, Args) {
  Self self(e);
  copyWindow(self, layout::kSavedSpriteClip, layout::kSpriteClip);
  const uint16_t whole[4] = {0, kPageColumns, 0, kPageHeight};
  for (uint16_t i = 0; i < 4; ++i) self.wr16(uint16_t(layout::kSpriteClip + 2 * i), whole[i]);
  return 0;
}

uint32_t RestoreSpriteClip(Env& e, Args) {
  Self self(e);
  copyWindow(self, layout::kSpriteClip, layout::kSavedSpriteClip);
  return 0;
}

uint32_t SetRemapPasses(Env& e, Args a) { return swapByte(e, layout::kRemapPasses, a.b(0)); }

uint32_t SetShadowMode(Env& e, Args a) { return swapByte(e, layout::kShadowMode, a.b(0)); }

// A null table asks only for the table's address.
uint32_t SetRemapTable(Env& e, Args a) {
  FarPtr from = a.far(0);
  if (!from.null()) {
    Self self(e);
    copyIn(e, workspace(self, layout::kRemapTableRel), from, 256);
  }
  return remapTableFarPtr(Self(e));
}

// A null pointer is ignored.
uint32_t SetSpriteColors(Env& e, Args a) {
  FarPtr from = a.far(0);
  if (from.null()) return 0;
  Self self(e);
  copyIn(e, workspace(self, layout::kSpriteColorTableRel), from, 16);
  return 0;
}

}  // namespace vga13::drv

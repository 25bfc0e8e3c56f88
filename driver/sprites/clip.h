// The sprite clip: a sprite's rectangle clipped once against the sprite clip
// window, which is first clamped to the page; the drawers take the rows and
// pixels left visible from here.
#pragma once

#include <stdint.h>

#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/layout.h"
#include "driver/frame/pages.h"
#include "driver/sprites/sprite_record.h"

namespace vga13::drv {
// Included by draw.cpp alone, in an unnamed namespace as if written there: with
// internal linkage the 16-bit build passes arguments in registers.
namespace {

struct SpriteClip {
  uint16_t pageSeg;
  FarPtr sprite;
  uint8_t type;
  uint8_t widthUnits;
  uint16_t width;    // W: pixels in a sprite row
  uint16_t rows;     // H: visible rows
  uint16_t cutRows;  // rows cut off at the top
  uint16_t left;     // S: pixels cut off at the left of every row
  uint16_t visible;  // V
  uint16_t right;    // E: pixels cut off at the right of every row
  uint16_t dest;     // page offset of the first visible pixel
};

// Clips the sprite against the window, which is first clamped to the page.
// Returns false when nothing is visible.
bool clipSprite(Env& e, Args a, SpriteClip& c) {
  Self self(e);
  int32_t left = clampColumnEdge(int16_t(self.rd16(layout::kSpriteClip + 0)));
  int32_t right = clampColumnEdge(int16_t(self.rd16(layout::kSpriteClip + 2)));
  int32_t top = clampRowEdge(int16_t(self.rd16(layout::kSpriteClip + 4)));
  int32_t bottom = clampRowEdge(int16_t(self.rd16(layout::kSpriteClip + 6)));
  int32_t L = left * kColumnPixels, Wc = (right - left) * kColumnPixels;
  if (Wc <= 0 || bottom <= top) return false;

  c.pageSeg = evenPage(e, a.u(0));
  if (c.pageSeg == 0) return false;  // no such page
  c.sprite = a.far(1);
  Source s(e, c.sprite.seg);
  c.type = s.rd8(uint16_t(c.sprite.off + sprite::kType));
  int32_t H = s.rd8(uint16_t(c.sprite.off + sprite::kHeight));
  c.widthUnits = s.rd8(uint16_t(c.sprite.off + sprite::kWidth));
  int32_t W = int32_t(c.widthUnits) * kColumnPixels;
  if (H == 0 || W == 0) return false;

  int32_t x = a.i(3), y = a.i(4);
  int32_t xr = x - L;
  int32_t cut = 0;
  if (y < top) {
    cut = top - y;
    if (cut >= H) return false;
    H -= cut;
    y = top;
  }
  int32_t room = bottom - y;
  if (room <= 0) return false;
  if (room < H) H = room;
  int32_t S = 0, V = W;
  if (xr < 0) {
    S = -xr;
    if (S >= W) return false;
    V = W - S;
    xr = 0;
  }
  int32_t m = Wc - xr;
  if (m <= 0) return false;
  if (m < V) V = m;
  c.width = uint16_t(W);
  c.rows = uint16_t(H);
  c.cutRows = uint16_t(cut);
  c.left = uint16_t(S);
  c.visible = uint16_t(V);
  c.right = uint16_t(W - S - V);
  c.dest = uint16_t(y * kPageWidth + L + xr);
  return true;
}

}  // namespace
}  // namespace vga13::drv

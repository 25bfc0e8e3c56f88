// The sprite drawers, plain and mirrored: clip the sprite's rectangle to
// the sprite clip window once (clip.h), then walk the visible rows from the
// top (run_rows.h, packed_rows.h), storing every opaque pixel through the
// pixel store in the record's order (a mirrored RunSprite row right to left).
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/layout.h"
#include "driver/frame/workspace.h"
#include "driver/sprites/clip.h"
#include "driver/sprites/packed_rows.h"
#include "driver/sprites/pixel_store.h"
#include "driver/sprites/run_rows.h"
#include "driver/sprites/sprite_record.h"

namespace vga13::drv {
namespace {

template <Effect F>
struct EffectTag {
  static constexpr Effect value = F;
};

// Calls body with the effect as a compile-time tag.
template <class Body>
void withEffect(Effect effect, Body body) {
  switch (effect) {
    case Effect::Plain: body(EffectTag<Effect::Plain>{}); break;
    case Effect::Remap: body(EffectTag<Effect::Remap>{}); break;
    case Effect::Shadow: body(EffectTag<Effect::Shadow>{}); break;
    case Effect::Ripple: body(EffectTag<Effect::Ripple>{}); break;
  }
}

// Draws a clipped sprite, mirrored or not; colors, when given, replace a
// PackedSprite's own colour table.
void drawClipped(Env& e, const SpriteClip& c, const uint8_t* substitute, bool mirrored) {
  Target page(e, c.pageSeg);
  Source s(e, c.sprite.seg);
  PixelStore store;
  Effect effect = loadStore(e, store, page.at(0));
  if (sprite::isRunSprite(c.type)) {
    withEffect(effect, [&](auto f) {
      if (mirrored) drawRunRows<decltype(f)::value, true>(e, c, s, store);
      else drawRunRows<decltype(f)::value, false>(e, c, s, store);
    });
  } else {
    uint8_t colors[sprite::kColorTableSize];
    for (uint16_t i = 0; i < sprite::kColorTableSize; ++i)
      colors[i] = substitute ? substitute[i] : s.rd8(uint16_t(c.sprite.off + sprite::kColorTable + i));
    withEffect(effect, [&](auto f) {
      if (mirrored) drawPackedRows<decltype(f)::value, true>(e, c, s, store, colors);
      else drawPackedRows<decltype(f)::value, false>(e, c, s, store, colors);
    });
  }
  if (effect == Effect::Ripple) saveStore(e, store);
}

// Draws a PackedSprite through the SpriteColorTable. The ripple counter
// starts from x at every call, whatever is drawn.
uint32_t drawRecolored(Env& e, Args a, bool mirrored) {
  Self self(e);
  self.wr16(layout::kRipplePhase, a.u(3));
  FarPtr spr = a.far(1);
  {
    Source s(e, spr.seg);
    if (sprite::isRunSprite(s.rd8(uint16_t(spr.off + sprite::kType)))) return 0;
  }
  SpriteClip c;
  if (!clipSprite(e, a, c)) return 0;
  uint8_t colors[sprite::kColorTableSize];
  uint16_t table = workspace(self, layout::kSpriteColorTableRel);
  for (uint16_t i = 0; i < sprite::kColorTableSize; ++i) colors[i] = self.rd8(uint16_t(table + i));
  drawClipped(e, c, colors, mirrored);
  return 0;
}

}  // namespace

uint32_t DrawSprite(Env& e, Args a) {
  SpriteClip c;
  if (clipSprite(e, a, c)) drawClipped(e, c, nullptr, false);
  return 0;
}

// The sprite turned left to right within the rectangle DrawSprite gives it.
uint32_t DrawSpriteMirrored(Env& e, Args a) {
  SpriteClip c;
  if (clipSprite(e, a, c)) drawClipped(e, c, nullptr, true);
  return 0;
}

uint32_t DrawPackedSpriteRecolored(Env& e, Args a) { return drawRecolored(e, a, false); }

uint32_t DrawPackedSpriteRecoloredMirrored(Env& e, Args a) { return drawRecolored(e, a, true); }

}  // namespace vga13::drv

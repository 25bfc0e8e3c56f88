// The demo's sprite corner: both encodings, mirrored and recoloured, with a
// shadow and a ripple, in x 160..319, y 40..99.
#include <cmath>
#include <vector>

#include "demo.h"

namespace vga13 {
namespace {

constexpr FarPointer kBall{0x0000, 0xA000};
constexpr FarPointer kArrow{0x0000, 0xA100};
constexpr FarPointer kShade{0x0000, 0xA200};
constexpr FarPointer kGreen{0x0100, 0xA200};

// A shaded ball, 32 x 32, as a RunSprite: greys from the default palette.
std::vector<uint8_t> ball() {
  std::vector<uint8_t> out = {0, 32, 4, 32};
  for (int y = 0; y < 32; ++y) {
    int run = 0;
    auto flush = [&] {
      for (; run > 0; run -= 255) out.insert(out.end(), {0, uint8_t(run > 255 ? 255 : run)});
      run = 0;
    };
    for (int x = 0; x < 32; ++x) {
      double dx = x - 15.5, dy = y - 15.5;
      double d = std::sqrt(dx * dx + dy * dy);
      if (d > 15.5) {
        ++run;
        continue;
      }
      flush();
      double light = std::sqrt(std::pow(x - 10.0, 2) + std::pow(y - 10.0, 2)) / 28.0;
      out.push_back(uint8_t(31 - std::min(15, int(light * 15))));
    }
    flush();
  }
  return out;
}

// An arrow pointing right, 24 x 16, as a PackedSprite: 1 outline, 2 fill.
std::vector<uint8_t> arrow() {
  std::vector<uint8_t> out = {1, 16, 3, 16, 0, 15, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int y = 0; y < 16; ++y) {
    int row[24] = {};
    for (int x = 0; x < 24; ++x) {
      bool shaft = x < 14 && y >= 5 && y <= 10;
      bool head = x >= 14 && std::abs(y - 7.5) <= (23 - x) * 0.75;
      if (shaft || head) row[x] = 2;
    }
    for (int x = 0; x < 24; ++x) {
      bool inside = row[x] == 2;
      bool edge = inside && (x == 0 || y == 0 || y == 15 || x == 23 || row[x - 1] == 0 || row[x + 1 < 24 ? x + 1 : x] == 0);
      if (edge) row[x] = 1;
    }
    for (int x = 0; x < 24; x += 2) out.push_back(uint8_t(row[x] << 4 | row[x + 1]));
  }
  return out;
}

// Each colour of the default palette one step darker.
std::vector<uint8_t> shade() {
  std::vector<uint8_t> t(256);
  for (int c = 0; c < 256; ++c) {
    if (c >= 16 && c < 32) t[c] = uint8_t(std::max(16, c - 6));
    else if (c >= 32 && c < 176) t[c] = uint8_t(c + 72);
    else if (c >= 176 && c < 248) t[c] = 0;
    else t[c] = uint8_t(c == 0 ? 0 : 16);
  }
  return t;
}

}  // namespace

void drawDemoSprites(Host& h, uint16_t page) {
  AddressSpace& m = h.mem();
  m.write(kBall.linear(), ball());
  m.write(kArrow.linear(), arrow());
  m.write(kShade.linear(), shade());
  std::vector<uint8_t> green = {0, 15, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  m.write(kGreen.linear(), green);

  h.setSpriteClip(20, 40, 40, 100);  // the corner, in column units and rows
  h.setRemapTable(kShade);

  // The ball with its shadow (the page darkened under the ball's shape).
  h.setShadowMode(1);
  h.setRemapPasses(1);
  h.drawSprite(page, kBall, 172, 56);
  h.setShadowMode(0);
  h.setRemapPasses(0);
  h.drawSprite(page, kBall, 166, 50);

  // The ball remapped one step darker, mirrored, cut by the window's
  // bottom edge.
  h.setRemapPasses(1);
  h.drawSpriteMirrored(page, kBall, 204, 76);
  h.setRemapPasses(0);

  // Arrows: as drawn, mirrored, recoloured green, and both.
  h.drawSprite(page, kArrow, 240, 44);
  h.drawSpriteMirrored(page, kArrow, 240, 62);
  h.setSpriteColors(kGreen);
  h.drawPackedSpriteRecolored(page, kArrow, 264, 62);
  h.drawPackedSpriteRecoloredMirrored(page, kArrow, 264, 80);
  // Cut by the window's right edge.
  h.drawSprite(page, kArrow, 306, 80);

  // A ripple: the arrows shifted sideways under the ball's shape.
  h.setShadowMode(1);
  h.drawSprite(page, kBall, 250, 52);
  h.setShadowMode(0);
}

}  // namespace vga13

// The demo's captured sprites, in x 160..319, y 100..199: parts of the
// sprite corner above (x 160..319, y 40..99) grabbed from the page and drawn
// back, run-coded and packed, and the packed one shrunk three times over.
#include "demo.h"

namespace vga13 {
namespace {

constexpr FarPointer kShrunk[3] = {{0x0000, 0xD000}, {0x0800, 0xD000}, {0x0C00, 0xD000}};

}  // namespace

void drawDemoCapture(Host& h, uint16_t page) {
  // The grabs read the odd page of the current pair: for a while it is the
  // same memory as the even page that holds the scene.
  const uint16_t current = h.currentPage(), odd = uint16_t((page & 0x1E) | 1), oddSegment = h.page(odd);
  h.setCurrentPage(page);
  h.setPage(odd, h.page(page & 0x1E));

  // The balls (x 160..239, y 44..91, two dozen colours) as a RunSprite, the
  // arrows beside them (x 240..319, eight colours) as a PackedSprite.
  const FarPointer balls = h.grabRunSprite(20, 44, 10, 48);
  const FarPointer arrows = h.grabPackedSprite(30, 44, 10, 48);
  h.setPage(odd, oddSegment);

  h.fillRect(160, 100, 319, 199, 0);
  h.saveSpriteClipFull();
  h.setSpriteClip(20, 40, 100, 200);
  h.drawSprite(page, balls, 160, 102);
  h.drawSprite(page, arrows, 240, 102);

  // Two thirds, four ninths and eight twenty-sevenths of the arrows
  // (56 x 32, 40 x 22, 32 x 15), standing on one line.
  FarPointer from = arrows;
  const int16_t x[3] = {160, 222, 268}, height[3] = {32, 22, 15};
  for (int k = 0; k < 3; ++k) {
    h.shrinkPackedSprite(from, kShrunk[k]);
    h.drawSprite(page, kShrunk[k], x[k], int16_t(190 - height[k]));
    from = kShrunk[k];
  }
  h.restoreSpriteClip();
  h.setCurrentPage(current);
}

}  // namespace vga13

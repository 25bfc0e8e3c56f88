// The demo's text panel, in x 0..319, y 0..40: a panel that casts a shadow
// darkened through a shade table, with lines in two console fonts.
#include <string>
#include <vector>

#include "demo.h"
#include "demo_fonts.h"

namespace vga13 {
namespace {

constexpr FarPointer kFont8{0x0000, 0xC000};
constexpr FarPointer kFont16{0x0000, 0xC100};
constexpr FarPointer kPalette{0x0000, 0xC200};
constexpr FarPointer kShadow{0x0000, 0xC300};
constexpr FarPointer kTitle{0x0000, 0xC500};
constexpr FarPointer kLine{0x0100, 0xC500};

// The panel, and its shadow 4 pixels down and right.
constexpr int16_t kLeft = 8, kTop = 2, kRight = 307, kBottom = 35, kDrop = 4;

// A PackedSprite of one opaque colour, the panel's size rounded up to whole
// column units: in shadow mode it darkens the page under it.
std::vector<uint8_t> shadowSprite() {
  const uint8_t rows = kBottom - kTop + 1, units = (kRight - kLeft + 1 + 7) / 8;
  std::vector<uint8_t> s = {1, rows, units, rows, 0, 1};
  s.resize(20, 0);
  s.resize(20 + size_t(rows) * units * 4, 0x11);
  return s;
}

void putString(AddressSpace& m, FarPointer at, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  m.write(at.linear(), bytes);
}

}  // namespace

void drawDemoText(Host& h, uint16_t page) {
  AddressSpace& m = h.mem();
  auto font8 = demoFont8x8(), font16 = demoFont8x16();
  m.write(kFont8.linear(), {font8.begin(), font8.end()});
  m.write(kFont16.linear(), {font16.begin(), font16.end()});

  // The palette the DAC holds, sent to it again, and a shade table that
  // takes every colour 80/128 of the way to black (colour 0).
  const auto& dac = h.dac().state();
  m.write(kPalette.linear(), {dac.begin(), dac.end()});
  h.setPalette(kPalette, 0, 255);
  h.buildShadeTable(kPalette, {}, 0, 160);

  // The shadow: the page under the sprite passed once through the table.
  m.write(kShadow.linear(), shadowSprite());
  h.setSpriteClip(0, 40, 0, 41);
  h.setShadowMode(1);
  h.setRemapPasses(1);
  h.drawSprite(page, kShadow, kLeft + kDrop, kTop + kDrop);
  h.setShadowMode(0);
  h.setRemapPasses(0);

  h.fillRect(kLeft, kTop, kRight, kBottom, 1);
  putString(m, kTitle, "vga13: text in console fonts");
  putString(m, kLine, "Terminus 8x16 above, VGA 8x8 here.\rShadow: BuildShadeTable, factor 160.");
  h.setFont(kFont16);
  h.drawText(kTitle, 16, 3, 15, 0);
  h.setFont(kFont8);
  h.drawText(kLine, 16, 20, 14, 0);
}

}  // namespace vga13

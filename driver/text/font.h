// The font layout the host hands the driver, and the way to it: FontRef (slot
// 0) leads to the host's far pointer, which leads to the current font.
//
//   offset 0      word, not read by the driver
//   offset 2      128 words: glyph k's bitmap lies at the font's offset plus
//                 word k, within the font's segment
//   offset 0x102  byte: height, rows in every glyph and the line advance
//   offset 0x103  byte: width, pixels in every glyph row and the advance;
//                 glyphs are drawn for widths 1..24 only
//
// A bitmap is height rows, top row first, each ceil(width / 8) bytes, the
// leftmost pixel in bit 7 of the first byte; a set bit is foreground.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/layout.h"

namespace vga13::drv::font {

constexpr uint16_t kGlyphTable = 2;
constexpr uint16_t kHeight = 0x102;
constexpr uint16_t kWidth = 0x103;
constexpr uint16_t kHeaderSize = 0x104;
constexpr uint16_t kCodes = 128;
constexpr uint16_t kMaxWidth = 24;

constexpr uint16_t rowBytes(uint16_t width) { return uint16_t((width - 1) / 8 + 1); }

// The host's current font, both pointers followed afresh.
inline FarPtr current(Env& e) {
  Self self(e);
  FarPtr ref = readFarPtr(self, layout::slotOffset(Slot::FontRef));
  Source r(e, ref.seg);
  return readFarPtr(r, ref.off);
}

}  // namespace vga13::drv::font

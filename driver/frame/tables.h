// The constant tables the image carries, as the image builders write them.
#pragma once

#include <stdint.h>

#include "driver/frame/geometry.h"
#include "driver/frame/layout.h"

namespace vga13::tables {

constexpr uint16_t rowOffset(unsigned y) { return uint16_t(drv::kPageWidth * y); }
constexpr uint8_t nibbleSwap(unsigned b) { return uint8_t(((b * 16) + (b / 16)) & 0xFF); }

// GlyphMaskTable: row (w, p) is L(w) bytes holding w one-bits that start
// p bits below the top bit of its first byte.
constexpr unsigned glyphMaskRowLength(unsigned w) { return (w + 6) / 8 + 1; }

// Writes the whole GlyphMaskTable into out (kGlyphMaskTableSize bytes); the
// first level is 24 words, each the image offset of its width's phase-0 row.
constexpr void writeGlyphMaskTable(uint8_t* out) {
  unsigned pos = 48;
  for (unsigned w = 1; w <= 24; ++w) {
    unsigned len = glyphMaskRowLength(w);
    uint16_t at = uint16_t(layout::kGlyphMaskTable + pos);
    out[2 * (w - 1)] = uint8_t(at);
    out[2 * (w - 1) + 1] = uint8_t(at >> 8);
    for (unsigned p = 0; p < 8; ++p) {
      for (unsigned i = 0; i < len; ++i) {
        uint8_t byte = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
          unsigned index = 8 * i + bit;  // bit position from the top of the row
          if (index >= p && index < p + w) byte = uint8_t(byte | (0x80 >> bit));
        }
        out[pos++] = byte;
      }
    }
  }
}

// Writes the head's fixed data, the initial state and the constant tables
// into an image buffer (at least kCodeStart bytes), leaving code and slot
// offsets to the caller.
constexpr void writeImageData(uint8_t* img, uint16_t workBase, uint16_t bindOffset) {
  auto put16 = [&](unsigned off, uint16_t v) {
    img[off] = uint8_t(v);
    img[off + 1] = uint8_t(v >> 8);
  };
  put16(layout::kSlotCount, layout::kSlots);
  put16(layout::kWorkBase, workBase);
  put16(layout::kBindOffset, bindOffset);
  for (unsigned i = 0; i < 4; ++i) put16(layout::kLineClip + 2 * i, uint16_t(layout::kLineClipInit[i]));
  for (unsigned y = 0; y <= drv::kPageHeight; ++y) put16(layout::kRowOffsetTable + 2 * y, rowOffset(y));
  for (unsigned b = 0; b < 256; ++b) img[layout::kNibbleSwapTable + b] = nibbleSwap(b);
  writeGlyphMaskTable(img + layout::kGlyphMaskTable);
}

}  // namespace vga13::tables

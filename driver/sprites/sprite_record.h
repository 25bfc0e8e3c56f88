// The sprite record: a 4-byte header, then RunSprite codes or a PackedSprite
// colour table and 4-bit pixel rows. Every reader and writer in the driver
// takes the layout from here.
#pragma once

#include <stdint.h>

namespace vga13::drv::sprite {

// Header fields, all bytes.
constexpr uint16_t kType = 0;        // 0: RunSprite, anything else: PackedSprite
constexpr uint16_t kHeight = 1;      // rows
constexpr uint16_t kWidth = 2;       // column units of 8 pixels
constexpr uint16_t kHeightCopy = 3;  // the height again; readers ignore it
constexpr uint16_t kHeaderSize = 4;

// RunSprite: codes from offset 4. A byte k != 0 is one pixel of colour k (a
// literal); a byte 0 and a count n are n transparent pixels (a skip run).
constexpr uint16_t kRunCodes = kHeaderSize;
constexpr uint16_t kMaxSkipRun = 255;
// Skip runs that pass no pixel make no progress; a record with this many of
// them in one call is malformed, and its drawing stops after the last.
constexpr uint16_t kMaxEmptyRuns = 0x4000;

// PackedSprite: a 16-entry colour table, then rows of width * 4 bytes, two
// pixels a byte, the left one in the high nibble. Colour 0 is transparent.
constexpr uint16_t kColorTable = kHeaderSize;
constexpr uint16_t kColorTableSize = 16;
constexpr uint16_t kPackedData = kColorTable + kColorTableSize;

constexpr bool isRunSprite(uint8_t type) { return type == 0; }
constexpr uint16_t packedRowBytes(uint8_t width) { return uint16_t(width * 4); }
// Offset of row r of a PackedSprite; the product wraps at 64 KiB.
constexpr uint16_t packedRowOffset(uint8_t width, uint16_t r) {
  return uint16_t(kPackedData + uint16_t(r * packedRowBytes(width)));
}

}  // namespace vga13::drv::sprite

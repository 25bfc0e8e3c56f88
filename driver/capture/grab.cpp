// GrabRunSprite and GrabPackedSprite: capture an area of the current pair's
// odd page as a new sprite, in two passes around one far call of the host's
// AllocBlock: count the bytes of the encoding, get a block of that size,
// encode into it.
#include "../frame/entries.h"
#include "../frame/far.h"
#include "../frame/layout.h"
#include "../frame/pages.h"
#include "../sprites/sprite_record.h"

namespace vga13::drv {
namespace {

struct Area {
  uint16_t first;   // page offset of the area's first byte
  uint16_t rowLen;  // pixels a row: width * 8
  uint8_t width;    // column units
  uint8_t height;   // rows
};

// The area must lie inside the page and fit the sprite formats: width 1..40,
// height 1..200, x and y not negative, and its last byte within the page (a
// row past the right edge reads on into the next page row).
bool takeArea(Args a, Area& area) {
  int32_t x = a.i(0), y = a.i(1);
  area.width = a.b(2);
  area.height = a.b(3);
  if (area.width < 1 || area.width > 40 || area.height < 1 || area.height > 200) return false;
  if (x < 0 || y < 0) return false;
  if ((y + area.height - 1) * 320 + (x + area.width) * 8 > int32_t(kPageBytes)) return false;
  area.first = uint16_t(y * 320 + x * 8);
  area.rowLen = uint16_t(area.width * 8);
  return true;
}

// The length of the run of zeros at offset o of a row that ends at end.
inline uint16_t zeroRun(const FarA& page, uint16_t o, uint16_t end) {
  uint16_t n = 0;
  while (uint16_t(o + n) < end && page.rd8(uint16_t(o + n)) == 0) ++n;
  return n;
}

uint32_t allocate(Env& e, uint16_t bytes) {
  Self self(e);
  FarPtr alloc = readFarPtr(self, layout::slotOffset(layout::kSlotAllocBlock));
  return callHost(e, alloc, bytes, 0, 0);
}

void writeHeader(const FarB& block, uint16_t at, uint8_t type, const Area& area) {
  block.wr8(uint16_t(at + sprite::kType), type);
  block.wr8(uint16_t(at + sprite::kHeight), area.height);
  block.wr8(uint16_t(at + sprite::kWidth), area.width);
  block.wr8(uint16_t(at + sprite::kHeightCopy), area.height);
}

}  // namespace

// An area outside the page or the formats returns a null pointer without
// asking the host for memory; so does a null block from the host, and then
// nothing is written.
uint32_t GrabRunSprite(Env& e, Args a) {
  Area area;
  if (!takeArea(a, area)) return 0;

  uint16_t count = 0;
  {
    FarA page(e, currentOddPage(e));
    for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
      uint16_t end = uint16_t(row + area.rowLen);
      for (uint16_t o = row; o != end;) {
        if (page.rd8(o) != 0) {
          ++count;
          ++o;
        } else {
          uint16_t n = zeroRun(page, o, end);
          count = uint16_t(count + (n <= sprite::kMaxSkipRun ? 2 : 4));
          o = uint16_t(o + n);
        }
      }
    }
  }

  uint32_t result = allocate(e, uint16_t(count + sprite::kHeaderSize));
  FarPtr blockPtr{uint16_t(result), uint16_t(result >> 16)};
  if (blockPtr.null()) return 0;

  uint16_t pageSeg = currentOddPage(e);
  FarA page(e, pageSeg);
  FarB block(e, blockPtr.seg);
  writeHeader(block, blockPtr.off, 0, area);
  uint16_t w = uint16_t(blockPtr.off + sprite::kRunCodes);
  for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
    uint16_t end = uint16_t(row + area.rowLen);
    for (uint16_t o = row; o != end;) {
      uint8_t v = page.rd8(o);
      if (v != 0) {
        block.wr8(w, v);
        w = uint16_t(w + 1);
        ++o;
        continue;
      }
      uint16_t n = zeroRun(page, o, end);
      o = uint16_t(o + n);
      if (n > sprite::kMaxSkipRun) {
        block.wr8(w, 0);
        block.wr8(uint16_t(w + 1), uint8_t(sprite::kMaxSkipRun));
        w = uint16_t(w + 2);
        n = uint16_t(n - sprite::kMaxSkipRun);
      }
      block.wr8(w, 0);
      block.wr8(uint16_t(w + 1), uint8_t(n));
      w = uint16_t(w + 2);
    }
  }
  return result;
}

// The first sixteen colours met take the colour table's entries in order;
// every later colour is written as index 0.
uint32_t GrabPackedSprite(Env& e, Args a) {
  Area area;
  if (!takeArea(a, area)) return 0;
  // Every row holds an even number of pixels: one byte for every two.
  uint16_t count = uint16_t(sprite::kColorTableSize + 4 * area.width * area.height);

  Self self(e);
  uint16_t map = uint16_t(self.rd16(layout::kWorkBase) + layout::kColorIndexMapRel);
  fillRun(self, map, 0xFF, 256);

  uint32_t result = allocate(e, uint16_t(count + sprite::kHeaderSize));
  FarPtr blockPtr{uint16_t(result), uint16_t(result >> 16)};
  if (blockPtr.null()) return 0;

  uint16_t pageSeg = currentOddPage(e);
  FarA page(e, pageSeg);
  FarB block(e, blockPtr.seg);
  writeHeader(block, blockPtr.off, 1, area);
  uint16_t table = uint16_t(blockPtr.off + sprite::kColorTable);
  for (uint16_t i = 0; i < sprite::kColorTableSize; ++i) block.wr8(uint16_t(table + i), 0xFF);

  uint8_t colours = 0;
  uint16_t w = uint16_t(blockPtr.off + sprite::kPackedData);
  for (uint16_t r = 0, row = area.first; r < area.height; ++r, row = uint16_t(row + kPageWidth)) {
    for (uint16_t i = 0; i < area.rowLen; ++i) {
      uint8_t v = page.rd8(uint16_t(row + i));
      uint8_t index = self.rd8(uint16_t(map + v));
      if (index == 0xFF) {
        if (colours < sprite::kColorTableSize) {
          block.wr8(uint16_t(table + colours), v);
          self.wr8(uint16_t(map + v), colours);
          index = colours++;
        } else {
          index = 0;
        }
      }
      if ((i & 1) == 0) {
        block.wr8(w, uint8_t(index << 4));
      } else {
        block.wr8(w, uint8_t(block.rd8(w) | index));
        w = uint16_t(w + 1);
      }
    }
  }
  return result;
}

}  // namespace vga13::drv

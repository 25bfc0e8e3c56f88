// GrabRunSprite and GrabPackedSprite: capture an area of the current pair's
// odd page as a new sprite, in two passes around one far call of the host's
// AllocBlock: count the bytes of the encoding, get a block of that size,
// encode into it (area.h, run_encode.h, pack.h).
#include "driver/capture/area.h"
#include "driver/capture/pack.h"
#include "driver/capture/run_encode.h"
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/layout.h"
#include "driver/frame/pages.h"
#include "driver/frame/workspace.h"
#include "driver/sprites/sprite_record.h"

namespace vga13::drv {
namespace {

uint32_t allocate(Env& e, uint16_t bytes) {
  Self self(e);
  FarPtr alloc = readFarPtr(self, layout::slotOffset(Slot::AllocBlock));
  return callHost(e, alloc, bytes, 0, 0);
}

void writeHeader(const Target& block, uint16_t at, uint8_t type, const Area& area) {
  block.wr8(uint16_t(at + sprite::kType), type);
  block.wr8(uint16_t(at + sprite::kHeight), area.height);
  block.wr8(uint16_t(at + sprite::kWidth), area.width);
  block.wr8(uint16_t(at + sprite::kHeightCopy), area.height);
}

}  // namespace

// An area outside the page or the formats, or a source page that does not
// exist (PageTable word 0), returns a null pointer without asking the host
// for memory; so does an area whose record would pass 65,535 bytes (its size
// goes to AllocBlock in one word), and a null block from the host, and then
// nothing is written.
uint32_t GrabRunSprite(Env& e, Args a) {
  Area area;
  if (!takeArea(a, area) || currentOddPage(e) == 0) return 0;
  uint32_t count = countRunArea(e, area);
  if (count + sprite::kHeaderSize > 0xFFFFu) return 0;

  uint32_t result = allocate(e, uint16_t(count + sprite::kHeaderSize));
  FarPtr blockPtr{uint16_t(result), uint16_t(result >> 16)};
  if (blockPtr.null()) return 0;

  uint16_t pageSeg = currentOddPage(e);
  Source page(e, pageSeg);
  Target block(e, blockPtr.seg);
  writeHeader(block, blockPtr.off, 0, area);
  encodeRunArea(e, page, area, block, blockPtr.off, count);
  return result;
}

// The first sixteen colours met take the colour table's entries in order;
// every later colour is written as index 0.
uint32_t GrabPackedSprite(Env& e, Args a) {
  Area area;
  if (!takeArea(a, area) || currentOddPage(e) == 0) return 0;
  // Every row holds an even number of pixels: one byte for every two.
  uint16_t count = uint16_t(sprite::kColorTableSize + 4 * area.width * area.height);

  Self self(e);
  uint16_t map = workspace(self, layout::kColorIndexMapRel);
  fillRun(self, map, 0xFF, 256);

  uint32_t result = allocate(e, uint16_t(count + sprite::kHeaderSize));
  FarPtr blockPtr{uint16_t(result), uint16_t(result >> 16)};
  if (blockPtr.null()) return 0;

  uint16_t pageSeg = currentOddPage(e);
  Source page(e, pageSeg);
  Target block(e, blockPtr.seg);
  writeHeader(block, blockPtr.off, 1, area);
  packArea(e, self, map, page, area, block, blockPtr.off, count);
  return result;
}

}  // namespace vga13::drv

/*
 * Wraps assembled driver code in an MZ image: jump, tables, export slots, relocations. The code
 * must begin with equal-sized stubs, since slot offsets are computed from stub positions and not
 * looked up. Stub order must therefore match the slot entry list.
 */
#include "host/driver_image.h"

#include <string>

#include "driver/frame/entry_list.h"
#include "driver/frame/layout.h"
#include "driver/frame/slots.h"
#include "driver/frame/tables.h"

namespace vga13 {

uint16_t stubOffset(unsigned index) { return uint16_t(layout::kCodeStart + layout::kStubSize * index); }

MzFile composeDriver(std::span<const uint8_t> code) {
  using namespace layout;
  size_t size = size_t(kCodeStart) + code.size();
  // Image and work area share one segment; passing this check also makes the 16-bit cast of the
  // size lossless.
  if (size + kWorkSize > 0x10000)
    throw MzError("driver code of " + std::to_string(code.size()) + " bytes does not fit one segment");
  MzFile mz;
  mz.image.assign(kCodeStart, 0);
  mz.image.insert(mz.image.end(), code.begin(), code.end());
  // Taken after the insert, which may move the buffer.
  uint8_t* img = mz.image.data();
  const uint16_t imageSize = uint16_t(size);
  const uint16_t entryQuery = stubOffset(0);
  img[0] = 0xE9;  // jmp near EntryQuery
  img[1] = uint8_t(entryQuery - 3);
  img[2] = uint8_t((entryQuery - 3) >> 8);
  tables::writeImageData(img, imageSize, stubOffset(1));

  auto setSlot = [&](Slot slot, uint16_t off) {
    img[slotOffset(slot)] = uint8_t(off);
    img[slotOffset(slot) + 1] = uint8_t(off >> 8);
  };
  // Stubs 0 and 1 are already used above, so the first listed entry gets stub 2.
  unsigned index = 2;
#define VGA13_SET_SLOT(slot, name, words, kind) setSlot(Slot::name, stubOffset(index++));
  VGA13_SLOT_ENTRIES(VGA13_SET_SLOT)
#undef VGA13_SET_SLOT
  setSlot(Slot::SpriteColorTable, uint16_t(imageSize + kSpriteColorTableRel));
  setSlot(Slot::NibbleSwapTable, kNibbleSwapTable);
  setSlot(Slot::RowOffsetTable, kRowOffsetTable);
  // Each far pointer's segment word, two bytes into its slot, needs the load segment added.
  for (unsigned slot = kFirstExportSlot; slot < kSlots; ++slot) mz.relocations.push_back(slotOffset(slot) + 2u);
  mz.relocations.push_back(kLoadSegment);
  mz.minExtraParagraphs = kWorkSize / 16;
  mz.maxExtraParagraphs = 0xFFFF;
  return mz;
}

}  // namespace vga13

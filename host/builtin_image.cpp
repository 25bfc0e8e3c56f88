/*
 * Builds a small MZ driver image in memory, once, on the first request. Its code area is 64 bytes
 * of far returns, and the exported slots point into it or at data tables. The same image can also
 * be serialised as file bytes.
 */
#include "builtin_image.h"

#include "../driver/frame/entries.h"
#include "../driver/frame/layout.h"
#include "../driver/frame/tables.h"

namespace vga13 {
namespace {

MzFile build() {
  using namespace layout;
  constexpr uint16_t kEntryQueryBody = kCodeStart;
  constexpr uint16_t kBind = kCodeStart + 1;
  constexpr uint16_t kImageSize = kCodeStart + 64;
  MzFile mz;
  mz.image.assign(kImageSize, 0);
  uint8_t* img = mz.image.data();
  img[0] = 0xE9;  // jmp near EntryQuery
  // A near jump counts from the next instruction, at offset 3, hence the subtraction.
  img[1] = uint8_t(kEntryQueryBody - 3);
  img[2] = uint8_t((kEntryQueryBody - 3) >> 8);
  tables::writeImageData(img, kImageSize, kBind);
  // Each entry's address holds a far return.
  for (unsigned i = kCodeStart; i < kImageSize; ++i) img[i] = 0xCB;
  auto setSlot = [&](unsigned slot, uint16_t off) {
    img[slotOffset(slot)] = uint8_t(off);
    img[slotOffset(slot) + 1] = uint8_t(off >> 8);
    // The slot's second word is a segment, which the loader must adjust to the load address.
    mz.relocations.push_back(slotOffset(slot) + 2u);
  };
  for (unsigned slot = kFirstExportSlot; slot < kSlots; ++slot) {
    uint16_t off = uint16_t(kCodeStart + slot);
    // These three slots hold the offsets of tables, not of entries.
    if (slot == 16) off = uint16_t(kImageSize + kSpriteColorTableRel);
    if (slot == 40) off = kNibbleSwapTable;
    if (slot == 53) off = kRowOffsetTable;
    setSlot(slot, off);
  }
  mz.minExtraParagraphs = kWorkSize / 16;
  mz.maxExtraParagraphs = 0xFFFF;
  return mz;
}

}  // namespace

const MzFile& builtinDriver() {
  static const MzFile mz = build();
  return mz;
}

std::vector<uint8_t> builtinDriverFile() { return writeMz(builtinDriver()); }

}  // namespace vga13

// The slots of the binary interface by name, and the one rule for where an
// entry's result lands, all generated from the entry list (entry_list.h).
// Freestanding: the driver, the host and the DOS kit share it.
#pragma once

#include <stdint.h>

#include "driver/frame/entry_list.h"

namespace vga13 {

// Which registers an entry's result occupies; all others are preserved.
enum class ResultKind : uint8_t {
  None,         // every register preserved
  Ax,           // 16-bit result in AX
  DxAx,         // 32-bit result or far pointer in DX:AX
  AxClobbered,  // no result, yet AX is changed
  Carry,        // success in the carry flag (Bind)
  EntryQuery,   // BX = paragraphs, AX = offset of Bind
};

// Every slot by name: Slot::DrawSprite, Slot::PageTable, Slot::RowOffsetTable.
enum class Slot : uint8_t {
#define VGA13_SLOT_NAME(slot, name, ...) name = slot,
  VGA13_IMPORT_SLOTS(VGA13_SLOT_NAME) VGA13_SLOT_ENTRIES(VGA13_SLOT_NAME) VGA13_DATA_SLOTS(VGA13_SLOT_NAME)
#undef VGA13_SLOT_NAME
};

#define VGA13_COUNT_SLOT(...) +1
// The slots the host fills (0 up to this), and all slots.
constexpr unsigned kImportSlots = 0 VGA13_IMPORT_SLOTS(VGA13_COUNT_SLOT);
constexpr unsigned kAllSlots =
    0 VGA13_IMPORT_SLOTS(VGA13_COUNT_SLOT) VGA13_SLOT_ENTRIES(VGA13_COUNT_SLOT) VGA13_DATA_SLOTS(VGA13_COUNT_SLOT);
#undef VGA13_COUNT_SLOT

constexpr unsigned slotIndex(Slot s) { return static_cast<unsigned>(s); }

// The entry's argument words and result kind (0 and None for a slot that
// holds no entry).
constexpr unsigned argWords(Slot s) {
  switch (s) {
#define VGA13_ARG_WORDS(slot, name, words, kind) \
  case Slot::name: return words;
    VGA13_SLOT_ENTRIES(VGA13_ARG_WORDS)
#undef VGA13_ARG_WORDS
    default: return 0;
  }
}
constexpr ResultKind resultKind(Slot s) {
  switch (s) {
#define VGA13_RESULT_KIND(slot, name, words, kind) \
  case Slot::name: return ResultKind::kind;
    VGA13_SLOT_ENTRIES(VGA13_RESULT_KIND)
#undef VGA13_RESULT_KIND
    default: return ResultKind::None;
  }
}

// Where an entry's result r (DX:AX as its body returns it; for Bind, 1 for
// failure; for EntryQuery, BX:AX) lands in the caller's registers. Regs
// provides ax(v), bx(v), dx(v) and carry(bool); untouched registers keep
// their values.
template <class Regs>
constexpr void storeResult(ResultKind kind, uint32_t r, Regs& regs) {
  switch (kind) {
    case ResultKind::None: break;
    case ResultKind::Ax:
    case ResultKind::AxClobbered: regs.ax(uint16_t(r)); break;
    case ResultKind::DxAx:
      regs.ax(uint16_t(r));
      regs.dx(uint16_t(r >> 16));
      break;
    case ResultKind::Carry: regs.carry((r & 1) != 0); break;
    case ResultKind::EntryQuery:
      regs.ax(uint16_t(r));
      regs.bx(uint16_t(r >> 16));
      break;
  }
}

}  // namespace vga13

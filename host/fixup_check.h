// The fixups a driver image needs: the segment word of every export slot
// that holds an offset, and the load-segment word, each exactly once. Below
// the code no other fixup may lie. An image whose code carries its own
// fixups (the 8086 file's BuildShadeTable loads its segment that way) needs
// none on the load-segment word. Freestanding, for the library's loader and
// the DOS kit's alike.
#pragma once

#include <stdint.h>

#include "driver/frame/layout.h"

namespace vga13 {

class FixupCheck {
 public:
  // Notes a fixup at image offset `at`; returns what is wrong with it, or
  // null.
  const char* add(uint32_t at) {
    if (at >= layout::kCodeStart) {
      inCode_ = true;
      return nullptr;
    }
    unsigned mark;
    if (at == layout::kLoadSegment) {
      mark = layout::kSlots;
    } else if (at >= layout::slotOffset(layout::kFirstExportSlot) + 2u && at < layout::kSlotCount &&
               (at - layout::kSlotTable) % 4 == 2) {
      mark = (at - layout::kSlotTable) / 4;
    } else {
      return "lies in the driver's head, state or tables, not on an export slot's segment word";
    }
    if (marks_[mark]++) return "is listed twice";
    return nullptr;
  }

  // After the last fixup: the first word that needs a fixup and has none,
  // as a slot number, kSlots for the load-segment word, or -1 when none is
  // missing. offsetOf(i) reads export slot i's offset word from the image.
  template <class OffsetOf>
  int missing(OffsetOf offsetOf) const {
    for (unsigned i = layout::kFirstExportSlot; i < layout::kSlots; ++i)
      if (offsetOf(i) != 0 && !marks_[i]) return int(i);
    return marks_[layout::kSlots] || inCode_ ? -1 : int(layout::kSlots);
  }

 private:
  uint8_t marks_[layout::kSlots + 1] = {};
  bool inCode_ = false;
};

}  // namespace vga13

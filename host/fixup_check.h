// The fixups a driver image may carry. Each export slot's segment word needs
// one: without it the slot's far pointer would lead into segment 0, the
// interrupt table. No other fixup may lie in the head (the jump, the slot
// table, the slot count); past the head one may lie on any word of the
// image, for the driver's own use, but no word may be named twice.
// Freestanding, for the library's loader and the DOS kit's alike. It keeps a
// bit for every offset of the segment: 8 KiB, too much for a small stack.
#pragma once

#include <stdint.h>

#include "driver/frame/layout.h"

namespace vga13 {

class FixupCheck {
 public:
  // Forgets the fixups noted so far.
  void reset() {
    for (uint8_t& b : seen_) b = 0;
  }

  // Notes a fixup at image offset `at`, whose word the caller has found
  // inside the image; returns what is wrong with it, or null.
  const char* add(uint32_t at) {
    if (at > 0xFFFF) return "lies beyond the driver's segment";
    if (at < layout::kHeadEnd && !segmentWord(at))
      return "lies in the driver's head, not on an export slot's segment word";
    uint8_t& byte = seen_[at >> 3];
    const uint8_t bit = uint8_t(1u << (at & 7));
    if (byte & bit) return "is listed twice";
    byte = uint8_t(byte | bit);
    return nullptr;
  }

  // After the last fixup: the first export slot whose segment word has no
  // fixup, or -1 when none is missing.
  int missing() const {
    for (unsigned i = layout::kFirstExportSlot; i < layout::kSlots; ++i) {
      const unsigned at = layout::slotOffset(i) + 2u;
      if (!(seen_[at >> 3] & (1u << (at & 7)))) return int(i);
    }
    return -1;
  }

 private:
  static bool segmentWord(uint32_t at) {
    return at >= layout::slotOffset(layout::kFirstExportSlot) + 2u && at < layout::kSlotCount &&
           (at - layout::kSlotTable) % 4 == 2;
  }
  uint8_t seen_[0x10000 / 8] = {};
};

}  // namespace vga13

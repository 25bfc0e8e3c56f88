// Page lookups: page numbers to page segments, read afresh at every use.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/layout.h"

namespace vga13::drv {

// Word n (0..31) of the host's PageTable.
inline uint16_t pageTableWord(Env& e, uint16_t n) {
  Self self(e);
  FarPtr table = readFarPtr(self, layout::slotOffset(Slot::PageTable));
  Source t(e, table.seg);
  return t.rd16(uint16_t(table.off + 2 * (n & 0x1F)));
}

inline uint16_t evenPage(Env& e, uint16_t n) { return pageTableWord(e, n & 0x1E); }
inline uint16_t oddPage(Env& e, uint16_t n) { return pageTableWord(e, (n & 0x1E) | 1); }

// The host's current page number, read as a whole word.
inline uint16_t currentPageNumber(Env& e) {
  Self self(e);
  FarPtr ref = readFarPtr(self, layout::slotOffset(Slot::CurrentPageRef));
  Source p(e, ref.seg);
  return p.rd16(ref.off);
}

inline uint16_t currentEvenPage(Env& e) { return evenPage(e, currentPageNumber(e)); }
inline uint16_t currentOddPage(Env& e) { return oddPage(e, currentPageNumber(e)); }

// Row starts, from the exported RowOffsetTable.
inline uint16_t rowOffset(Env& e, uint16_t y) {
  Self self(e);
  return self.rd16(uint16_t(layout::kRowOffsetTable + 2 * y));
}

}  // namespace vga13::drv

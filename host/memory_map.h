// The host's default memory map.
#pragma once

#include <cstdint>

#include "machine/address_space.h"

namespace vga13::map {

constexpr FarPointer kHostSlotTable{0x0000, 0x0040};  // 54 far pointers
constexpr FarPointer kPageTable{0x0000, 0x0050};      // 32 page segments
constexpr FarPointer kCurrentPage{0x0000, 0x0054};    // the current page number
constexpr FarPointer kFontPointer{0x0000, 0x0055};    // far pointer to the current font
constexpr FarPointer kAllocBlock{0x0000, 0x0056};     // host routine
constexpr FarPointer kHostSlot4{0x0010, 0x0056};      // host routines that return at once
constexpr FarPointer kHostSlot5{0x0020, 0x0056};
constexpr FarPointer kHostSlot6{0x0030, 0x0056};
constexpr FarPointer kReturnAddress{0x0000, 0x0058};  // where calls from the host return to
constexpr uint16_t kStackSegment = 0x0060;
constexpr uint16_t kStackTop = 0x0A00;  // SS:SP = 0060:0A00, linear 0x1000
constexpr uint16_t kDriverSegment = 0x0100;
constexpr uint16_t kFirstPageSegment = 0x2000;  // page k (0..7) at 0x2000 + 0x1000 k
constexpr unsigned kPagesMapped = 8;
constexpr uint16_t kScriptDataFirst = 0xA000;  // 0xA000:0000 .. 0xDFFF:FFFF
constexpr uint16_t kHeapSegment = 0xE000;      // AllocBlock hands out from here
constexpr uint32_t kHeapEnd = 0x10FFF0;        // linear end of the heap: FFFF:FFFF + 1

}  // namespace vga13::map

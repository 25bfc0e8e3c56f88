// Composing the driver file from the 16-bit build's code.
#pragma once

#include <cstdint>
#include <span>

#include "machine/mz.h"

namespace vga13 {

// Builds the driver image around its code, which must be linked to start at
// the image's code offset with one stub per entry: the head (near jump to
// EntryQuery, slot table with every export's offset, slot count), the
// initial state, the constant tables, then the code. The relocations are the
// segment words of slots 7..53 and the load-segment word of the state.
MzFile composeDriver(std::span<const uint8_t> code);

// The offset of the stub of entry number i (0 EntryQuery, 1 Bind, then the
// slot entries in slot order).
uint16_t stubOffset(unsigned index);

}  // namespace vga13

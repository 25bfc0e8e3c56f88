// The driver image that the host build carries, so that no file is needed.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/mz.h"

namespace vga13 {

// The driver file of the 16-bit build, carried by the library: the native
// CPU runs each entry's C++ body at the address of that entry's stub in this
// image, and the emulated CPU runs the real code.
const MzFile& builtinDriver();

// The same as a driver file.
std::vector<uint8_t> builtinDriverFile();

}  // namespace vga13

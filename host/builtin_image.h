// The driver image that the host build carries, so that no file is needed.
#pragma once

#include <cstdint>
#include <vector>

#include "../machine/mz.h"

namespace vga13 {

// The host build's image in its MZ container: the head with every export
// slot filled and fixed up at load, the initial state and the constant
// tables. Each entry has an address of its own, at which the native CPU
// runs the entry's C++ body.
const MzFile& builtinDriver();

// The same as a driver file.
std::vector<uint8_t> builtinDriverFile();

}  // namespace vga13

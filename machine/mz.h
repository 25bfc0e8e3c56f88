// MZ executables: reading, writing, and loading a load module at a segment.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "machine/address_space.h"

namespace vga13 {

struct MzError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct MzFile {
  std::vector<uint8_t> image;         // the load module
  std::vector<uint32_t> relocations;  // image offsets of the words to fix up
  uint16_t minExtraParagraphs = 0;
  uint16_t maxExtraParagraphs = 0xFFFF;
  uint16_t initialCs = 0, initialIp = 0, initialSs = 0, initialSp = 0;
};

// Parses an MZ file. Throws MzError naming what is wrong with a malformed
// one; never reads outside the bytes given.
MzFile parseMz(std::span<const uint8_t> file);

// Writes an MZ file with a 32-paragraph header and the relocation table at
// byte 62; every relocation entry is offset word (the image offset, which
// must lie below 64 KiB) and segment word 0.
std::vector<uint8_t> writeMz(const MzFile& mz);

// Places the load module at offset 0 of the segment, applies every segment
// fixup with that segment, and zeroes the minimum extra memory behind it.
// Throws MzError, before writing anything, if the module and its extra
// memory do not fit the address space or a fixup lies outside the module.
void loadMz(AddressSpace& mem, const MzFile& mz, uint16_t segment);

}  // namespace vga13

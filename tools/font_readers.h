// What the font readers share: a glyph's bitmap, the error they throw, and
// the writer of the driver's font layout. Inside the tool only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/font.h"

namespace vga13::fontio {

// One glyph: height rows of rowBytes(width) bytes, leftmost pixel in bit 7,
// bits beyond the width clear.
using Bitmap = std::vector<uint8_t>;

// Throws FontError "NAME: WHAT".
[[noreturn]] void fail(const std::string& name, const std::string& what);

// Refuses a glyph size the driver cannot draw (width 1..24, height 1..255).
void checkSize(const std::string& name, unsigned width, unsigned height);

// Lays out codes 0..127 in the driver's font layout; a code without a glyph
// gets a blank one, and equal bitmaps are stored once.
DriverFont layOut(const std::string& name, unsigned width, unsigned height,
                  const std::vector<std::optional<Bitmap>>& codes);

// The readers: whether the bytes start like their format, and the font.
bool isPsf(std::span<const uint8_t> data);
DriverFont readPsf(std::span<const uint8_t> data, const std::string& name);
bool isBdf(std::span<const uint8_t> data);
DriverFont readBdf(std::span<const uint8_t> data, const std::string& name);

}  // namespace vga13::fontio

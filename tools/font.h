// Console fonts for the driver: PSF (versions 1 and 2, plain or
// gzip-compressed) and BDF fonts converted into the driver's font layout.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vga13 {

// A font that cannot be read or converted; the message says what is wrong.
struct FontError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A font in the driver's layout: codes 0..127, each glyph's offset word,
// height and width, then the bitmaps (codes with equal bitmaps share one).
struct DriverFont {
  unsigned width = 0, height = 0;
  unsigned mapped = 0;   // codes that got a glyph from the font; the rest are blank
  unsigned bitmaps = 0;  // distinct bitmaps stored
  unsigned glyphs = 0;   // glyphs in the font
  unsigned outside = 0;  // of them, those with no code in 0..127: left out
  std::vector<uint8_t> bytes;
};

// Converts a font held in memory; only codes 0..127 are converted. A PSF
// font's Unicode table, where it has one, decides which glyph each code
// gets; without one, code k takes glyph k. A BDF font's glyphs go by their
// ENCODING, placed in a cell that the glyphs of codes 0..127 alone decide
// (their advances and BBXs), not the FONTBOUNDINGBOX. A font that gives no
// glyph to any code 0..127 is refused. `name` is used in error messages.
// Throws FontError.
DriverFont convertFont(std::span<const uint8_t> data, const std::string& name);

// Reads a font file (a gzip-compressed file is decompressed) and converts it.
DriverFont convertFontFile(const std::string& path);

}  // namespace vga13

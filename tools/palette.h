// Palettes in the formats artwork and tools use, and the DAC's 6-bit form.
//   vga   768 bytes, 6-bit R G B (0..63): what SetPalette takes
//   rgb   768 bytes, 8-bit R G B
//   jasc  JASC-PAL text
//   gpl   GIMP palette text
//   act   Adobe colour table (768 bytes, or 772 with a colour count)
//   png   the PLTE of a PNG
//   image the palette of an indexed PCX, LBM, BMP or GIF (read only)
// 8-bit to 6-bit rounds to nearest, v*63/255; 6-bit to 8-bit is v*255/63
// rounded, so that a round trip from 6-bit is exact.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vga13 {

enum class PaletteFormat { Vga, Rgb, Jasc, Gpl, Act, Png, Image };

// Up to 256 colours as 8-bit R G B triples (at least one).
struct Palette {
  std::vector<uint8_t> rgb;
  size_t size() const { return rgb.size() / 3; }
};

// The format's name as the command line writes it ("vga", "jasc", ...), and
// back (nullopt for an unknown name).
const char* paletteFormatName(PaletteFormat f);
std::optional<PaletteFormat> paletteFormatNamed(const std::string& name);

// Reads a palette. Without a format, the file's extension (.gpl, .act,
// .png, .pcx, .lbm, .iff, .bmp, .gif) or, for .pal and other names, its
// content decides. Throws MissingInput, or InputError naming the line or
// byte offset of what is wrong.
Palette readPalette(const std::string& path, std::optional<PaletteFormat> format = std::nullopt);

// Writes a palette; without a format the extension decides (.pal: JASC-PAL;
// other names: vga). Throws WriteError; UsageError for a format that can
// only be read.
void writePalette(const std::string& path, const Palette& palette,
                  std::optional<PaletteFormat> format = std::nullopt);

// 8-bit to the DAC's 6-bit, and back.
constexpr uint8_t to6(uint8_t v) { return uint8_t((unsigned(v) * 63 + 127) / 255); }
constexpr uint8_t to8(uint8_t v) { return uint8_t((unsigned(v & 63) * 255 + 31) / 63); }

// The default VGA palette as 8-bit colours.
Palette defaultPalette();

}  // namespace vga13

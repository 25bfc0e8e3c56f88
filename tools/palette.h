// Palettes in the formats artwork and tools use, and the DAC's 6-bit form.
//   vga   768 bytes, 6-bit R G B (0..63): what SetPalette takes
//   rgb   768 bytes, 8-bit R G B
//   jasc  JASC-PAL text
//   gpl   GIMP palette text
//   act   Adobe colour table (768 bytes, or 772 with a colour count)
//   png   the PLTE of a PNG
//   image the palette of an indexed PCX, LBM, BMP or GIF (read only)
//   riff  the RIFF "PAL " palette of Windows programs
// 8-bit to 6-bit rounds to nearest, v*63/255; 6-bit to 8-bit is v*255/63
// rounded, so that a round trip from 6-bit is exact.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vga13 {

enum class PaletteFormat { Vga, Rgb, Jasc, Gpl, Act, Png, Image, Riff };

// Up to 256 colours as 8-bit R G B triples (at least one).
struct Palette {
  std::vector<uint8_t> rgb;
  size_t size() const { return rgb.size() / 3; }
};

// The format's name as the command line writes it ("vga", "jasc", ...), and
// back (nullopt for an unknown name).
const char* paletteFormatName(PaletteFormat f);
std::optional<PaletteFormat> paletteFormatNamed(const std::string& name);

// Every format's name, in the order of the enum.
const std::vector<std::string>& paletteFormatNames();

// Reads a palette. Without a format, the file's extension (.gpl, .act,
// .png, .pcx, .lbm, .iff, .bmp, .gif) or, for .pal and other names, its
// content decides: text starting "JASC-PAL" is jasc, "GIMP Palette" gpl, a
// RIFF "PAL " file riff, 768 bytes all 0..63 vga, other 768 bytes rgb.
// Throws MissingInput, or InputError naming the line ('FILE':LINE: what)
// or byte offset ('FILE': byte N: what) of what is wrong.
// source, where given, is told the format read and what chose it.
struct PaletteSource {
  PaletteFormat format = PaletteFormat::Vga;
  bool byContent = false;  // neither a format nor the extension named one
};
Palette readPalette(const std::string& path, std::optional<PaletteFormat> format = std::nullopt,
                    PaletteSource* source = nullptr);

// The format's name with its value range where that tells the raw formats
// apart: "vga (6-bit)", "rgb (8-bit)", otherwise the name alone.
std::string paletteFormatLabel(PaletteFormat f);

// The format writePalette uses for the path: the given one, or the one the
// extension names (.pal: jasc, .gpl, .act, .png; other names: vga). Throws
// UsageError for a format that can only be read (image, or an image
// extension without a format).
PaletteFormat paletteFormatForWriting(const std::string& path, std::optional<PaletteFormat> format = std::nullopt);

// The number of colours a file of the format holds for the palette: vga and
// rgb always 256 (the palette's, then black), the others the palette's own.
size_t writtenColours(PaletteFormat format, const Palette& palette);

// Writes a palette; without a format the extension decides (.pal: JASC-PAL;
// other names: vga). Throws WriteError; UsageError for a format that can
// only be read.
void writePalette(const std::string& path, const Palette& palette, std::optional<PaletteFormat> format = std::nullopt);

// Writes a 16x16 swatch of the palette as an indexed PNG whose palette is
// the palette itself: colour i fills the cell in row i/16, column i%16,
// each cell `cell` pixels square (1..1024). Cells past a short palette's
// last colour show colour 0. Throws WriteError.
void writePaletteSwatch(const std::string& path, const Palette& palette, unsigned cell = 16);

// The palette as SetPalette takes it: 6-bit R G B, three bytes a colour
// (to6 of each), as many colours as the palette has.
std::vector<uint8_t> toDac(const Palette& palette);

// 8-bit to the DAC's 6-bit, and back.
constexpr uint8_t to6(uint8_t v) { return uint8_t((unsigned(v) * 63 + 127) / 255); }
constexpr uint8_t to8(uint8_t v) { return uint8_t((unsigned(v & 63) * 255 + 31) / 63); }

// The default VGA palette as 8-bit colours.
Palette defaultPalette();

}  // namespace vga13

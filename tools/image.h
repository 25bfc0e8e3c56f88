// Images read from the files artwork comes in: PNG (through libpng), and
// PCX, LBM/ILBM, BMP, GIF and the other formats SDL2_image reads. An indexed
// image keeps its indices and palette; any other becomes RGBA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vga13 {

struct Image {
  unsigned width = 0, height = 0;
  // Indexed: one byte a pixel, an index into palette. Otherwise four bytes
  // a pixel, R G B A.
  bool indexed = false;
  std::vector<uint8_t> pixels;
  // Indexed only: the palette's colours as 8-bit R G B triples (up to 256),
  // and their alpha (255 opaque; a PNG's tRNS, a GIF's or PCX's colour key).
  std::vector<uint8_t> palette;
  std::vector<uint8_t> alpha;
  std::string format;  // "PNG", "PCX", "LBM", "BMP", "GIF", ...

  size_t colours() const { return palette.size() / 3; }
};

// The largest width and height read; larger images are refused.
constexpr unsigned kMaxImageSide = 16384;

// Reads the image; throws MissingInput when the file cannot be read and
// InputError when it is not an image, is damaged or truncated, has no
// pixels, is larger than kMaxImageSide, or has 16 bits a channel.
Image readImage(const std::string& path);

}  // namespace vga13

// Images read from the files artwork comes in: PNG (through libpng), GIF
// (through giflib), and PCX, LBM (planar ILBM and chunky PBM) and BMP
// through readers of our own (docs/images.md says which and why). An
// indexed image keeps its indices and palette; any other becomes RGBA.
#pragma once

#include <cstdint>
#include <span>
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
  // and their alpha (255 opaque; a PNG's tRNS, a GIF's or LBM's colour key).
  // A GIF's palette is the colour table its first image uses, at the
  // table's own size.
  std::vector<uint8_t> palette;
  std::vector<uint8_t> alpha;
  std::string format;  // "PNG", "PCX", "LBM", "BMP", "GIF"

  size_t colours() const { return palette.size() / 3; }
};

// The largest width and height read, and the most pixels in all; larger
// images are refused from their headers, before any pixel is decoded.
constexpr unsigned kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;  // 8192x8192

// Decodes an image from the bytes of a file; NAME names the file in
// messages ("'NAME': what is wrong"). Throws InputError (status 65) when the
// bytes are not an image vga13 reads, are damaged or truncated, have no
// pixels, are larger than the limits above, or have 16 bits a channel.
Image decodeImage(std::span<const uint8_t> bytes, const std::string& name);

// Reads the file as an image (readInput's rules for InputKind::Image, then
// decodeImage).
Image readImage(const std::string& path);

}  // namespace vga13

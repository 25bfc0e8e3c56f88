// Pages as indexed PNG images.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/frame.h"

namespace vga13 {

struct PngError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes a 320x200 page as an 8-bit indexed PNG whose palette is the given
// 6-bit DAC palette, each intensity v scaled to 8 bits as v*255/63, rounded
// (scaleIntensity, host/frame.h).
void writePagePng(const std::string& path, std::span<const uint8_t> page, const std::array<uint8_t, 768>& dacPalette);

// Writes an 8-bit indexed PNG of any size: pixels row-major, the palette as
// 8-bit RGB triples (1..256 of them), and alpha for its first entries
// (a tRNS chunk; empty: every colour opaque). Throws WriteError when the
// file cannot be written.
void writeIndexedPng(const std::string& path, unsigned width, unsigned height, std::span<const uint8_t> pixels,
                     std::span<const uint8_t> palette, std::span<const uint8_t> alpha = {});

// Writes an 8-bit RGB PNG of any size: pixels as RGB triples, row-major.
void writeRgbPng(const std::string& path, unsigned width, unsigned height, std::span<const uint8_t> rgb);

// Reads an 8-bit indexed PNG of any size back (for tests): pixels row-major
// and the palette as 8-bit triples.
struct IndexedImage {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;
};
IndexedImage readIndexedPng(const std::string& path);

// Reads any PNG back as 8-bit RGB, three bytes a pixel (for tests).
struct RgbImage {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
RgbImage readPngAsRgb(const std::string& path);

}  // namespace vga13

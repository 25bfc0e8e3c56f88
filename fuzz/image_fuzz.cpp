// Fuzz target `image`: the bytes through decodeImage, the function the tool
// reads every image with (PNG, GIF, PCX, LBM and BMP, told by their
// content). Only InputError may come out, and a decoded image must hold
// what it says: its size within the limits, its pixels' bytes, and in an
// indexed image a palette of 1..256 colours, an alpha for each, and no
// pixel past the palette's end.
#include <cstdio>
#include <cstdlib>

#include "tools/image.h"
#include "tools/status.h"

namespace {

[[noreturn]] void finding(const char* what, const vga13::Image& img) {
  std::fprintf(stderr, "FINDING: %s (%s %ux%u, %zu pixel bytes, %zu palette bytes)\n", what, img.format.c_str(),
               img.width, img.height, img.pixels.size(), img.palette.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vga13::Image img;
  try {
    img = vga13::decodeImage(std::span(data, size), "input");
  } catch (const vga13::InputError&) {
    return 0;
  }
  if (img.width == 0 || img.height == 0 || img.width > vga13::kMaxImageSide || img.height > vga13::kMaxImageSide ||
      uint64_t(img.width) * img.height > vga13::kMaxImagePixels)
    finding("size out of the limits", img);
  if (img.pixels.size() != size_t(img.width) * img.height * (img.indexed ? 1 : 4)) finding("pixel bytes", img);
  if (img.indexed) {
    if (img.palette.empty() || img.palette.size() % 3 || img.colours() > 256) finding("palette size", img);
    if (img.alpha.size() != img.colours()) finding("alpha size", img);
    for (uint8_t p : img.pixels)
      if (p >= img.colours()) finding("a pixel past the palette", img);
  }
  return 0;
}

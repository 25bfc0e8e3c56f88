#include "tools/png.h"

#include <png.h>

#include <new>
#include <string>
#include <vector>

#include "tools/files.h"
#include "tools/image.h"

namespace vga13 {
namespace {

// libpng's allocation failures are out of memory, as any other (status 71).
[[noreturn]] void pngFail(png_structp, png_const_charp msg) {
  const std::string what = msg;
  if (what == "Out of memory" || what == "Out of Memory" || what == "insufficient memory") throw std::bad_alloc();
  throw PngError(what);
}
void pngWarn(png_structp, png_const_charp) {}

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void flushNothing(png_structp) {}

// Encodes the PNG into memory; libpng's errors come out as PngError.
// colourType PNG_COLOR_TYPE_PALETTE (one byte a pixel, with palette and
// alpha) or PNG_COLOR_TYPE_RGB (three).
std::vector<uint8_t> encodePng(unsigned width, unsigned height, int colourType, std::span<const uint8_t> pixels,
                               std::span<const uint8_t> palette, std::span<const uint8_t> alpha) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  struct Cleanup {
    png_structp* p;
    png_infop* i;
    ~Cleanup() { png_destroy_write_struct(p, i); }
  } cleanup{&png, &info};
  if (!info) throw std::bad_alloc();
  std::vector<uint8_t> out;
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color colours[256];
    const size_t n = palette.size() / 3;
    for (size_t i = 0; i < n; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    png_set_PLTE(png, info, colours, int(n));
    if (!alpha.empty()) png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
  }
  png_write_info(png, info);
  const size_t rowBytes = size_t(width) * (colourType == PNG_COLOR_TYPE_PALETTE ? 1 : 3);
  for (unsigned y = 0; y < height; ++y) png_write_row(png, pixels.data() + rowBytes * y);
  png_write_end(png, nullptr);
  return out;
}

// The file is written whole or not at all (files.h): encoded in memory
// first, then written.
void writePngFile(const std::string& path, unsigned width, unsigned height, int colourType,
                  std::span<const uint8_t> pixels, std::span<const uint8_t> palette, std::span<const uint8_t> alpha) {
  std::vector<uint8_t> bytes;
  try {
    bytes = encodePng(width, height, colourType, pixels, palette, alpha);
  } catch (const PngError& e) {
    throw WriteError(cannotWrite(path, e.what()));
  }
  writeFile(path, bytes);
}

}  // namespace

void writeIndexedPng(const std::string& path, unsigned width, unsigned height, std::span<const uint8_t> pixels,
                     std::span<const uint8_t> palette, std::span<const uint8_t> alpha) {
  if (width == 0 || height == 0 || pixels.size() != size_t(width) * height) throw PngError("no pixels to write");
  if (palette.empty() || palette.size() % 3 || palette.size() > 768 || alpha.size() > palette.size() / 3)
    throw PngError("a PNG palette holds 1 to 256 colours");
  writePngFile(path, width, height, PNG_COLOR_TYPE_PALETTE, pixels, palette, alpha);
}

void writeRgbPng(const std::string& path, unsigned width, unsigned height, std::span<const uint8_t> rgb) {
  if (width == 0 || height == 0 || rgb.size() != size_t(width) * height * 3) throw PngError("no pixels to write");
  writePngFile(path, width, height, PNG_COLOR_TYPE_RGB, rgb, {}, {});
}

void writePagePng(const std::string& path, std::span<const uint8_t> page, const std::array<uint8_t, 768>& dac) {
  if (page.size() != 64000) throw PngError("a page is 64000 bytes");
  uint8_t colours[768];
  for (int i = 0; i < 768; ++i) colours[i] = scaleIntensity(dac[i]);
  writeIndexedPng(path, 320, 200, page, colours);
}

IndexedImage readIndexedPng(const std::string& path) {
  Image img = readImage(path);
  if (img.format != "PNG" || !img.indexed) throw PngError("'" + path + "' is not an indexed PNG");
  return {img.width, img.height, std::move(img.pixels), std::move(img.palette)};
}

RgbImage readPngAsRgb(const std::string& path) {
  const std::vector<uint8_t> bytes = readInput(path, InputKind::Image);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw PngError("cannot read '" + path + "' as PNG (" + image.message + ")");
  image.format = PNG_FORMAT_RGB;
  RgbImage img;
  img.width = image.width;
  img.height = image.height;
  img.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, img.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    throw PngError("cannot read '" + path + "' as PNG (" + image.message + ")");
  }
  return img;
}

}  // namespace vga13

#include "tools/image.h"

#include "tools/files.h"
#include "tools/image_readers.h"
#include "tools/status.h"

namespace vga13 {
namespace image {

void bad(const std::string& name, const std::string& what) { throw InputError("'" + name + "': " + what); }

void checkSize(const std::string& name, uint64_t w, uint64_t h) {
  if (w == 0 || h == 0) bad(name, "the image has no pixels");
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  if (w > kMaxImageSide || h > kMaxImageSide)
    bad(name, "the image is " + size + ", larger than " + std::to_string(kMaxImageSide) + " pixels a side");
  if (w * h > kMaxImagePixels)
    bad(name, "the image is " + size + ", more than " + std::to_string(kMaxImagePixels) + " pixels in all");
}

void checkIndices(const std::string& name, const Image& img) {
  uint8_t most = 0;
  for (uint8_t p : img.pixels) most = p > most ? p : most;
  if (most >= img.colours())
    bad(name, "a pixel's index " + std::to_string(most) + " is past the palette's end (" +
                  std::to_string(img.colours()) + " colours)");
}

void need(const std::string& name, Bytes b, uint64_t at, uint64_t n, const char* format, const char* what) {
  if (at > b.size() || n > b.size() - at)
    bad(name, std::string("damaged or truncated ") + format + " (the file ends at byte " + std::to_string(b.size()) +
                  ", inside " + what + ")");
}

}  // namespace image

Image decodeImage(std::span<const uint8_t> bytes, const std::string& name) {
  using namespace image;
  if (bytes.empty()) bad(name, "the file is empty");
  // The type is told by the content: each format has a signature.
  if (isPng(bytes)) return decodePng(bytes, name);
  if (isGif(bytes)) return decodeGif(bytes, name);
  if (isLbm(bytes)) return decodeLbm(bytes, name);
  if (isBmp(bytes)) return decodeBmp(bytes, name);
  if (isPcx(bytes)) return decodePcx(bytes, name);
  bad(name, "not an image vga13 reads (PNG, PCX, LBM/ILBM, BMP or GIF)");
}

Image readImage(const std::string& path) { return decodeImage(readInput(path, InputKind::Image), path); }

}  // namespace vga13

// The driver's font layout, written from glyph bitmaps (tools/font_readers.h).
#include <map>

#include "driver/text/font.h"
#include "tools/font_readers.h"

namespace vga13::fontio {

[[noreturn]] void fail(const std::string& name, const std::string& what) { throw FontError(name + ": " + what); }

void checkSize(const std::string& name, unsigned width, unsigned height) {
  if (width == 0 || width > drv::font::kMaxWidth) fail(name, "glyph width " + std::to_string(width) + " is not 1..24");
  if (height == 0) fail(name, "glyph height is 0");
  if (height > 255) fail(name, "glyph height " + std::to_string(height) + " is more than 255");
}

DriverFont layOut(const std::string& name, unsigned width, unsigned height,
                  const std::vector<std::optional<Bitmap>>& codes) {
  const unsigned n = drv::font::rowBytes(uint16_t(width));
  DriverFont f;
  f.width = width;
  f.height = height;
  f.bytes.assign(drv::font::kHeaderSize, 0);
  f.bytes[drv::font::kHeight] = uint8_t(height);
  f.bytes[drv::font::kWidth] = uint8_t(width);
  std::map<std::string, uint16_t> placed;  // bitmap bytes to where they lie
  const Bitmap blank(size_t(height) * n, 0);
  for (unsigned k = 0; k < drv::font::kCodes; ++k) {
    const Bitmap& glyph = k < codes.size() && codes[k] ? *codes[k] : blank;
    if (k < codes.size() && codes[k]) ++f.mapped;
    auto [it, isNew] = placed.try_emplace(std::string(glyph.begin(), glyph.end()), uint16_t(f.bytes.size()));
    if (isNew) {
      if (f.bytes.size() + glyph.size() > 0x10000)
        fail(name, "the converted font does not fit in 64 KiB (height " + std::to_string(height) + ")");
      f.bytes.insert(f.bytes.end(), glyph.begin(), glyph.end());
      ++f.bitmaps;
    }
    f.bytes[drv::font::kGlyphTable + 2 * k] = uint8_t(it->second);
    f.bytes[drv::font::kGlyphTable + 2 * k + 1] = uint8_t(it->second >> 8);
  }
  return f;
}

}  // namespace vga13::fontio

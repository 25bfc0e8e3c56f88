// PSF fonts, versions 1 and 2, with or without a Unicode table. No Debian
// library reads PSF; the format is a few fixed fields, read here where every
// fault can be named.
#include <string>

#include "driver/text/font.h"
#include "tools/font_readers.h"

namespace vga13::fontio {
namespace {

uint32_t le32(std::span<const uint8_t> d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// Glyph i of a PSF font's glyph data, with the bits beyond the width cleared.
Bitmap psfGlyph(std::span<const uint8_t> glyphs, unsigned i, unsigned width, unsigned height) {
  const unsigned n = drv::font::rowBytes(uint16_t(width));
  Bitmap b(glyphs.begin() + size_t(i) * height * n, glyphs.begin() + size_t(i + 1) * height * n);
  const uint8_t lastMask = uint8_t(0xFF00 >> (width - 8 * (n - 1)));
  for (unsigned r = 0; r < height; ++r) b[r * n + n - 1] &= lastMask;
  return b;
}

// Picks each code's glyph: through the Unicode table (code k is the first
// glyph that lists U+k on its own), or glyph k without one.
DriverFont psfCodes(const std::string& name, std::span<const uint8_t> glyphData, unsigned count, unsigned width,
                    unsigned height, const std::vector<std::vector<uint32_t>>* table) {
  std::vector<std::optional<Bitmap>> codes(drv::font::kCodes);
  unsigned outside = 0;
  if (!table) {
    for (unsigned k = 0; k < drv::font::kCodes && k < count; ++k) codes[k] = psfGlyph(glyphData, k, width, height);
    outside = count > drv::font::kCodes ? count - drv::font::kCodes : 0;
  } else {
    // One pass over the table in glyph order: the first glyph to list a
    // code keeps it.
    for (unsigned g = 0; g < count; ++g) {
      bool inside = false;
      for (uint32_t k : (*table)[g]) {
        if (k >= drv::font::kCodes) continue;
        inside = true;
        if (!codes[k]) codes[k] = psfGlyph(glyphData, g, width, height);
      }
      if (!inside) ++outside;
    }
    if (outside == count)
      fail(name, "no glyph for a code in 0..127: the Unicode table lists none of U+0000..U+007F for its " +
                     std::to_string(count) + (count == 1 ? " glyph" : " glyphs"));
  }
  DriverFont f = layOut(name, width, height, codes);
  f.glyphs = count;
  f.outside = outside;
  return f;
}

std::string sizeText(uint64_t need, uint64_t have) {
  return "needs " + std::to_string(need) + " bytes, the file has " + std::to_string(have);
}

DriverFont readPsf1(std::span<const uint8_t> d, const std::string& name) {
  if (d.size() < 4) fail(name, "file ends inside the PSF1 header");
  const uint8_t mode = d[2];
  const unsigned height = d[3], count = (mode & 1) ? 512 : 256;
  checkSize(name, 8, height);
  const size_t glyphEnd = 4 + size_t(count) * height;
  if (d.size() < glyphEnd)
    fail(name, "file ends inside the glyph data (" + std::to_string(count) + " glyphs of " + std::to_string(height) +
                   " bytes " + sizeText(glyphEnd, d.size()) + ")");
  std::span<const uint8_t> glyphs = d.subspan(4, glyphEnd - 4);
  if (!(mode & 6)) return psfCodes(name, glyphs, count, 8, height, nullptr);
  // Unicode table: per glyph, 16-bit code points up to 0xFFFF; from a
  // 0xFFFE on, sequences that this conversion does not use.
  std::vector<std::vector<uint32_t>> table(count);
  size_t at = glyphEnd;
  for (unsigned g = 0; g < count; ++g) {
    bool sequences = false;
    for (;;) {
      if (at + 2 > d.size()) fail(name, "the Unicode table ends inside the entry of glyph " + std::to_string(g));
      uint16_t u = uint16_t(d[at] | d[at + 1] << 8);
      at += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) sequences = true;
      else if (!sequences) table[g].push_back(u);
    }
  }
  return psfCodes(name, glyphs, count, 8, height, &table);
}

DriverFont readPsf2(std::span<const uint8_t> d, const std::string& name) {
  if (d.size() < 32) fail(name, "file ends inside the PSF2 header");
  const uint32_t version = le32(d, 4), headerSize = le32(d, 8), flags = le32(d, 12), count = le32(d, 16),
                 charSize = le32(d, 20), height = le32(d, 24), width = le32(d, 28);
  if (version != 0) fail(name, "unknown PSF2 version " + std::to_string(version));
  if (headerSize < 32) fail(name, "PSF2 header size " + std::to_string(headerSize) + " is less than 32");
  if (count == 0) fail(name, "the font has no glyphs");
  if (count > 0x100000) fail(name, "glyph count " + std::to_string(count) + " is implausible");
  checkSize(name, width, height);
  if (charSize != height * drv::font::rowBytes(uint16_t(width)))
    fail(name, "glyph size " + std::to_string(charSize) + " does not match height " + std::to_string(height) +
                   " and width " + std::to_string(width));
  // 64-bit: header size and glyph data may come to more than a 32-bit size_t.
  const uint64_t glyphEnd = uint64_t(headerSize) + uint64_t(count) * charSize;
  if (d.size() < glyphEnd)
    fail(name, "file ends inside the glyph data (" + std::to_string(count) + " glyphs of " + std::to_string(charSize) +
                   " bytes " + sizeText(glyphEnd, d.size()) + ")");
  std::span<const uint8_t> glyphs = d.subspan(headerSize, size_t(glyphEnd - headerSize));
  if (!(flags & 1)) return psfCodes(name, glyphs, count, width, height, nullptr);
  // Unicode table: per glyph, UTF-8 characters up to a byte 0xFF; from a
  // byte 0xFE on, sequences that this conversion does not use.
  std::vector<std::vector<uint32_t>> table(count);
  size_t at = size_t(glyphEnd);
  for (uint32_t g = 0; g < count; ++g) {
    bool sequences = false;
    for (;;) {
      if (at >= d.size()) fail(name, "the Unicode table ends inside the entry of glyph " + std::to_string(g));
      uint8_t b = d[at];
      if (b == 0xFF) {
        ++at;
        break;
      }
      if (b == 0xFE) {
        sequences = true;
        ++at;
        continue;
      }
      unsigned len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
      if (len == 0 || at + len > d.size()) fail(name, "bad UTF-8 in the Unicode table at byte " + std::to_string(at));
      uint32_t u = len == 1 ? b : b & (0x7F >> len);
      for (unsigned i = 1; i < len; ++i) {
        if ((d[at + i] & 0xC0) != 0x80) fail(name, "bad UTF-8 in the Unicode table at byte " + std::to_string(at));
        u = u << 6 | (d[at + i] & 0x3F);
      }
      at += len;
      if (!sequences) table[g].push_back(u);
    }
  }
  return psfCodes(name, glyphs, count, width, height, &table);
}

}  // namespace

bool isPsf(std::span<const uint8_t> d) {
  return (d.size() >= 2 && d[0] == 0x36 && d[1] == 0x04) || (d.size() >= 4 && le32(d, 0) == 0x864AB572u);
}

DriverFont readPsf(std::span<const uint8_t> d, const std::string& name) {
  return d[0] == 0x36 ? readPsf1(d, name) : readPsf2(d, name);
}

}  // namespace vga13::fontio

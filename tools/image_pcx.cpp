// PCX: one plane of 1, 2, 4 or 8 bits (the 8-bit palette after the 0x0C
// byte that ends the file), 2 to 4 planes of 1 bit (up to 16 colours from
// the header's palette) and 3 planes of 8 bits (RGB); run-length encoded or
// not. Each row is every plane's bytes a line (bytesPerLine), whose padding
// past the width is skipped.
#include <cstring>

#include "tools/image_readers.h"

namespace vga13::image {

bool isPcx(Bytes b) { return b.size() >= 4 && b[0] == 0x0A && b[1] <= 5 && b[2] <= 1 && b[3] >= 1 && b[3] <= 8; }

Image decodePcx(Bytes b, const std::string& name) {
  need(name, b, 0, 128, "PCX", "its 128-byte header");
  const unsigned version = b[1], encoding = b[2], bits = b[3], planes = b[65], bytesPerLine = le16(b, 66);
  const unsigned xmin = le16(b, 4), ymin = le16(b, 6), xmax = le16(b, 8), ymax = le16(b, 10);
  if (version == 1 || version > 5)
    bad(name, "the PCX has version " + std::to_string(version) + ", not 0, 2, 3, 4 or 5");
  if (xmax < xmin || ymax < ymin)
    bad(name, "the PCX's window ends before it starts (" + std::to_string(xmin) + ".." + std::to_string(xmax) + " by " +
                  std::to_string(ymin) + ".." + std::to_string(ymax) + ")");
  const uint64_t w = xmax - xmin + 1, h = ymax - ymin + 1;
  checkSize(name, w, h);
  const bool packed = planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
  const bool planar = bits == 1 && planes >= 2 && planes <= 4;
  const bool rgb = bits == 8 && planes == 3;
  if (!packed && !planar && !rgb)
    bad(name, "the PCX has " + std::to_string(planes) + " planes of " + std::to_string(bits) +
                  " bits; vga13 reads 1 plane of 1, 2, 4 or 8 bits, 2 to 4 planes of 1 bit and 3 planes of 8");
  if (bytesPerLine == 0) bad(name, "the PCX has 0 bytes a line");
  if (uint64_t(bytesPerLine) * 8 < w * bits)
    bad(name, "the PCX has " + std::to_string(bytesPerLine) + " bytes a line, too few for " + std::to_string(w) +
                  " pixels of " + std::to_string(bits) + (bits == 1 ? " bit" : " bits"));

  // The pixels' bytes end where the 256-colour palette starts.
  size_t end = b.size();
  Image img;
  img.format = "PCX";
  img.indexed = !rgb;
  if (packed && bits == 8) {
    if (b.size() < 128 + 769 || b[b.size() - 769] != 0x0C)
      bad(name, "the 8-bit PCX has no 256-colour palette at its end (a 0x0C byte and 768 bytes)");
    end = b.size() - 769;
    img.palette.assign(b.begin() + std::ptrdiff_t(end + 1), b.end());
  } else if (!rgb) {
    const unsigned colours = 1u << (bits * planes);
    img.palette.assign(b.begin() + 16, b.begin() + 16 + 3 * std::ptrdiff_t(colours));
  }
  img.alpha.assign(img.colours(), 255);

  // What the data holds, checked before anything is allocated: a run of
  // two bytes gives at most 63.
  const uint64_t line = uint64_t(planes) * bytesPerLine, needed = line * h, avail = end - 128;
  const uint64_t most = encoding == 1 ? avail / 2 * 63 + avail % 2 : avail;
  if (needed > most)
    bad(name, "damaged or truncated PCX (" + std::to_string(avail) + " bytes of pixel data cannot hold " +
                  std::to_string(h) + " rows of " + std::to_string(line) + " bytes)");
  img.width = unsigned(w);
  img.height = unsigned(h);
  img.pixels.resize(size_t(w * h) * (rgb ? 4 : 1));
  std::vector<uint8_t> row(line);
  size_t at = 128;
  uint8_t value = 0;
  unsigned run = 0;  // bytes left of the current run
  for (unsigned y = 0; y < h; ++y) {
    for (size_t i = 0; i < line; ++i) {
      if (encoding == 0) {
        if (at >= end) bad(name, "truncated PCX (row " + std::to_string(y) + " passes the file's end)");
        row[i] = b[at++];
        continue;
      }
      while (run == 0) {
        if (at >= end) bad(name, "truncated PCX (row " + std::to_string(y) + " passes the end of the pixel data)");
        const uint8_t c = b[at++];
        if (c < 0xC0) {
          value = c, run = 1;
        } else {
          if (at >= end) bad(name, "truncated PCX (a run at byte " + std::to_string(at - 1) + " has no value)");
          value = b[at++], run = c & 0x3F;
        }
      }
      row[i] = value;
      --run;
    }
    uint8_t* out = img.pixels.data() + size_t(y) * w * (rgb ? 4 : 1);
    for (unsigned x = 0; x < w; ++x) {
      if (rgb) {
        out[4 * x] = row[x], out[4 * x + 1] = row[bytesPerLine + x], out[4 * x + 2] = row[2 * bytesPerLine + x];
        out[4 * x + 3] = 255;
      } else if (planar) {
        unsigned index = 0;
        for (unsigned p = 0; p < planes; ++p) index |= ((row[p * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << p;
        out[x] = uint8_t(index);
      } else {
        const unsigned bit = x * bits;
        out[x] = uint8_t((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
      }
    }
  }
  return img;
}

}  // namespace vga13::image

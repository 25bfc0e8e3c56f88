// BMP: the OS/2 core header (12 bytes) and the Windows headers (40, 52,
// 56, 108 and 124 bytes); 1, 4 and 8 bits a pixel through the colour
// table, uncompressed or RLE8/RLE4; 16, 24 and 32 bits (16 and 32 with
// bit-field masks or the default ones); bottom-up or top-down. Pixels an
// RLE image skips (a delta, an early end of line or of the bitmap) are
// index 0; pixels its runs put past a row's end are dropped.
#include <bit>
#include <cstring>

#include "tools/image_readers.h"

namespace vga13::image {
namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// One channel of a bit-field pixel, scaled to 8 bits.
struct Field {
  // The mask picks the channel's bits, shift brings them down to bit 0, and max is the largest
  // value they hold: 0x7E0 gives shift 5 and max 63.
  uint32_t mask = 0;
  unsigned shift = 0, max = 0;
  explicit Field(uint32_t m = 0) : mask(m) {
    // An empty mask has no lowest bit: countr_zero would give 32, and shifting a 32-bit value that
    // far is undefined.
    if (!m) return;
    shift = unsigned(std::countr_zero(m));
    max = (m >> shift);
  }
  // A run of ones plus one shares no bit with the run. Binary 1011 plus one is 1100, which shares
  // the top bit, so a mask with a gap is refused.
  bool contiguous() const { return !mask || ((max + 1) & max) == 0; }
  uint8_t operator()(uint32_t v) const {
    // Adding max / 2 rounds to nearest: 16 of 31 becomes (4080 + 15) / 31 = 132. The product is
    // 64-bit because a wide mask times 255 overflows 32 bits.
    return max ? uint8_t((uint64_t((v & mask) >> shift) * 255 + max / 2) / max) : 0;
  }
};

std::string str(uint64_t v) { return std::to_string(v); }

}  // namespace

bool isBmp(Bytes b) { return b.size() >= 2 && b[0] == 'B' && b[1] == 'M'; }

Image decodeBmp(Bytes b, const std::string& name) {
  // 18 bytes cover the 14-byte file header and the size field that opens the bitmap header, which
  // says how much more must be there.
  need(name, b, 0, 18, "BMP", "its file header");
  const uint32_t offBits = le32(b, 10), hdr = le32(b, 14);
  if (hdr != 12 && hdr != 40 && hdr != 52 && hdr != 56 && hdr != 108 && hdr != 124)
    bad(name, "the BMP has a header of " + str(hdr) + " bytes; vga13 reads 12, 40, 52, 56, 108 and 124");
  need(name, b, 14, hdr, "BMP", "its bitmap header");
  const bool core = hdr == 12;
  int64_t w, h;
  unsigned planes, bpp;
  uint32_t compression = kRgb, used = 0;
  if (core) {
    w = le16(b, 18), h = le16(b, 20), planes = le16(b, 22), bpp = le16(b, 24);
  } else {
    // Width and height are signed here, and a negative height marks a top-down image. Held in 64
    // bits, even the lowest 32-bit height can be negated.
    w = int32_t(le32(b, 18)), h = int32_t(le32(b, 22)), planes = le16(b, 26), bpp = le16(b, 28);
    compression = le32(b, 30), used = le32(b, 46);
  }
  const bool topDown = h < 0;
  if (topDown) h = -h;
  if (w < 0) bad(name, "the BMP has a negative width (" + std::to_string(w) + ")");
  checkSize(name, uint64_t(w), uint64_t(h));
  if (planes != 1) bad(name, "the BMP has " + str(planes) + " planes, not 1");
  const bool indexed = bpp == 1 || bpp == 4 || bpp == 8;
  if (!indexed && bpp != 16 && bpp != 24 && bpp != 32)
    bad(name, "the BMP has " + str(bpp) + " bits a pixel; vga13 reads 1, 4, 8, 16, 24 and 32");
  const bool rle = compression == kRle8 || compression == kRle4;
  const bool fields = compression == kBitFields || compression == kAlphaBitFields;
  if (compression > kBitFields && compression != kAlphaBitFields)
    bad(name, "the BMP has compression " + str(compression) + "; vga13 reads none, RLE8, RLE4 and bit fields");
  if ((compression == kRle8 && bpp != 8) || (compression == kRle4 && bpp != 4) || (fields && bpp != 16 && bpp != 32))
    bad(name, "the BMP's compression " + str(compression) + " does not go with " + str(bpp) + " bits a pixel");
  if (rle && topDown) bad(name, "the BMP is top-down and RLE compressed, which cannot be");

  // Bit-field masks follow a 40-byte header, or lie inside a longer one.
  size_t tableAt = 14 + hdr;
  Field red(bpp == 16 ? 0x7C00 : 0xFF0000), green(bpp == 16 ? 0x3E0 : 0xFF00), blue(bpp == 16 ? 0x1F : 0xFF), alpha;
  if (fields) {
    const size_t masks = compression == kAlphaBitFields ? 4 : 3;
    const size_t at = 54;
    need(name, b, at, 4 * masks, "BMP", "its bit-field masks");
    if (hdr == 40) tableAt += 4 * masks;
    red = Field(le32(b, at)), green = Field(le32(b, at + 4)), blue = Field(le32(b, at + 8));
    // The check above covers only three masks when masks is 3. The fourth, at bytes 66..69, is
    // then read only from a header of 56 bytes or more, which was already found to be present.
    if (masks == 4 || hdr >= 56) alpha = Field(le32(b, at + 12));
    for (const Field* f : {&red, &green, &blue, &alpha})
      if (!f->contiguous()) bad(name, "the BMP has a bit-field mask whose bits are not contiguous");
  }

  Image img;
  img.format = "BMP";
  img.indexed = indexed;
  img.width = unsigned(w);
  img.height = unsigned(h);
  if (indexed) {
    const unsigned entry = core ? 3 : 4;
    if (used > 256) bad(name, "the BMP's colour table has " + str(used) + " colours, more than 256");
    // A count of 0 stands for the full table, 16 colours at 4 bits. A shorter table is accepted,
    // so checkIndices must run once the pixels are decoded.
    const size_t n = used ? used : size_t(1) << bpp;
    need(name, b, tableAt, n * entry, "BMP", "its colour table");
    for (size_t i = 0; i < n; ++i) {
      const size_t at = tableAt + i * entry;
      img.palette.insert(img.palette.end(), {b[at + 2], b[at + 1], b[at]});
    }
    img.alpha.assign(n, 255);
  }
  // This must come before subspan, whose offset may not lie past the end.
  if (offBits > b.size()) bad(name, "truncated BMP (its pixels start at byte " + str(offBits) + ", past the end)");
  const Bytes data = b.subspan(offBits);
  // Rows are padded to whole 32-bit words: 5 pixels of 4 bits are 20 bits, and (20 + 31) / 32 * 4
  // gives 4 bytes.
  const uint64_t stride = (uint64_t(w) * bpp + 31) / 32 * 4;
  // RLE data has no size that follows from the dimensions, so its loop checks the bounds as it
  // reads.
  if (!rle && stride * uint64_t(h) > data.size())
    bad(name, "truncated BMP (" + str(data.size()) + " bytes of pixels cannot hold " + str(h) + " rows of " +
                  str(stride) + " bytes)");
  // resize fills with zeros, which is what leaves the pixels an RLE image skips at index 0.
  img.pixels.resize(size_t(w) * size_t(h) * (indexed ? 1 : 4));
  const size_t outStride = size_t(w) * (indexed ? 1 : 4);
  auto outRow = [&](uint64_t fileRow) {
    return img.pixels.data() + (topDown ? fileRow : uint64_t(h) - 1 - fileRow) * outStride;
  };

  if (!rle) {
    for (uint64_t y = 0; y < uint64_t(h); ++y) {
      const uint8_t* in = data.data() + y * stride;
      uint8_t* out = outRow(y);
      for (uint64_t x = 0; x < uint64_t(w); ++x) {
        if (indexed) {
          const uint64_t bit = x * bpp;
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12: byte
          // 1, shifted by 8 - 4 - 4 = 0, so the low half.
          out[x] = uint8_t((in[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1));
          continue;
        }
        uint8_t* px = out + 4 * x;
        if (bpp == 24) {
          px[0] = in[3 * x + 2], px[1] = in[3 * x + 1], px[2] = in[3 * x], px[3] = 255;
          continue;
        }
        const uint32_t v = bpp == 16 ? le16(data, size_t(y * stride + 2 * x)) : le32(data, size_t(y * stride + 4 * x));
        // Without an alpha mask the pixel is opaque, whatever its spare bits hold.
        px[0] = red(v), px[1] = green(v), px[2] = blue(v), px[3] = alpha.mask ? alpha(v) : 255;
      }
    }
    if (indexed) checkIndices(name, img);
    return img;
  }

  // RLE8 and RLE4: runs, and escapes (0 then 0 end of line, 1 end of
  // bitmap, 2 a delta, 3..255 that many literal pixels padded to 16 bits).
  const bool four = compression == kRle4;
  size_t at = 0;
  uint64_t x = 0, y = 0;
  auto byte = [&](const char* what) {
    if (at >= data.size()) bad(name, std::string("truncated BMP (the RLE data ends inside ") + what + ")");
    return data[at++];
  };
  // Pixels past a row's end are dropped (writers encode each row's padding
  // too); a row past the image's last is an error.
  auto put = [&](uint8_t index, const char* what) {
    // The row is tested before outRow, which for a bottom-up image would wrap below zero and point
    // outside the pixels.
    if (y >= uint64_t(h))
      bad(name, std::string("damaged BMP (") + what + " at byte " + str(offBits + at) + " passes the last row)");
    if (x < uint64_t(w)) outRow(y)[x] = index;
    ++x;
  };
  for (;;) {
    if (at >= data.size()) {
      // Data may stop without an end-of-bitmap escape, but only after the last row has been ended.
      if (y >= uint64_t(h)) break;
      bad(name, "truncated BMP (the RLE data ends in row " + str(y) + " of " + str(h) + ")");
    }
    const uint8_t n = byte("a run"), v = byte("a run");
    if (n) {
      // An RLE4 run alternates the two halves of its byte, high first: 5 then 0x12 gives 1 2 1 2
      // 1.
      for (unsigned i = 0; i < n; ++i) put(four ? uint8_t(i & 1 ? v & 15 : v >> 4) : v, "a run");
      continue;
    }
    if (v == 0) {
      x = 0, ++y;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      const uint8_t dx = byte("a delta"), dy = byte("a delta");
      x += dx, y += dy;
      // A delta may stop at x = w, or at the start of the row just past the last, where only an
      // end of bitmap or of data can sensibly follow. The message steps back 4 bytes, over the
      // escape and its two operands.
      if (x > uint64_t(w) || y > uint64_t(h) || (y == uint64_t(h) && (dx || x)))
        bad(name, "damaged BMP (a delta at byte " + str(offBits + at - 4) + " moves past the image)");
    } else {
      // Five RLE4 literals take 3 bytes, and the pad byte skipped below makes 4.
      const size_t bytes = four ? (v + 1u) / 2 : v;
      if (bytes > data.size() - at) bad(name, "truncated BMP (the RLE data ends inside literal pixels)");
      for (unsigned i = 0; i < v; ++i) {
        const uint8_t c = data[at + (four ? i / 2 : i)];
        put(four ? uint8_t(i & 1 ? c & 15 : c >> 4) : c, "literal pixels");
      }
      // If the data ends before the pad byte, at lands one past the end, which the test at the top
      // of the loop catches before another read.
      at += bytes + (bytes & 1);
    }
  }
  checkIndices(name, img);
  return img;
}

}  // namespace vga13::image

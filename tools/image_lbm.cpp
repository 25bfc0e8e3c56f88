// LBM: an IFF FORM of type ILBM (bit planes) or PBM (chunky: a byte a
// pixel). BMHD gives the size, the planes, the masking and the
// compression (none or ByteRun1), CMAP the colours, CAMG the display mode
// (extra half-brite is read; HAM is refused), BODY the rows.
//
// ILBM: 1 to 8 planes (indices into CMAP) or 24 (8 bits each of red, green
// and blue), each plane's row padded to 16 bits, plane 0 the lowest bit; a
// mask plane (masking 1) follows the planes and becomes the alpha of an
// RGBA image. PBM: 8 planes, each row a byte a pixel padded to an even
// number of bytes, as paint programs write it. The width is the image's
// own: the padding is never part of it.
#include <cstring>

#include "tools/image_readers.h"

namespace vga13::image {
namespace {

constexpr uint32_t kCamgHam = 0x800, kCamgHalfBrite = 0x80;

struct Chunk {
  size_t at = 0, size = 0;  // the data's offset and length
  bool found = false;
};

}  // namespace

bool isLbm(Bytes b) {
  return b.size() >= 12 && std::memcmp(b.data(), "FORM", 4) == 0 &&
         (std::memcmp(b.data() + 8, "ILBM", 4) == 0 || std::memcmp(b.data() + 8, "PBM ", 4) == 0);
}

Image decodeLbm(Bytes b, const std::string& name) {
  const bool chunky = std::memcmp(b.data() + 8, "PBM ", 4) == 0;
  const uint64_t formEnd = 8 + uint64_t(be32(b, 4));
  if (formEnd > b.size())
    bad(name, "truncated LBM (the FORM holds " + std::to_string(formEnd - 8) + " bytes; the file has " +
                  std::to_string(b.size() - 8) + " after its header)");
  Chunk bmhd, cmap, camg, body;
  for (uint64_t at = 12; at < formEnd;) {
    if (formEnd - at < 8) bad(name, "damaged LBM (a chunk header at byte " + std::to_string(at) + " is cut short)");
    const uint64_t size = be32(b, size_t(at) + 4);
    if (size > formEnd - at - 8)
      bad(name, "damaged or truncated LBM (the " + std::string(reinterpret_cast<const char*>(&b[size_t(at)]), 4) +
                    " chunk at byte " + std::to_string(at) + " passes the FORM's end)");
    Chunk* c = nullptr;
    const uint8_t* id = &b[size_t(at)];
    if (std::memcmp(id, "BMHD", 4) == 0) c = &bmhd;
    else if (std::memcmp(id, "CMAP", 4) == 0) c = &cmap;
    else if (std::memcmp(id, "CAMG", 4) == 0) c = &camg;
    else if (std::memcmp(id, "BODY", 4) == 0) c = &body;
    if (c && !c->found) *c = {size_t(at) + 8, size_t(size), true};
    at += 8 + size + (size & 1);
  }
  if (!bmhd.found || bmhd.size < 20) bad(name, "the LBM has no BMHD header of 20 bytes");
  if (!body.found) bad(name, "the LBM has no BODY");
  const size_t hd = bmhd.at;
  const unsigned w = be16(b, hd), h = be16(b, hd + 2), planes = b[hd + 8], masking = b[hd + 9],
                 compression = b[hd + 10], transparent = be16(b, hd + 12);
  checkSize(name, w, h);
  const uint32_t mode = camg.found && camg.size >= 4 ? be32(b, camg.at) : 0;
  if (chunky ? planes != 8 : !((planes >= 1 && planes <= 8) || planes == 24))
    bad(name, "the " + std::string(chunky ? "PBM" : "ILBM") + " has " + std::to_string(planes) +
                  " bit planes; vga13 reads " + (chunky ? "8" : "1 to 8 and 24"));
  if (masking > 3) bad(name, "the LBM has masking " + std::to_string(masking) + ", not 0 to 3");
  if (masking == 1 && chunky) bad(name, "the PBM has a mask plane, which vga13 does not read in chunky files");
  if (compression > 1)
    bad(name, "the LBM has compression " + std::to_string(compression) + "; vga13 reads 0 (none) and 1 (ByteRun1)");
  if (mode & kCamgHam) bad(name, "the LBM is in HAM mode, which vga13 does not read");
  const bool rgb = planes == 24, mask = masking == 1;

  Image img;
  img.format = "LBM";
  img.indexed = !rgb && !mask;
  std::vector<uint8_t> colours;
  if (!rgb) {
    if (!cmap.found || cmap.size < 3) bad(name, "the LBM has no CMAP (its colours)");
    size_t n = std::min<size_t>(cmap.size / 3, 256);
    colours.assign(b.begin() + std::ptrdiff_t(cmap.at), b.begin() + std::ptrdiff_t(cmap.at + 3 * n));
    if ((mode & kCamgHalfBrite) && planes == 6) {
      if (n < 32) bad(name, "the half-brite LBM has " + std::to_string(n) + " colours, not 32");
      colours.resize(64 * 3);
      for (size_t i = 0; i < 32 * 3; ++i) colours[32 * 3 + i] = colours[i] >> 1;
      n = 64;
    }
  }

  // Each row's bytes, checked against what BODY holds before anything is
  // allocated: ByteRun1 gives at most 128 bytes for two.
  const uint64_t planeBytes = (uint64_t(w) + 15) / 16 * 2;
  const uint64_t line = chunky ? uint64_t(w) + (w & 1) : planeBytes * (planes + (mask ? 1 : 0));
  const uint64_t needed = line * h, most = compression == 1 ? body.size / 2 * 128 + body.size % 2 : body.size;
  if (needed > most)
    bad(name, "damaged or truncated LBM (a BODY of " + std::to_string(body.size) + " bytes cannot hold " +
                  std::to_string(h) + " rows of " + std::to_string(line) + " bytes)");
  std::vector<uint8_t> row(line);
  if (img.indexed) {
    img.palette = colours;
    img.alpha.assign(img.colours(), 255);
    if (masking == 2 && transparent < img.alpha.size()) img.alpha[transparent] = 0;
  }
  img.width = w;
  img.height = h;
  img.pixels.resize(size_t(w) * h * (img.indexed ? 1 : 4));
  size_t at = body.at;
  const size_t end = body.at + body.size;
  for (unsigned y = 0; y < h; ++y) {
    for (size_t i = 0; i < line;) {
      if (at >= end) bad(name, "truncated LBM (row " + std::to_string(y) + " passes the BODY's end)");
      if (compression == 0) {
        row[i++] = b[at++];
        continue;
      }
      const int8_t n = int8_t(b[at++]);
      if (n == -128) continue;
      const size_t count = n >= 0 ? size_t(n) + 1 : size_t(1 - n);
      if (count > line - i)
        bad(name, "damaged LBM (a ByteRun1 run at byte " + std::to_string(at - 1) + " passes row " + std::to_string(y) +
                      "'s end)");
      if (n >= 0) {
        if (count > end - at) bad(name, "truncated LBM (row " + std::to_string(y) + " passes the BODY's end)");
        std::memcpy(&row[i], &b[at], count);
        at += count;
      } else {
        if (at >= end) bad(name, "truncated LBM (row " + std::to_string(y) + " passes the BODY's end)");
        std::memset(&row[i], b[at++], count);
      }
      i += count;
    }
    uint8_t* out = img.pixels.data() + size_t(y) * w * (img.indexed ? 1 : 4);
    for (unsigned x = 0; x < w; ++x) {
      if (chunky) {
        out[x] = row[x];
        continue;
      }
      uint32_t value = 0;
      for (unsigned p = 0; p < planes; ++p) value |= uint32_t((row[p * planeBytes + x / 8] >> (7 - x % 8)) & 1) << p;
      if (img.indexed) {
        out[x] = uint8_t(value);
        continue;
      }
      uint8_t* px = out + 4 * x;
      if (rgb) {
        px[0] = uint8_t(value), px[1] = uint8_t(value >> 8), px[2] = uint8_t(value >> 16);
      } else {
        if (value >= colours.size() / 3)
          bad(name, "a pixel's index " + std::to_string(value) + " is past the palette's end (" +
                        std::to_string(colours.size() / 3) + " colours)");
        std::memcpy(px, &colours[3 * value], 3);
      }
      px[3] = 255;
      if (mask) px[3] = ((row[planes * planeBytes + x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
    }
  }
  // More data than the rows take is a layout this reader does not know
  // (rows padded to 16 pixels, say), never silently dropped; one byte of
  // padding is allowed.
  if (end - at > 1)
    bad(name, "damaged LBM (its BODY holds " + std::to_string(end - at) + " bytes past its last row; rows of " +
                  std::to_string(line) + " bytes were expected)");
  if (img.indexed) checkIndices(name, img);
  return img;
}

}  // namespace vga13::image

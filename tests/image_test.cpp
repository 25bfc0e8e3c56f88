// The image readers: files crafted here in each layout, read pixel for
// pixel; hostile headers refused before anything is allocated; every
// format cut at every byte refused, never a crash; and the command under
// a memory limit. Images by other writers are compared in
// tests/image_writers_test.py.
#include "tools/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/run_cli.h"
#include "tests/temp_dir.h"
#include "tools/files.h"
#include "tools/status.h"

namespace vga13 {
namespace {

using Bytes = std::vector<uint8_t>;

// The index every crafted picture has at (x, y), of `colours` colours.
uint8_t index(unsigned x, unsigned y, unsigned colours) { return uint8_t((x * 7 + y * 3 + x * y / 5) % colours); }

// The casts keep only the low 16 bits of v, so a larger value is cut without notice.
void le16(Bytes& b, unsigned v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void le32(Bytes& b, uint32_t v) { le16(b, v & 0xFFFF), le16(b, v >> 16); }
void be16(Bytes& b, unsigned v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void be32(Bytes& b, uint32_t v) { be16(b, v >> 16), be16(b, v & 0xFFFF); }
// The two vectors must be different objects, since inserting a vector's own range into itself is
// not allowed.
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A palette of n distinct colours.
Bytes palette(unsigned n) {
  Bytes p;
  // Entries are red, green, blue, and green alone keeps up to 256 of them distinct. Entry 3 is
  // (111, 252, 33). An entry does not depend on n, so palette(16) is the start of palette(256),
  // which expectPicture relies on.
  for (unsigned i = 0; i < n; ++i) p.insert(p.end(), {uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11)});
  return p;
}

// ---- PCX ----

struct PcxSpec {
  // A picture has 2 to the power bits * planes colours. With more than one plane, bits must be 1,
  // because pcxRow then stores a single bit of the index in each plane.
  unsigned w, h, bits, planes;
  unsigned bytesPerLine = 0;  // 0: the fewest, made even
  bool rle = true;
};

// Row y's bytes, every plane's bytesPerLine.
Bytes pcxRow(const PcxSpec& s, unsigned bpl, unsigned y) {
  const unsigned colours = 1u << (s.bits * s.planes);
  Bytes row(size_t(bpl) * s.planes);
  for (unsigned x = 0; x < s.w; ++x) {
    const unsigned v = index(x, y, colours);
    if (s.planes == 1) {
      const unsigned bit = x * s.bits;
      // Pixels are packed from the top bits down. With 2 bits a pixel, x = 5 starts at bit 10, so
      // it goes into byte 1 shifted left by 4. The bits must divide 8, or a pixel would straddle
      // two bytes.
      row[bit / 8] |= uint8_t(v << (8 - s.bits - bit % 8));
    } else {
      // Plane p holds bit p of every index and starts p * bpl bytes into the row. Pixel 9 is in
      // byte 1 of each plane, at bit 6.
      for (unsigned p = 0; p < s.planes; ++p) row[p * bpl + x / 8] |= uint8_t(((v >> p) & 1) << (7 - x % 8));
    }
  }
  return row;
}

Bytes pcx(const PcxSpec& s) {
  // Rounds the row up to whole 16-bit words: 37 pixels of 1 bit give 52 / 16 = 3 words, so 6
  // bytes. A size given in the spec is used as it stands, odd or not, but must hold the row.
  const unsigned bpl = s.bytesPerLine ? s.bytesPerLine : (s.w * s.bits + 15) / 16 * 2;
  Bytes f(128);
  f[0] = 0x0A, f[1] = 5, f[2] = s.rle ? 1 : 0, f[3] = uint8_t(s.bits);
  // The window's first column and row, at bytes 4 to 7, stay 0, so the last ones are width - 1 and
  // height - 1, low byte first.
  f[8] = uint8_t(s.w - 1), f[9] = uint8_t((s.w - 1) >> 8), f[10] = uint8_t(s.h - 1), f[11] = uint8_t((s.h - 1) >> 8);
  const Bytes pal = palette(16);
  // The header has room for 16 colours, in bytes 16 to 63. A picture of fewer colours uses the
  // first of them.
  std::copy(pal.begin(), pal.end(), f.begin() + 16);
  f[65] = uint8_t(s.planes), f[66] = uint8_t(bpl), f[67] = uint8_t(bpl >> 8);
  for (unsigned y = 0; y < s.h; ++y) {
    const Bytes row = pcxRow(s, bpl, y);
    for (size_t i = 0; i < row.size();) {
      size_t n = 1;  // runs of up to 63 equal bytes, inside the row
      while (s.rle && i + n < row.size() && n < 63 && row[i + n] == row[i]) ++n;
      // A byte with both top bits set is read as a count, so a lone pixel byte of 0xC0 or more
      // must be written as a run of 1: 0xC5 becomes 0xC1 0xC5. The count has six bits, hence the
      // limit of 63. Runs may cross from one plane to the next but not into the next row.
      if (s.rle && (n > 1 || row[i] >= 0xC0)) f.push_back(uint8_t(0xC0 | n));
      f.push_back(row[i]);
      i += n;
    }
  }
  // The 256 colours follow the pixels behind a marker byte, 769 bytes in all. The case of the
  // missing palette cuts off exactly that many.
  if (s.bits == 8) {
    f.push_back(0x0C);
    append(f, palette(256));
  }
  return f;
}

// ---- LBM ----

Bytes chunk(const char* id, const Bytes& data) {
  Bytes c(id, id + 4);
  be32(c, uint32_t(data.size()));
  append(c, data);
  // The pad byte keeps the next chunk at an even offset. The length written before the data does
  // not count it, but the size of the enclosing FORM does.
  if (data.size() & 1) c.push_back(0);
  return c;
}

// With chunky set, the picture is a PBM of one byte a pixel, and the planes only set the number of
// colours. Masking 1 adds a mask plane to an ILBM's rows. In camg, 0x80 stands for extra
// half-brite and 0x800 for HAM.
struct LbmSpec {
  unsigned w, h, planes;
  bool chunky = false;
  unsigned compression = 1, masking = 0;
  uint32_t camg = 0;
  unsigned rowPad = 0;  // chunky: rows padded to this many pixels (0: to an even byte count)
};

// ByteRun1: literal runs of up to 128 bytes, and repeats of 3 or more.
void byteRun1(Bytes& out, const Bytes& row) {
  for (size_t i = 0; i < row.size();) {
    size_t n = 1;
    while (i + n < row.size() && n < 128 && row[i + n] == row[i]) ++n;
    if (n >= 3) {
      // A repeat of n bytes is coded as 257 - n, so 3 gives 254 and 128 gives 129. Code 128 means
      // nothing to repeat or copy in ByteRun1 and is never produced.
      out.insert(out.end(), {uint8_t(257 - n), row[i]});
      i += n;
      continue;
    }
    // The literal takes up to 128 bytes without looking for repeats inside it, which makes the
    // output longer but still valid. Its code is the length less one: 37 bytes are preceded by 36.
    n = std::min<size_t>(128, row.size() - i);
    out.push_back(uint8_t(n - 1));
    out.insert(out.end(), row.begin() + std::ptrdiff_t(i), row.begin() + std::ptrdiff_t(i + n));
    i += n;
  }
}

Bytes lbm(const LbmSpec& s) {
  const unsigned colours = s.planes == 8 ? 256 : 1u << s.planes;
  Bytes bmhd;
  // The header's data begins at byte 20 of the file: width and height, a zero position, then
  // planes at 28, masking at 29 and compression at 30. The malformed cases patch bytes 29 and 30,
  // so the order and sizes here must stay.
  be16(bmhd, s.w), be16(bmhd, s.h), be32(bmhd, 0);
  bmhd.insert(bmhd.end(), {uint8_t(s.planes), uint8_t(s.masking), uint8_t(s.compression), 0});
  be16(bmhd, 0), bmhd.insert(bmhd.end(), {10, 11}), be16(bmhd, s.w), be16(bmhd, s.h);
  Bytes body;
  // Each plane's row is rounded up to 16 pixels: 37 pixels take 6 bytes, which have room for 48. A
  // reader must take the width from the header, not from the row size.
  const unsigned planeBytes = (s.w + 15) / 16 * 2;
  for (unsigned y = 0; y < s.h; ++y) {
    Bytes row;
    if (s.chunky) {
      // Without rowPad, 37 pixels are padded to 38 bytes. A rowPad of 16 gives 48, which over 6
      // rows leaves the 60 surplus bytes one case expects. A rowPad of 1 gives 37, or 222 bytes
      // where 228 are needed.
      const unsigned padded = s.rowPad ? (s.w + s.rowPad - 1) / s.rowPad * s.rowPad : s.w + (s.w & 1);
      row.assign(padded, 0);
      for (unsigned x = 0; x < s.w; ++x) row[x] = index(x, y, colours);
    } else {
      // The mask is one more plane, stored after the colour planes in every row.
      row.assign(size_t(planeBytes) * (s.planes + (s.masking == 1)), 0);
      for (unsigned x = 0; x < s.w; ++x) {
        for (unsigned p = 0; p < s.planes; ++p)
          row[p * planeBytes + x / 8] |= uint8_t(((index(x, y, colours) >> p) & 1) << (7 - x % 8));
        // Sets the mask bit for odd columns only, so opaque and transparent pixels alternate.
        if (s.masking == 1 && x % 2) row[s.planes * planeBytes + x / 8] |= uint8_t(1 << (7 - x % 8));
      }
    }
    // Each row is packed by itself, so no run crosses into the next row.
    if (s.compression == 1) byteRun1(body, row);
    else append(body, row);
  }
  Bytes form(s.chunky ? "PBM " : "ILBM", (s.chunky ? "PBM " : "ILBM") + 4);
  append(form, chunk("BMHD", bmhd));
  // An extra half-brite picture stores only 32 colours although its indices go up to 63; the
  // reader has to derive the others.
  append(form, chunk("CMAP", palette(s.camg & 0x80 ? 32 : colours)));
  if (s.camg) {
    Bytes camg;
    be32(camg, s.camg);
    append(form, chunk("CAMG", camg));
  }
  append(form, chunk("BODY", body));
  Bytes f{'F', 'O', 'R', 'M'};
  // The size covers the type and the chunks, but not the 8 bytes of the FORM tag and the size
  // itself.
  be32(f, uint32_t(form.size()));
  append(f, form);
  return f;
}

// ---- BMP ----

struct BmpSpec {
  unsigned w, h, bpp;
  unsigned compression = 0;  // 0 none, 1 RLE8, 2 RLE4
  bool topDown = false;
  unsigned header = 40;  // 12 (OS/2), 40, 108 or 124
};

Bytes bmp(const BmpSpec& s) {
  // Works for 1, 4 and 8 bits a pixel, where a pixel never spans two bytes. Pictures with bit
  // fields are built separately in their own test.
  const unsigned colours = 1u << s.bpp;
  Bytes pixels;
  for (unsigned i = 0; i < s.h; ++i) {
    // A BMP stores its bottom row first unless it is top-down, so with 5 rows the first one
    // written is y = 4.
    const unsigned y = s.topDown ? i : s.h - 1 - i;
    if (s.compression == 1) {
      // Every pixel is a run of length 1, which is wasteful but valid. The pair 0, 0 ends the row.
      for (unsigned x = 0; x < s.w; ++x) pixels.insert(pixels.end(), {1, index(x, y, colours)});
      pixels.insert(pixels.end(), {0, 0});
    } else if (s.compression == 2) {
      // A run of RLE4 alternates between two colours, the high half first, so one pair covers two
      // pixels. At width 37 the last run starts at x = 36 with a count of 1, and its low half is
      // ignored.
      for (unsigned x = 0; x < s.w; x += 2)
        pixels.insert(pixels.end(),
                      {uint8_t(std::min(2u, s.w - x)), uint8_t(index(x, y, colours) << 4 | index(x + 1, y, colours))});
      pixels.insert(pixels.end(), {0, 0});
    } else {
      // Rows are padded to 4 bytes: 37 pixels of 4 bits are 148 bits, which take 5 words, or 20
      // bytes.
      Bytes row((s.w * s.bpp + 31) / 32 * 4);
      for (unsigned x = 0; x < s.w; ++x)
        row[x * s.bpp / 8] |= uint8_t(index(x, y, colours) << (8 - s.bpp - x * s.bpp % 8));
      append(pixels, row);
    }
  }
  // The pair 0, 1 ends the bitmap. One malformed case overwrites these last two bytes with a run
  // of one pixel, which then falls beyond the last row.
  if (s.compression) pixels.insert(pixels.end(), {0, 1});
  // The 12-byte header goes with colour entries of 3 bytes; the longer ones add an unused fourth.
  const unsigned entry = s.header == 12 ? 3 : 4, tableBytes = colours * entry;
  Bytes f{'B', 'M'};
  le32(f, uint32_t(14 + s.header + tableBytes + pixels.size())), le32(f, 0), le32(f, 14 + s.header + tableBytes);
  le32(f, s.header);
  if (s.header == 12) {
    le16(f, s.w), le16(f, s.h), le16(f, 1), le16(f, s.bpp);
  } else {
    // A negative height marks a top-down picture.
    le32(f, s.w), le32(f, s.topDown ? uint32_t(-int32_t(s.h)) : s.h), le16(f, 1), le16(f, s.bpp);
    le32(f, s.compression), le32(f, uint32_t(pixels.size())), le32(f, 2835), le32(f, 2835), le32(f, colours),
        le32(f, 0);
    // Headers of 108 and 124 bytes start with the same 40 bytes; the remaining fields are left
    // zero.
    f.resize(14 + s.header);
  }
  const Bytes pal = palette(colours);
  for (unsigned i = 0; i < colours; ++i) {
    // The table stores blue, green, red, so the channels of palette() are written in reverse.
    f.insert(f.end(), {pal[3 * i + 2], pal[3 * i + 1], pal[3 * i]});
    if (entry == 4) f.push_back(0);
  }
  append(f, pixels);
  return f;
}

// ---- Hostile files ----

// A 16x16 (or side x side) ILBM of N planes with a 288-byte BODY.
Bytes ilbmPlanes(unsigned n, unsigned side = 16) {
  Bytes bmhd;
  be16(bmhd, side), be16(bmhd, side), be32(bmhd, 0);
  bmhd.insert(bmhd.end(), {uint8_t(n), 0, 0, 0, 0, 0, 10, 11}), be16(bmhd, 16), be16(bmhd, 16);
  Bytes form{'I', 'L', 'B', 'M'};
  // The 288 bytes are 16 rows of 9 planes of 2 bytes. A 9-plane picture thus has all its data and
  // can be refused only for its plane count, while 24 planes need 48 bytes a row and fall short.
  append(form, chunk("BMHD", bmhd)), append(form, chunk("CMAP", Bytes(768))), append(form, chunk("BODY", Bytes(288)));
  Bytes f{'F', 'O', 'R', 'M'};
  be32(f, uint32_t(form.size()));
  append(f, form);
  return f;
}

// An 8-bit BMP header of w x h, a colour table, then `pixels` bytes.
Bytes bmpHeader(int32_t w, int32_t h, size_t pixels) {
  Bytes f{'B', 'M'};
  // The pixels start at 1078, which is 14 + 40 + 256 * 4. The resize below fills the colour table
  // and the pixels with zeros.
  le32(f, uint32_t(1078 + pixels)), le32(f, 0), le32(f, 1078), le32(f, 40), le32(f, uint32_t(w)), le32(f, uint32_t(h));
  le16(f, 1), le16(f, 8), le32(f, 0), le32(f, 0), le32(f, 2835), le32(f, 2835), le32(f, 256), le32(f, 0);
  f.resize(1078 + pixels);
  return f;
}

// A PNG's IHDR of w x h and colour type, then an IDAT of 10 zero bytes.
Bytes pngHeader(uint32_t w, uint32_t h, uint8_t type) {
  Bytes f{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // The checksum is left zero, here and after the IDAT, so the refusals expected for these files
  // must come from size checks that do not wait for a valid checksum.
  be32(f, w), be32(f, h), f.insert(f.end(), {8, type, 0, 0, 0}), be32(f, 0);
  // The resize adds the 10 data bytes and the 4 of the checksum.
  f.insert(f.end(), {0, 0, 0, 10, 'I', 'D', 'A', 'T'}), f.resize(f.size() + 14);
  return f;
}

// A GIF whose screen and first image are w x h, with 2 bytes of LZW data.
Bytes gifHeader(unsigned w, unsigned h) {
  Bytes f{'G', 'I', 'F', '8', '9', 'a'};
  // The flag byte 0x80 announces a colour table of two entries, black and white. The image starts
  // at 0, 0 and has the size of the screen, so each size check meets the same numbers.
  le16(f, w), le16(f, h), f.insert(f.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0});
  le16(f, w), le16(f, h), f.insert(f.end(), {0, 2, 2, 0x4C, 0x01, 0, 0x3B});
  return f;
}

// A 24x16 GIF with one byte of its LZW data changed.
Bytes lzwMutant() {
  const char* hex =
      "47494638376118001000830000000000070d1d0e1a3a1527571c34742341912a4eae315bcb3868e83f75054682224d8f3f549c5c5ba979"
      "62b69669c3b32c000000001800100040087e00010410308040010307102450b0804103800f04123488502143871025163c987061c3870f"
      "2876bc0852a3488b1f330edc58d123c6882b277244f9d2e4cc042d49aa9499f3a34e983c47a684b993a5d09a2b0d26bdf9d36645a3344"
      "b2ecdc974a8d3a347a5068deac0a556a85e335a9d9a75e7d793618116548bb6e9d480003b";
  Bytes b;
  // Takes two digits at a time, so the text must have an even number of them; with an odd number
  // the step of two would jump over the terminator.
  for (size_t i = 0; hex[i]; i += 2) b.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return b;
}

// A 13x7 PNG whose tEXt chunk declares 1.6 GB, in a file of 300 bytes.
Bytes pngLongText() {
  Bytes f = pngHeader(13, 7, 3);
  // The cut at 33 keeps the signature and the whole IHDR (8 + 4 + 4 + 13 + 4 bytes) and drops the
  // IDAT. The length 0x60000025 is 1610612773, and its chunk starts at byte 33, as the expected
  // message says.
  f.resize(33), f.insert(f.end(), {0x60, 0, 0, 0x25, 't', 'E', 'X', 't'}), f.resize(300);
  return f;
}

// Expects an indexed image of w x h whose pixels are index(x, y, colours)
// and whose palette is palette(n) at the front.
void expectPicture(const Image& img, unsigned w, unsigned h, unsigned colours) {
  // The ASSERTs guard the pixel loop, which reads one byte a pixel within w x h. A failure leaves
  // only this helper, so the caller goes on to its next case.
  ASSERT_EQ(img.width, w);
  ASSERT_EQ(img.height, h);
  ASSERT_TRUE(img.indexed);
  // At most 16 entries are compared, as many as a PCX header can hold.
  const Bytes pal = palette(std::min(colours, 16u));
  EXPECT_TRUE(std::equal(pal.begin(), pal.end(), img.palette.begin())) << "palette";
  unsigned wrong = 0;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) wrong += img.pixels[size_t(y) * w + x] != index(x, y, colours);
  EXPECT_EQ(wrong, 0u) << "pixels differ";
}

// Returns the reader's message, or "(read)" if the file was accepted, which matches none of the
// expected texts. Only InputError is caught: any other exception escapes and fails the test.
std::string refusal(const Bytes& file) {
  try {
    decodeImage(file, "f");
  } catch (const InputError& e) {
    return e.what();
  }
  return "(read)";
}

// Every layout read at widths that are not multiples of 8 or 16: the
// pixels and the size the file says, never rounded up.
TEST(ImageReaders, CraftedLayoutsReadPixelForPixel) {
  struct Case {
    const char* what;
    Bytes file;
    unsigned w, h, colours;
  };
  // The PCX cases with a given row size cover an odd one (5 bytes just hold 33 pixels) and a
  // generous one (8 bytes where 44 pixels need 6).
  const Case cases[] = {
      {"PCX 4 planes of 1 bit", pcx({37, 30, 1, 4}), 37, 30, 16},
      {"PCX 4 planes of 1 bit, odd bytes a line", pcx({33, 5, 1, 4, 5}), 33, 5, 16},
      {"PCX 4 planes of 1 bit, padded to 8 bytes", pcx({44, 5, 1, 4, 8}), 44, 5, 16},
      {"PCX 3 planes of 1 bit", pcx({41, 6, 1, 3}), 41, 6, 8},
      {"PCX 2 planes of 1 bit", pcx({36, 6, 1, 2}), 36, 6, 4},
      {"PCX 1 plane of 1 bit", pcx({37, 6, 1, 1}), 37, 6, 2},
      {"PCX 1 plane of 2 bits", pcx({37, 6, 2, 1}), 37, 6, 4},
      {"PCX 1 plane of 4 bits", pcx({37, 6, 4, 1}), 37, 6, 16},
      {"PCX 1 plane of 8 bits", pcx({37, 6, 8, 1}), 37, 6, 256},
      {"PCX 1 plane of 4 bits, not run-length encoded", pcx({37, 6, 4, 1, 0, false}), 37, 6, 16},
      {"ILBM 8x8, 4 planes", lbm({8, 8, 4}), 8, 8, 16},
      {"ILBM 72x16, 3 planes", lbm({72, 16, 3}), 72, 16, 8},
      {"ILBM 37x5, 8 planes, uncompressed", lbm({37, 5, 8, false, 0}), 37, 5, 256},
      {"ILBM 33x5, 1 plane", lbm({33, 5, 1}), 33, 5, 2},
      {"PBM 37x6, ByteRun1", lbm({37, 6, 8, true}), 37, 6, 256},
      {"PBM 37x6, uncompressed", lbm({37, 6, 8, true, 0}), 37, 6, 256},
      {"PBM 44x6", lbm({44, 6, 8, true}), 44, 6, 256},
      {"BMP 1 bit", bmp({37, 5, 1}), 37, 5, 2},
      {"BMP 4 bits", bmp({37, 5, 4}), 37, 5, 16},
      {"BMP 8 bits, top-down", bmp({37, 5, 8, 0, true}), 37, 5, 256},
      {"BMP 8 bits, V5 header", bmp({37, 5, 8, 0, false, 124}), 37, 5, 256},
      {"BMP 4 bits, OS/2 header", bmp({37, 5, 4, 0, false, 12}), 37, 5, 16},
      {"BMP RLE8", bmp({37, 5, 8, 1}), 37, 5, 256},
      {"BMP RLE4", bmp({37, 5, 4, 2}), 37, 5, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectPicture(decodeImage(c.file, "f"), c.w, c.h, c.colours);
  }
}

TEST(ImageReaders, LbmMaskHalfBriteAndTransparentColour) {
  // A mask plane gives alpha: every odd column is opaque.
  const Image masked = decodeImage(lbm({21, 3, 4, false, 1, 1}), "f");
  // A palette index cannot carry the mask's alpha for each pixel, so the picture comes out as four
  // bytes a pixel.
  ASSERT_FALSE(masked.indexed);
  const Bytes pal = palette(16);
  for (unsigned x = 0; x < 21; ++x) {
    // Looks at row 1, which starts 21 pixels in, so a mistake in stepping over the mask plane of
    // row 0 would show.
    const uint8_t* px = &masked.pixels[4 * (21 + x)];
    EXPECT_EQ(px[3], x % 2 ? 255 : 0) << x;
    EXPECT_EQ(px[0], pal[3 * index(x, 1, 16)]) << x;
  }
  // Extra half-brite: colours 32..63 are 0..31 at half brightness.
  const Image ehb = decodeImage(lbm({19, 4, 6, false, 1, 0, 0x80}), "f");
  ASSERT_EQ(ehb.colours(), 64u);
  const Bytes base = palette(32);
  // The shift rounds down: a channel of 37 becomes 18.
  for (size_t i = 0; i < 32 * 3; ++i) EXPECT_EQ(ehb.palette[32 * 3 + i], base[i] >> 1);
  for (unsigned x = 0; x < 19; ++x) EXPECT_EQ(ehb.pixels[x], index(x, 0, 64));
}

// 16 and 32 bits a pixel: bit-field masks (or the defaults) scaled to 8
// bits a channel, rounded; alpha only where a mask gives it.
TEST(ImageReaders, BmpBitFieldsScaleEachChannel) {
  // Builds a BMP of one row, as wide as the list of pixels, with the masks between the 40-byte
  // header and the pixels. The decoded bytes therefore follow the order of the list.
  auto direct = [](unsigned bpp, unsigned compression, std::vector<uint32_t> masks, std::vector<uint32_t> pixels) {
    Bytes f{'B', 'M'};
    const uint32_t off = uint32_t(14 + 40 + 4 * masks.size());
    le32(f, 0), le32(f, 0), le32(f, off), le32(f, 40), le32(f, uint32_t(pixels.size())), le32(f, 1), le16(f, 1);
    le16(f, bpp), le32(f, compression), le32(f, 0), le32(f, 0), le32(f, 0), le32(f, 0), le32(f, 0);
    for (uint32_t m : masks) le32(f, m);
    for (uint32_t p : pixels) bpp == 16 ? le16(f, p) : le32(f, p);
    f.resize((f.size() + 3) / 4 * 4);
    return decodeImage(f, "f");
  };
  // The last pixel checks the rounding: 0x8410 holds red 16, green 32 and blue 16, and 16 * 255 /
  // 31 gives 132 while 32 * 255 / 63 gives 130.
  const Image rgb565 = direct(16, 3, {0xF800, 0x07E0, 0x001F}, {0xF800, 0x07E0, 0x001F, 0x8410});
  EXPECT_EQ(rgb565.pixels, (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 132, 130, 132, 255}));
  // Without masks, 16 bits mean 5 bits a channel with the top bit unused. In 0x0421 each channel
  // is 1, and 255 / 31 rounds to 8.
  const Image rgb555 = direct(16, 0, {}, {0x7C00, 0x0421});
  EXPECT_EQ(rgb555.pixels, (Bytes{255, 0, 0, 255, 8, 8, 8, 255}));
  // With no alpha mask the top byte, 0x80, is ignored and the pixel is opaque. The next image
  // gives the same pixel a fourth mask, and the 0x80 becomes its alpha.
  const Image bgrx = direct(32, 0, {}, {0x80112233});
  EXPECT_EQ(bgrx.pixels, (Bytes{0x11, 0x22, 0x33, 255}));
  const Image argb = direct(32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {0x80112233});
  EXPECT_EQ(argb.pixels, (Bytes{0x11, 0x22, 0x33, 0x80}));
}

// Hostile and malformed files: refused with what is wrong, from their
// headers where the size is at fault (before any pixel is allocated).
TEST(ImageReaders, MalformedFilesAreRefusedSayingWhy) {
  // Takes the file by value, so the shared base files stay intact. It overwrites bytes and cannot
  // lengthen the file, so the patch has to fit inside it.
  auto patch = [](Bytes f, size_t at, std::initializer_list<uint8_t> v) {
    std::copy(v.begin(), v.end(), f.begin() + std::ptrdiff_t(at));
    return f;
  };
  struct Case {
    const char* what;
    Bytes file;
    const char* says;
  };
  const Bytes pcx37 = pcx({37, 6, 1, 4}), pcx8 = pcx({37, 6, 8, 1}), lbm8 = lbm({8, 8, 4}), bmp8 = bmp({37, 5, 8, 1});
  // Each text needs to be only part of the message. Patch offsets follow the formats: in a BMP, 14
  // is the header size, 26 the planes and 28 the bits; in a PCX, 3 is the bits, 4 and 8 the
  // window's start and end, and 66 the bytes a line. In the 8000x8000 PCX, 0x1F3F is 7999 and
  // 0x03E8 is 1000 bytes a line, times 4 planes.
  const Case cases[] = {
      {"ILBM of 9 planes", ilbmPlanes(9), "'f': the ILBM has 9 bit planes; vga13 reads 1 to 8 and 24"},
      {"ILBM of 24 planes, short BODY", ilbmPlanes(24), "a BODY of 288 bytes cannot hold 16 rows of 48 bytes"},
      {"ILBM 65535x65535", ilbmPlanes(8, 65535), "the image is 65535x65535, larger than 16384 pixels a side"},
      {"ILBM compression 7", patch(lbm8, 30, {7}), "the LBM has compression 7; vga13 reads 0 (none) and 1 (ByteRun1)"},
      {"ILBM in HAM", lbm({8, 2, 6, false, 1, 0, 0x800}), "the LBM is in HAM mode, which vga13 does not read"},
      {"ILBM masking 4", patch(lbm8, 29, {4}), "the LBM has masking 4, not 0 to 3"},
      {"PBM rows padded to 16 pixels", lbm({37, 6, 8, true, 0, 0, 0, 16}), "its BODY holds 60 bytes past its last row"},
      {"PBM rows not padded", lbm({37, 6, 8, true, 0, 0, 0, 1}), "a BODY of 222 bytes cannot hold 6 rows of 38 bytes"},
      {"LBM FORM past the file", Bytes(lbm8.begin(), lbm8.end() - 9), "truncated LBM (the FORM holds"},
      {"GIF with one LZW byte changed", lzwMutant(), "damaged or truncated GIF"},
      {"GIF 65535x65535", gifHeader(65535, 65535), "the GIF's screen is 65535x65535, larger than 16384 pixels a side"},
      {"GIF image 9000x9000", gifHeader(9000, 9000), "the image is 9000x9000, more than 67108864 pixels in all"},
      {"GIF 8000x8000, 2 bytes of data", gifHeader(8000, 8000),
       "damaged or truncated GIF (2 bytes of image data cannot hold 8000x8000 pixels)"},
      {"GIF 160x128, 2 bytes of data", gifHeader(160, 128), "damaged or truncated GIF"},
      {"GIF with no image", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, "the GIF has no image"},
      {"BMP 100000x100000", bmpHeader(100000, 100000, 100), "the image is 100000x100000, larger than 16384"},
      {"BMP 24x872415248", bmpHeader(24, 872415248, 100), "the image is 24x872415248, larger than 16384"},
      {"BMP 8000x8000, 100 bytes of pixels", bmpHeader(8000, 8000, 100),
       "truncated BMP (100 bytes of pixels cannot hold 8000 rows of 8000 bytes)"},
      {"BMP of 2 planes", patch(bmp8, 26, {2}), "the BMP has 2 planes, not 1"},
      {"BMP of 7 bits", patch(bmp8, 28, {7}), "the BMP has 7 bits a pixel"},
      {"BMP RLE8 of 4 bits", patch(bmp8, 28, {4}), "the BMP's compression 1 does not go with 4 bits a pixel"},
      {"BMP RLE past the last row", patch(bmp8, bmp8.size() - 2, {1, 0}), "damaged BMP (a run at byte"},
      {"BMP of 52-byte header, alpha mask past the end",
       [] {
         // A 52-byte header has room for the red, green and blue masks only and ends at byte 66.
         // The file ends there too, so looking for an alpha mask behind the header would read past
         // it.
         Bytes f{'B', 'M'};
         le32(f, 66), le32(f, 0), le32(f, 66), le32(f, 52), le32(f, 1), le32(f, 1), le16(f, 1), le16(f, 32);
         le32(f, 6), f.resize(66);
         return f;
       }(),
       "damaged or truncated BMP (the file ends at byte 66, inside its bit-field masks)"},
      {"BMP header of 64 bytes", patch(bmp8, 14, {64}), "the BMP has a header of 64 bytes"},
      {"PNG 16384x16384 RGBA", pngHeader(16384, 16384, 6), "more than 67108864 pixels in all"},
      {"PNG 8000x8000, 10 bytes of data", pngHeader(8000, 8000, 3),
       "damaged or truncated PNG (10 bytes of image data cannot hold 8000x8000 pixels)"},
      {"PNG tEXt of 1610612773 bytes", pngLongText(),
       "damaged or truncated PNG (the tEXt chunk at byte 33 of 1610612773 bytes passes the file's end)"},
      {"PCX 0 bytes a line", patch(pcx37, 66, {0, 0}), "'f': the PCX has 0 bytes a line"},
      {"PCX 4 bytes a line for 37 pixels", patch(pcx37, 66, {4, 0}),
       "the PCX has 4 bytes a line, too few for 37 pixels of 1 bit"},
      {"PCX 8000x8000, 100 bytes",
       patch(patch(Bytes(pcx37.begin(), pcx37.begin() + 228), 8, {0x3F, 0x1F, 0x3F, 0x1F}), 66, {0xE8, 0x03}),
       "damaged or truncated PCX (100 bytes of pixel data cannot hold 8000 rows of 4000 bytes)"},
      {"PCX 2 planes of 2 bits", patch(pcx37, 3, {2}), "the PCX has 4 planes of 2 bits; vga13 reads"},
      {"PCX window backwards", patch(pcx37, 4, {40}), "the PCX's window ends before it starts (40..36 by 0..5)"},
      {"8-bit PCX without its palette", Bytes(pcx8.begin(), pcx8.end() - 769),
       "the 8-bit PCX has no 256-colour palette at its end"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "not an image vga13 reads (PNG, PCX, LBM/ILBM, BMP or GIF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = refusal(c.file);
    EXPECT_NE(what.find(c.says), std::string::npos) << what;
  }
}

// Every file cut at every byte, and with any one byte set to 0x00, 0xFF or
// flipped in its top bit, is read or refused, never more: a reader that
// trusts a length it has not checked fails here (and in the fuzz target,
// under the sanitizers).
TEST(ImageReaders, EveryCutAndOneByteChangeIsRefusedOrRead) {
  // The pictures are tiny because the work grows with the square of the file size: each byte costs
  // one decode for the cut and three for the changed values.
  std::vector<Bytes> files = {pcx({13, 3, 1, 4}),    pcx({13, 3, 8, 1}),           lbm({13, 3, 4}),
                              lbm({13, 3, 8, true}), lbm({13, 3, 4, false, 1, 1}), bmp({13, 3, 4, 2}),
                              bmp({13, 3, 8}),       bmp({13, 3, 4, 0, false, 12})};
  // The paths are relative, so the test has to run in the directory that contains tests/.
  for (const char* name : {"tests/data/sprite.png", "tests/data/sprite.gif", "tests/data/palette16.gif",
                           "tests/data/sprite.pcx", "tests/data/sprite.bmp"})
    files.push_back(readInputFile(name));
  // Swallows only InputError, the one permitted refusal. Any other exception, such as a failed
  // allocation, ends the test as a failure.
  auto decode = [](std::span<const uint8_t> b) {
    try {
      decodeImage(b, "f");
    } catch (const InputError&) {
    }
  };
  for (const Bytes& f : files) {
    ASSERT_FALSE(f.empty());
    // Starts with the empty file and stops one byte short of the whole one.
    for (size_t n = 0; n < f.size(); ++n) decode(std::span(f.data(), n));
    Bytes m = f;
    for (size_t i = 0; i < m.size(); ++i) {
      for (uint8_t v : {uint8_t(0), uint8_t(0xFF), uint8_t(f[i] ^ 0x80)}) {
        m[i] = v;
        decode(m);
      }
      // Restores the byte, so each variant differs from the good file in one place only.
      m[i] = f[i];
    }
  }
}

// The command under a memory limit of about 1 GB: each hostile file ends
// with its message and status 65, never a signal.
TEST(ImageCli, HostileImagesEndWithTheirMessageUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a 1 GB address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // Clang reports the sanitizer through __has_feature, while GCC defines the macro tested above.
  // The nested #if keeps the call away from compilers that lack __has_feature and could not parse
  // it.
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a 1 GB address space";
#endif
#endif
  test::TempDir dir;
  struct Case {
    const char* file;
    Bytes bytes;
    const char* says;
  };
  // 8192x8192 is exactly 67108864 pixels, the most the readers allow, so the PNG and the GIF pass
  // the size limit. They must be refused for having too little data; as RGBA the PNG would take
  // 256 MiB.
  const Case cases[] = {
      {"p9.lbm", ilbmPlanes(9), "vga13: 'p9.lbm': the ILBM has 9 bit planes; vga13 reads 1 to 8 and 24\n"},
      {"p24.lbm", ilbmPlanes(24), "vga13: 'p24.lbm': damaged or truncated LBM (a BODY of 288 bytes cannot hold"},
      {"crash.gif", lzwMutant(), "vga13: 'crash.gif': damaged or truncated GIF ("},
      {"huge.bmp", bmpHeader(100000, 100000, 100),
       "vga13: 'huge.bmp': the image is 100000x100000, larger than 16384 pixels a side\n"},
      {"tall.bmp", bmpHeader(24, 872415248, 100), "vga13: 'tall.bmp': the image is 24x872415248, larger than 16384"},
      {"big.png", pngHeader(8192, 8192, 6),
       "vga13: 'big.png': damaged or truncated PNG (10 bytes of image data cannot hold 8192x8192 pixels)\n"},
      {"text.png", pngLongText(), "vga13: 'text.png': damaged or truncated PNG (the tEXt chunk at byte 33"},
      {"big.gif", gifHeader(8192, 8192),
       "vga13: 'big.gif': damaged or truncated GIF (2 bytes of image data cannot hold 8192x8192 pixels)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir.write(c.file, c.bytes);
    // Both commands have to read the image first, one for its pixels and one for its palette, so
    // each must end with the same message.
    for (const std::string& command : {"sprite encode " + std::string(c.file) + " o.spr --run",
                                       "palette convert " + std::string(c.file) + " --from image o.gpl"}) {
      SCOPED_TRACE(command);
      // The shell's ulimit -v counts in units of 1024 bytes, so the limit is 1,000,000 KiB of
      // address space.
      const test::Outcome o = test::runCli(dir, command, "ulimit -v 1000000;");
      EXPECT_EQ(o.status, 65) << o.err;
      // Searching backwards from position 0 can match only at the very start, so nothing may be
      // printed before the message.
      EXPECT_EQ(o.err.rfind(c.says, 0), 0u) << o.err;
    }
  }
}

// An ILBM's width is its own, not rounded to 16: an 8x8 picture makes an
// 8x8 sprite, and a 72x16 sheet cuts into three 24x16 cells.
TEST(ImageCli, IlbmSheetsKeepTheirWidth) {
  test::TempDir dir;
  dir.write("s8.lbm", lbm({8, 8, 4}));
  dir.write("s72.lbm", lbm({72, 16, 3}));
  test::Outcome o = test::runCli(dir, "sprite encode s8.lbm o.spr --run");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("wrote o.spr: RunSprite 8x8,"), std::string::npos) << o.out;
  // The file stores 80 pixels a row for a width of 72. Only the true width gives exactly three
  // cells of 24; 80 would leave 8 columns over.
  o = test::runCli(dir, "sprite encode s72.lbm o.spr --run --grid 24x16");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("3 RunSprite records of 24x16 from 3 cells (3x1"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace vga13

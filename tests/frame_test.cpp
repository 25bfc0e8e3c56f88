// Pages as 32-bit pixels: every pixel format, scaled and 4:3-corrected
// frames against a per-pixel reference, on the vector path and the portable
// one, the buffer size rule and the buffers it refuses.
#include "host/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"

namespace vga13 {
namespace {

// Buffers are filled with this byte before rendering, so a write outside the pixels shows up as a
// changed byte. A 6-bit channel widened to 8 bits never gives 0xCD (205), since 50 becomes 202 and
// 51 becomes 206, and alpha is 255. A stray pixel byte therefore cannot pass for an untouched one.
constexpr uint8_t kUntouched = 0xCD;

std::vector<uint8_t> mixedPage() {
  std::vector<uint8_t> page(64000);
  // The same column of two neighbouring rows differs by 75 or 76 modulo 256 (320 * 37 is 64 modulo
  // 256, plus 11, plus the shift term), and two neighbouring pixels of a row by 37 or 38. A frame
  // that picks the row above or the column beside is caught.
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 37 + i / 320 * 11 + (i >> 9));
  return page;
}

std::array<uint8_t, 768> mixedPalette() {
  std::array<uint8_t, 768> p{};
  // The modulo keeps each value in the DAC's range of 0 to 63. The channels of one entry differ,
  // entry 0 being (0, 29, 58), so swapped channels show.
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 29 + i / 3) % 64);
  return p;
}

// What output pixel (x, y) must hold, worked out one pixel at a time.
std::array<uint8_t, 4> expectedPixel(const std::vector<uint8_t>& page, const std::array<uint8_t, 768>& pal,
                                     const FrameFormat& f, unsigned x, unsigned y) {
  const unsigned rows = (f.aspect ? 240 : 200) * f.scale;
  // Only rows are stretched for 4:3; columns are repeated by the scale alone. At scale 3 with 4:3
  // there are 720 rows: row 3 gives 0.83 and shows page row 0, row 4 gives 1.11 and shows row 1,
  // and row 719 gives 199.7, so the last page row is never passed.
  const unsigned sy = unsigned(std::floor(double(y) * 200.0 / rows)), sx = x / f.scale;
  const uint8_t c = page[320 * sy + sx];
  // Widens 0..63 to 0..255 with rounding: 63 gives 255, 32 gives 130 (129.5 rounded up) and 1
  // gives 4. Shifting left by two would leave full brightness at 252.
  auto eightBit = [](uint8_t v) { return uint8_t(std::lround(v * 255.0 / 63.0)); };
  const uint8_t r = eightBit(pal[3 * c]), g = eightBit(pal[3 * c + 1]), b = eightBit(pal[3 * c + 2]);
  std::array<uint8_t, 4> px{};
  switch (f.pixels) {
    case PixelFormat::Rgba: px = {r, g, b, 255}; break;
    case PixelFormat::Bgra: px = {b, g, r, 255}; break;
    case PixelFormat::Argb8888: {
      // Argb8888 is defined by the value of a 32-bit word, not by byte order, so the word is
      // copied as the machine stores it. On a little-endian machine the bytes come out as b, g, r,
      // 255, the same as Bgra.
      const uint32_t word = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
      std::memcpy(px.data(), &word, 4);
      break;
    }
  }
  return px;
}

struct FrameCase {
  const char* name;
  FrameFormat format;
  unsigned width, height;
};

TEST(Frame, EveryFormatScaleAndAspectMatchesThePixelByPixelReference) {
  const std::vector<uint8_t> page = mixedPage();
  const std::array<uint8_t, 768> pal = mixedPalette();
  // The fourth format value is the pitch in bytes. At scale 2 a row takes 2560 bytes, so 2600
  // leaves 40 bytes of padding and 2564 leaves 4.
  const FrameCase cases[] = {
      {"RGBA", {PixelFormat::Rgba}, 320, 200},
      {"BGRA", {PixelFormat::Bgra}, 320, 200},
      {"ARGB8888", {PixelFormat::Argb8888}, 320, 200},
      {"RGBA at scale 1, 4:3", {PixelFormat::Rgba, 1, true}, 320, 240},
      {"BGRA at scale 2, padded rows", {PixelFormat::Bgra, 2, false, 2600}, 640, 400},
      {"ARGB8888 at scale 2, 4:3, padded rows", {PixelFormat::Argb8888, 2, true, 2564}, 640, 480},
      {"RGBA at scale 3, 4:3", {PixelFormat::Rgba, 3, true}, 960, 720},
      {"BGRA at scale 5, 4:3", {PixelFormat::Bgra, 5, true}, 1600, 1200},
  };
  for (const FrameCase& c : cases) {
    for (Isa level : {kBestIsa, Isa::Portable}) {
      SCOPED_TRACE(std::string(c.name) + ", level " + isaName(level));
      FrameFormat f = c.format;
      f.isa = level;
      const FrameSize size = frameSize(f);
      ASSERT_EQ(size.width, c.width);
      ASSERT_EQ(size.height, c.height);
      // The 64 extra bytes lie beyond the span handed to renderFrame, which gets exactly the size
      // frameSize gave. A write past the end lands in them and is seen by the padding check.
      std::vector<uint8_t> out(size.bytes + 64, kUntouched);
      const FrameSize written = renderFrame(page, pal, std::span(out).first(size.bytes), f);
      EXPECT_EQ(written.bytes, size.bytes);
      unsigned wrong = 0;
      for (unsigned y = 0; y < size.height; ++y) {
        const uint8_t* row = out.data() + size.pitch * y;
        for (unsigned x = 0; x < size.width; ++x) {
          const std::array<uint8_t, 4> want = expectedPixel(page, pal, f, x, y);
          // The count goes up only on a mismatch, and only the first three are printed: a broken
          // 1600x1200 frame would otherwise report nearly two million lines. The total is still
          // checked at the end of the case.
          if (std::memcmp(row + 4 * x, want.data(), 4) != 0 && ++wrong <= 3)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
        // The padding after each row, and everything after the last one.
        const size_t end = y + 1 < size.height ? size.pitch * (y + 1) : out.size();
        for (size_t i = size.pitch * y + size_t(size.width) * 4; i < end; ++i)
          if (out[i] != kUntouched && ++wrong <= 3) ADD_FAILURE() << "byte " << i << " past row " << y;
      }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// At scale 1, 4:3 output rows show page rows floor(r * 200 / 240): every
// sixth output row repeats the page row above it.
TEST(Frame, AspectRowsFollowTheFloorRule) {
  std::vector<uint8_t> page(64000);
  // Every pixel of a page row holds the row's own number, so the colour of an output row tells
  // which page row it shows.
  for (unsigned y = 0; y < 200; ++y) std::memset(page.data() + 320 * y, int(y), 320);
  std::array<uint8_t, 768> pal{};
  // One 6-bit channel cannot tell 200 rows apart, so red carries the number modulo 64 and green
  // the quotient. Row 194 becomes red 2, green 3.
  for (unsigned i = 0; i < 256; ++i) pal[3 * i] = uint8_t(i % 64), pal[3 * i + 1] = uint8_t(i / 64);
  const FrameFormat f{PixelFormat::Rgba, 1, true};
  std::vector<uint8_t> out(frameSize(f).bytes);
  renderFrame(page, pal, out, f);
  // Reverses the palette by searching for the page row whose red and green match the first pixel
  // of output row r. A colour that matches no row gives ~0u, which equals none of the expected
  // rows.
  auto shownRow = [&](unsigned r) {
    const uint8_t* px = out.data() + 1280 * r;
    for (unsigned i = 0; i < 200; ++i)
      if (std::lround(pal[3 * i] * 255.0 / 63) == px[0] && std::lround(pal[3 * i + 1] * 255.0 / 63) == px[1]) return i;
    return ~0u;
  };
  // Rows 5, 6 and 7 work out to 4.17, 5 and 5.83: rounding to the nearest would make row 7 show
  // page row 6 instead of 5.
  const std::pair<unsigned, unsigned> rows[] = {{0, 0}, {1, 0},     {2, 1},     {5, 4},     {6, 5},    {7, 5},
                                                {8, 6}, {120, 100}, {233, 194}, {238, 198}, {239, 199}};
  for (auto [r, y] : rows) EXPECT_EQ(shownRow(r), y) << "output row " << r;
}

TEST(Frame, SizeOfEachFormat) {
  struct Case {
    FrameFormat format;
    unsigned width, height;
    size_t pitch, bytes;
  };
  // The size is pitch * (height - 1) + width * 4, and a pitch left out comes back as width * 4.
  // The pitch of 2561 shows that it need not be a multiple of the pixel size.
  const Case cases[] = {
      {{PixelFormat::Rgba, 1, false}, 320, 200, 1280, 256000},
      {{PixelFormat::Bgra, 1, true}, 320, 240, 1280, 307200},
      {{PixelFormat::Argb8888, 2, false}, 640, 400, 2560, 1024000},
      {{PixelFormat::Rgba, 3, true}, 960, 720, 3840, 2764800},
      {{PixelFormat::Rgba, 16, true}, 5120, 3840, 20480, 78643200},
      // A pitch beyond the row: the last row needs no padding after it.
      {{PixelFormat::Rgba, 1, false, 1300}, 320, 200, 1300, 1300 * 199 + 1280},
      {{PixelFormat::Rgba, 2, true, 2561}, 640, 480, 2561, 2561 * 479 + 2560},
  };
  for (const Case& c : cases) {
    const FrameSize s = frameSize(c.format);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.pitch, c.pitch);
    EXPECT_EQ(s.bytes, c.bytes);
  }
  // The scale must lie in 1 to kMaxFrameScale, and a given pitch must hold a whole row: 2559 is
  // one byte short of 640 pixels.
  EXPECT_THROW(frameSize({PixelFormat::Rgba, 0}), FrameError);
  EXPECT_THROW(frameSize({PixelFormat::Rgba, kMaxFrameScale + 1}), FrameError);
  EXPECT_THROW(frameSize({PixelFormat::Rgba, 2, false, 2559}), FrameError);
  // The largest pitch whose buffer size a size_t holds, and the pitches past
  // it: 2^64/199 + 1 made 199 * pitch + 1280 wrap round to 1,353 bytes.
  const size_t largest = (SIZE_MAX - 1280) / 199;
  EXPECT_EQ(frameSize({PixelFormat::Rgba, 1, false, largest}).bytes, largest * 199 + 1280);
  // A pitch too large for 200 rows is also too large for the 3840 rows of scale 16 with 4:3, so
  // both formats must refuse each one.
  for (size_t pitch : {largest + 1, size_t(-1) / 199 + 1, size_t(-1) / 2, size_t(-1)}) {
    SCOPED_TRACE(pitch);
    EXPECT_THROW(frameSize({PixelFormat::Rgba, 1, false, pitch}), FrameError);
    EXPECT_THROW(frameSize({PixelFormat::Bgra, 16, true, pitch}), FrameError);
  }
}

TEST(Frame, RefusesWhatItCannotFillWritingNothing) {
  const std::vector<uint8_t> page = mixedPage();
  const std::array<uint8_t, 768> pal = mixedPalette();
  const FrameFormat formats[] = {{PixelFormat::Rgba}, {PixelFormat::Bgra, 2, true, 2600}};
  for (const FrameFormat& f : formats) {
    const size_t need = frameSize(f).bytes;
    std::vector<uint8_t> out(need, kUntouched);
    // An empty buffer, room for one pixel, and one byte too few. Counting the fill bytes after
    // each refusal proves the check comes before the first write, not when the space runs out.
    for (size_t have : {size_t(0), size_t(4), need - 1}) {
      EXPECT_THROW(renderFrame(page, pal, std::span(out).first(have), f), FrameError) << have << " bytes";
      EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), ptrdiff_t(out.size()));
    }
    // The same buffer at its full size is accepted, so the refusals above were about the size
    // alone.
    EXPECT_NO_THROW(renderFrame(page, pal, out, f));
  }
  std::vector<uint8_t> out(256000, kUntouched);
  try {
    renderFrame(page, pal, std::span(out).first(255999), {});
    ADD_FAILURE() << "a buffer one byte short was taken";
  } catch (const FrameError& e) {
    EXPECT_STREQ(e.what(), "the frame buffer holds 255999 bytes; 320x200 pixels at pitch 1280 need 256000");
  }
  EXPECT_THROW(renderFrame(std::span(page).first(63999), pal, out, {}), FrameError);
  EXPECT_THROW(renderFrame(page, pal, out, {PixelFormat::Rgba, 0}), FrameError);
  // With wrapped arithmetic this pitch would seem to need only 1,353 bytes, which the 256000-byte
  // buffer has, so the size check has to catch the overflow itself.
  EXPECT_THROW(renderFrame(page, pal, out, {PixelFormat::Rgba, 1, false, size_t(-1) / 199 + 1}), FrameError);
  EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), ptrdiff_t(out.size()));
}

// The host's frame: the page the driver drew, through the palette it set.
TEST(Frame, HostFrameShowsThePageThroughTheDac) {
  for (bool extensions : {true, false}) {
    HostOptions options;
    options.extensions = extensions;
    Host host(options);
    host.setCurrentPage(2);  // pair 1: drawing on page 2
    host.clearPage();
    host.fillRect(10, 20, 19, 29, 200);
    const std::vector<uint8_t> palette = {63, 32, 1};  // colour 200
    // The table setPalette reads starts at colour 0, so colour 200 has its three bytes at offset
    // 600. Segment 0xA000 with offset 0 is linear address 0xA0000.
    host.mem().write(0xA0000 + 3 * 200, palette);
    host.setPalette({0, 0xA000}, 200, 200);

    const FrameFormat f{PixelFormat::Rgba, 2};
    std::vector<uint8_t> out(frameSize(f).bytes);
    host.frame(2, out, f);
    auto at = [&](unsigned x, unsigned y) {
      const uint8_t* p = out.data() + 2560 * y + 4 * x;
      return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    // The rectangle's corners are inclusive: columns 10..19 and rows 20..29 become output columns
    // 20..39 and rows 40..59 at scale 2. The points below test both corners and the pixels just
    // outside them.
    const std::array<uint8_t, 4> drawn{255, 130, 4, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(at(20, 40), drawn);
    EXPECT_EQ(at(39, 59), drawn);
    EXPECT_EQ(at(40, 59), black);
    EXPECT_EQ(at(39, 60), black);
    EXPECT_EQ(at(19, 40), black);
    host.setPage(9, 0);
    // The format and buffer are the ones that just worked, so only the page can be at fault, and
    // the error is a DriverError, not a FrameError.
    EXPECT_THROW(host.frame(9, out, f), DriverError);
  }
}

}  // namespace
}  // namespace vga13

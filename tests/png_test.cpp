// Pages written as indexed PNG images and read back.
#include "tools/png.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/host.h"
#include "machine/dac.h"
#include "tests/temp_dir.h"
#include "tools/files.h"

namespace vga13 {
namespace {

// The 8-bit intensity of a 6-bit DAC value, rounded to nearest.
uint8_t eightBit(uint8_t v) { return uint8_t(std::lround(v * 255.0 / 63.0)); }

std::vector<uint8_t> patternPage() {
  std::vector<uint8_t> page(64000);
  // The product binds tighter than ^, so the byte is x ^ (y * 37), cut to 8 bits: pixel (5, 2) is
  // 5 ^ 74 = 79. Row 0 alone runs through all 256 values.
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t((i % 320) ^ (i / 320) * 37);
  return page;
}

TEST(Png, PixelsAreThePageBytesAndThePaletteIsTheDacScaled) {
  test::TempDir dir;
  Dac dac;
  // Entry 0: 0, 63, 32. Then a ramp of every 6-bit value over entries 1..64
  // (red v, green 63 - v, blue v / 2).
  dac.out(0x3C8, 0);
  // Three data writes complete an entry and the DAC steps to the next, so the ramp below starts at
  // entry 1 without another index write.
  for (uint8_t v : {0, 63, 32}) dac.out(0x3C9, v);
  for (uint8_t v = 0; v < 64; ++v)
    for (uint8_t c : {v, uint8_t(63 - v), uint8_t(v / 2)}) dac.out(0x3C9, c);

  const std::vector<uint8_t> page = patternPage();
  const std::string path = (dir / "page.png").string();
  writePagePng(path, page, dac.state());
  IndexedImage img = readIndexedPng(path);

  ASSERT_EQ(img.width, 320u);
  ASSERT_EQ(img.height, 200u);
  EXPECT_EQ(img.pixels, page);
  ASSERT_EQ(img.palette.size(), 768u);
  EXPECT_EQ(img.palette[0], 0);
  EXPECT_EQ(img.palette[1], 255);
  // 32 * 255 / 63 is 129.52, so cutting instead of rounding would give 129.
  EXPECT_EQ(img.palette[2], 130);
  for (unsigned v = 0; v < 64; ++v) {
    SCOPED_TRACE("6-bit value " + std::to_string(v));
    // Entry 0 is taken, so value v sits in entry 1 + v; v = 63 is entry 64, palette byte 192.
    EXPECT_EQ(img.palette[3 * (1 + v)], eightBit(uint8_t(v)));
    EXPECT_EQ(img.palette[3 * (1 + v) + 1], eightBit(uint8_t(63 - v)));
    EXPECT_EQ(img.palette[3 * (1 + v) + 2], eightBit(uint8_t(v / 2)));
  }
  // Entries not written keep the power-up colours.
  for (unsigned i = 3 * 65; i < 768; ++i)
    ASSERT_EQ(img.palette[i], eightBit(defaultVgaPalette()[i])) << "palette byte " << i;
}

TEST(Png, UnwrittenDacGivesTheDefaultVgaPalette) {
  test::TempDir dir;
  Host host;
  // The colours below hold only for a DAC nobody has written to, so a host that loads a palette at
  // start must stop the test here.
  ASSERT_FALSE(host.dac().written());
  host.setCurrentPage(0);
  host.fillRect(0, 0, 319, 199, 15);
  // Drawn after the fill, which would otherwise cover it. Pixels 0 and 1 then differ, which shows
  // that the rows start at the right byte.
  host.putPixel(0, 0, 1);
  const std::string path = (dir / "page.png").string();
  writePagePng(path, host.pageBytes(0), host.dac().state());
  IndexedImage img = readIndexedPng(path);

  EXPECT_EQ(img.pixels[0], 1);
  EXPECT_EQ(img.pixels[1], 15);
  EXPECT_EQ(img.pixels[63999], 15);
  ASSERT_EQ(img.palette.size(), 768u);
  auto rgb = [&](unsigned i) {
    return std::vector<int>{img.palette[3 * i], img.palette[3 * i + 1], img.palette[3 * i + 2]};
  };
  EXPECT_EQ(rgb(0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(rgb(1), (std::vector<int>{0, 0, 170}));
  // The 6-bit levels 42 and 21 scale exactly to 170 and 85. Entry 6 has its green halved, so it is
  // brown and not dark yellow.
  EXPECT_EQ(rgb(6), (std::vector<int>{170, 85, 0}));
  EXPECT_EQ(rgb(7), (std::vector<int>{170, 170, 170}));
  EXPECT_EQ(rgb(8), (std::vector<int>{85, 85, 85}));
  EXPECT_EQ(rgb(15), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(rgb(31), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(rgb(32), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(rgb(40), (std::vector<int>{255, 0, 0}));
  for (unsigned i = 248; i < 256; ++i) EXPECT_EQ(rgb(i), (std::vector<int>{0, 0, 0})) << i;
}

TEST(Png, RefusesWhatItCannotWrite) {
  test::TempDir dir;
  // One byte short of 320 * 200, the nearest size that has to be refused.
  const std::vector<uint8_t> shortPage(63999);
  EXPECT_THROW(writePagePng((dir / "a.png").string(), shortPage, defaultVgaPalette()), PngError);
  // The parent folder is never created, so the file cannot be opened for writing.
  const std::string noDir = (dir / "missing" / "a.png").string();
  // Caught by hand because the status and the path in the message are checked as well as the type.
  try {
    writePagePng(noDir, patternPage(), defaultVgaPalette());
    ADD_FAILURE() << "nothing thrown";
  } catch (const WriteError& e) {
    EXPECT_EQ(e.status, 73);
    EXPECT_NE(std::string(e.what()).find(noDir), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vga13

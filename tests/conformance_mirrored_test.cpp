// Mirrored sprite drawing, plain and recoloured, through the driver's binary
// interface: every draw is checked over all of memory, against the model or
// against DrawSprite of the flipped sprite.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/frame/layout.h"
#include "tests/fixture.h"

namespace vga13::test {
namespace {

using Pixels = std::vector<std::vector<uint8_t>>;  // rows of pixels

constexpr FarPointer kSprite{0x0000, 0xA000};
constexpr FarPointer kFlipped{0x0000, 0xB000};
constexpr FarPointer kColors{0x0000, 0xC000};

// A RunSprite of the given pixels (rows a multiple of 8 wide).
Bytes runSprite(const Pixels& px) {
  uint8_t h = uint8_t(px.size()), w = uint8_t(px[0].size() / 8);
  Bytes out = {0, h, w, h};
  for (const auto& row : px) {
    for (size_t i = 0; i < row.size();) {
      if (row[i]) {
        out.push_back(row[i++]);
        continue;
      }
      size_t n = 0;
      while (i < row.size() && row[i] == 0) ++i, ++n;
      while (n > 255) out.insert(out.end(), {0, 255}), n -= 255;
      out.insert(out.end(), {0, uint8_t(n)});
    }
  }
  return out;
}

// A PackedSprite of 4-bit values with its colour table.
Bytes packedSprite(const Pixels& nibbles, const std::array<uint8_t, 16>& table) {
  uint8_t h = uint8_t(nibbles.size()), w = uint8_t(nibbles[0].size() / 8);
  Bytes out = {1, h, w, h};
  out.insert(out.end(), table.begin(), table.end());
  for (const auto& row : nibbles)
    for (size_t i = 0; i < row.size(); i += 2) out.push_back(uint8_t(row[i] << 4 | row[i + 1]));
  return out;
}

Pixels flip(Pixels px) {
  for (auto& row : px) std::reverse(row.begin(), row.end());
  return px;
}

class Mirrored : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (IsSkipped()) return;
    host->setCurrentPage(0);
  }
  void put(FarPointer at, const Bytes& b) { host->mem().write(at.linear(), b); }
  void setPage(const Bytes& b) { std::copy(b.begin(), b.end(), host->pageBytes(0).begin()); }
  uint16_t ripplePhase() { return host->mem().rd16(host->driverSegment(), layout::kRipplePhase); }
  // Linear address of pixel (x, y) of page 0.
  uint32_t pixelAt(int x, int y) { return linear(host->page(0), uint16_t(320 * y + x)); }

  void drawMirrored(FarPointer sprite, int x, int y) {
    call<Slot::DrawSpriteMirrored>({0, sprite.off, sprite.seg, U(x), U(y)});
  }
  void drawRecoloredMirrored(FarPointer sprite, int x, int y) {
    call<Slot::DrawPackedSpriteRecoloredMirrored>({0, sprite.off, sprite.seg, U(x), U(y)});
  }
  void drawPlain(FarPointer sprite, int x, int y) { call<Slot::DrawSprite>({0, sprite.off, sprite.seg, U(x), U(y)}); }
};

// The worked examples: each sprite drawn once into a cleared page; only the
// listed columns of row y change.
TEST_P(Mirrored, WorkedExamples) {
  const Pixels literals = {{1, 2, 3, 4, 5, 6, 7, 8}};
  const Pixels skipThenLiterals = {{0, 0, 0, 0, 0, 11, 12, 13}};
  const Pixels packed = {{1, 2, 3, 4, 5, 6, 7, 8}};
  std::array<uint8_t, 16> table{};
  for (int i = 0; i < 16; ++i) table[i] = uint8_t(10 + i);
  std::array<uint8_t, 16> substitute{};
  for (int i = 0; i < 16; ++i) substitute[i] = uint8_t(20 + i);

  struct Case {
    const char* what;
    Bytes sprite;
    bool recolored;
    int16_t window[4];
    int16_t x;
    int firstColumn;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"run, whole", runSprite(literals), false, {0, 40, 0, 200}, 100, 100, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"run, cut at the left", runSprite(literals), false, {2, 40, 0, 200}, 13, 16, {5, 4, 3, 2, 1}},
      {"run, skip run across the right cut", runSprite(skipThenLiterals), false, {2, 5, 0, 200}, 35, 35, {13, 12, 11}},
      {"packed, whole", packedSprite(packed, table), false, {0, 40, 0, 200}, 40, 40, {18, 17, 16, 15, 14, 13, 12, 11}},
      {"packed, odd cut at the left",
       packedSprite(packed, table),
       false,
       {2, 40, 0, 200},
       13,
       16,
       {15, 14, 13, 12, 11}},
      {"packed, odd cut at the right",
       packedSprite(packed, table),
       false,
       {0, 2, 0, 200},
       9,
       9,
       {18, 17, 16, 15, 14, 13, 12}},
      {"packed, one column left", packedSprite(packed, table), false, {2, 40, 0, 200}, 9, 16, {11}},
      {"recoloured, whole",
       packedSprite(packed, table),
       true,
       {0, 40, 0, 200},
       40,
       40,
       {28, 27, 26, 25, 24, 23, 22, 21}},
      {"recoloured, cut at the left", packedSprite(packed, table), true, {2, 40, 0, 200}, 13, 16, {25, 24, 23, 22, 21}},
      {"recoloured, cut at the right",
       packedSprite(packed, table),
       true,
       {0, 2, 0, 200},
       9,
       9,
       {28, 27, 26, 25, 24, 23, 22}},
  };
  put(kColors, Bytes(substitute.begin(), substitute.end()));
  host->setSpriteColors(kColors);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host->clearPage();
    put(kSprite, c.sprite);
    host->setSpriteClip(c.window[0], c.window[1], c.window[2], c.window[3]);
    MachineState expected = snapshot();
    for (size_t i = 0; i < c.expected.size(); ++i) expected[pixelAt(c.firstColumn + int(i), 7)] = c.expected[i];
    if (c.recolored) drawRecoloredMirrored(kSprite, c.x, 7);
    else drawMirrored(kSprite, c.x, 7);
    expectMemory(expected);
  }
}

// A row whose single skip run covers both cuts draws nothing, and the next
// row is still decoded from its own first code.
TEST_P(Mirrored, SkipRunAcrossBothCutsKeepsTheNextRow) {
  Pixels px(2, std::vector<uint8_t>(16, 0));
  for (int i = 0; i < 16; ++i) px[1][i] = uint8_t(i + 1);
  put(kSprite, runSprite(px));
  host->clearPage();
  host->setSpriteClip(1, 2, 0, 200);
  MachineState expected = snapshot();
  for (int c = 8; c <= 15; ++c) expected[pixelAt(c, 1)] = uint8_t(13 - (c - 8));
  drawMirrored(kSprite, 5, 0);
  expectMemory(expected);
}

// Cut at the top: sprite row 3 lands on the window's top row.
TEST_P(Mirrored, CutAtTheTop) {
  Pixels px(5, std::vector<uint8_t>(8, 0));
  for (int r = 0; r < 5; ++r) px[r][0] = uint8_t(r + 1);
  put(kSprite, runSprite(px));
  host->clearPage();
  host->setSpriteClip(0, 40, 10, 200);
  drawMirrored(kSprite, 0, 7);
  EXPECT_EQ(host->getPixel(7, 10), 4);
  EXPECT_EQ(host->getPixel(7, 11), 5);
  EXPECT_EQ(host->getPixel(7, 9), 0);
}

// For random sprites, windows and positions, a mirrored draw is DrawSprite
// of the left-right flipped sprite, under every effect but the ripple.
TEST_P(Mirrored, EqualsDrawingTheFlippedSprite) {
  std::mt19937 rng(1234);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Bytes remap(256);
  for (int i = 0; i < 256; ++i) remap[i] = uint8_t(i * 7 + 3);
  put(kColors, remap);
  host->setRemapTable(kColors);
  Bytes background(64000);
  for (auto& b : background) b = uint8_t(pick(0, 255));

  for (int round = 0; round < 48; ++round) {
    SCOPED_TRACE(round);
    int w = pick(1, 5), h = pick(1, 12);
    bool run = round % 2 == 0;
    Pixels px(h, std::vector<uint8_t>(8 * w));
    for (auto& row : px)
      for (auto& p : row) p = uint8_t(pick(0, 2) == 0 ? 0 : pick(run ? 1 : 0, run ? 255 : 15));
    std::array<uint8_t, 16> table{};
    for (auto& t : table) t = uint8_t(pick(0, 3) == 0 ? 0 : pick(1, 255));
    Bytes sprite = run ? runSprite(px) : packedSprite(px, table);
    Bytes flipped = run ? runSprite(flip(px)) : packedSprite(flip(px), table);
    put(kSprite, sprite);
    put(kFlipped, flipped);
    int left = pick(0, 39), right = pick(left, 40), top = pick(0, 199), bottom = pick(top, 200);
    host->setSpriteClip(int16_t(left), int16_t(right), int16_t(top), int16_t(bottom));
    int16_t x = int16_t(pick(-50, 330)), y = int16_t(pick(-20, 210));
    int effect = round % 3;  // plain, remap twice, shadow
    host->setRemapPasses(effect == 0 ? 0 : effect == 1 ? 2 : 1);
    host->setShadowMode(effect == 2 ? 1 : 0);

    setPage(background);
    drawPlain(kFlipped, x, y);
    const MachineState viaFlipped = snapshot();
    setPage(background);
    drawMirrored(kSprite, x, y);
    expectMemory(viaFlipped);
    if (!run) {
      SCOPED_TRACE("recoloured through an equal table");
      put(kColors, Bytes(table.begin(), table.end()));
      host->setSpriteColors(kColors);
      put(kColors, remap);
      setPage(background);
      drawRecoloredMirrored(kSprite, x, y);
      expectMemory(viaFlipped);
    }
  }
}

// Records that run past offset 0xFFFF go on at offset 0 of their segment,
// whichever way their rows are read: a mirrored draw of such a record is
// still DrawSprite of the flipped sprite lying clear of the segment's end.
TEST_P(Mirrored, RecordsWrappingAtTheSegmentEnd) {
  std::mt19937 rng(77);
  Pixels px(9, std::vector<uint8_t>(24));
  for (auto& row : px)
    for (auto& p : row) p = uint8_t(rng() % 3 == 0 ? 0 : 1 + rng() % 15);
  std::array<uint8_t, 16> table{};
  for (int i = 1; i < 16; ++i) table[size_t(i)] = uint8_t(0x30 + i);
  host->setSpriteClip(0, 40, 0, 200);
  for (bool run : {true, false}) {
    const Bytes sprite = run ? runSprite(px) : packedSprite(px, table);
    put(kFlipped, run ? runSprite(flip(px)) : packedSprite(flip(px), table));
    for (int tail : {1, 4, 13, 21, 22, 27, 40, 64, 70, 100}) {
      SCOPED_TRACE(std::string(run ? "RunSprite " : "PackedSprite ") + std::to_string(tail) + " bytes before the end");
      const FarPointer at{uint16_t(0x10000 - tail), 0xD000};
      for (size_t i = 0; i < sprite.size(); ++i) host->mem().wr8(at.seg, uint16_t(at.off + i), sprite[i]);
      for (auto [x, y] : {std::pair{3, 2}, {-5, 50}, {301, 190}}) {
        SCOPED_TRACE("at " + std::to_string(x) + "," + std::to_string(y));
        setPage(Bytes(64000, 0x11));
        drawPlain(kFlipped, x, y);
        const MachineState want = snapshot();
        setPage(Bytes(64000, 0x11));
        drawMirrored(at, x, y);
        expectMemory(want);
      }
    }
  }
}

// The ripple follows the store order: a RunSprite row right to left, so all
// eight pixels of the literals 1..8 take the colour page column 107 held;
// DrawSprite stores left to right and samples every second column.
TEST_P(Mirrored, RippleFollowsTheStoreOrder) {
  put(kSprite, runSprite({{1, 2, 3, 4, 5, 6, 7, 8}}));
  host->saveSpriteClipFull();
  host->setShadowMode(1);
  host->setRemapPasses(0);
  Bytes background(64000);
  for (int c = 0; c < 320; ++c) background[c] = uint8_t(100 + c % 100);

  host->mem().wr16(host->driverSegment(), layout::kRipplePhase, 0);
  setPage(background);
  drawMirrored(kSprite, 100, 0);
  for (int c = 100; c <= 107; ++c) EXPECT_EQ(host->getPixel(int16_t(c), 0), background[107]) << c;
  EXPECT_EQ(ripplePhase(), 8);

  host->mem().wr16(host->driverSegment(), layout::kRipplePhase, 0);
  setPage(background);
  drawPlain(kSprite, 100, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(host->getPixel(int16_t(100 + i), 0), background[100 + 2 * i]) << i;
}

// The recoloured mirrored drawer seeds the ripple from x at every call, also
// for a RunSprite, which it does not draw.
TEST_P(Mirrored, RecoloredMirroredSeedsTheRippleFromX) {
  host->saveSpriteClipFull();
  put(kSprite, runSprite({{1, 2, 3, 4, 5, 6, 7, 8}}));
  host->clearPage();
  const MachineState cleared = snapshot();
  drawRecoloredMirrored(kSprite, 77, 0);
  expectMemory(cleared);
  EXPECT_EQ(ripplePhase(), 77);

  std::array<uint8_t, 16> table{};
  table.fill(9);
  put(kSprite, packedSprite({{1, 1, 1, 1, 1, 1, 1, 1}}, table));
  put(kColors, Bytes(16, 9));
  host->setSpriteColors(kColors);
  host->setShadowMode(1);
  Bytes background(64000);
  for (int c = 0; c < 320; ++c) background[320 * 5 + c] = uint8_t(c);
  setPage(background);
  drawRecoloredMirrored(kSprite, -5, 5);  // phase 0xFFFB: p = 3 first
  EXPECT_EQ(host->getPixel(0, 5), 3);     // stored pixels are columns 0..2
  EXPECT_EQ(host->getPixel(1, 5), 5);
  EXPECT_EQ(host->getPixel(2, 5), 7);
  EXPECT_EQ(ripplePhase(), 6);
}

VGA13_ALL_CPUS(Mirrored);

}  // namespace
}  // namespace vga13::test

// Sprite drawing through the driver's binary interface: both record
// encodings, the sprite clip window and its saved copy, the pixel store's
// colour effects and the recoloured packed drawer. Each draw is checked over
// all of memory against the reference renderer of sprite_builder.h applied
// to a snapshot, so a stray store anywhere shows up too.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "driver/frame/layout.h"
#include "host/memory_map.h"
#include "tests/page_model.h"
#include "tests/sprite_builder.h"

namespace vga13::test {
namespace {

using model::pattern;

// Where the tests keep their host data.
constexpr FarPointer kSprite{0x0000, 0xA000};
constexpr uint16_t kEdgeSegment = 0xB000;  // records at its end wrap to its start
constexpr FarPointer kRemapSource{0x0000, 0xD000};
constexpr FarPointer kColorSource{0x0100, 0xD000};

constexpr Window kWholePage{0, 40, 0, 200};

// A permutation with no fixed point, so every remap pass shows.
std::array<uint8_t, 256> shuffledTable() {
  std::array<uint8_t, 256> t{};
  for (unsigned k = 0; k < 256; ++k) t[k] = uint8_t(k * 37 + 11);
  return t;
}

// A packed sprite with a table in which entries 0 and 7 are transparent,
// filled with stretches of random length and value.
Nibbles stretchySprite(int units, int h, std::mt19937& rng) {
  Nibbles n(units, h);
  for (unsigned i = 0; i < 16; ++i) n.table[i] = uint8_t(0x40 + 11 * i);
  n.table[0] = n.table[7] = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < units * 8;) {
      const uint8_t v = uint8_t(rng() % 16);
      for (int len = 1 + int(rng() % 13); len > 0 && x < units * 8; --len) n.at(x++, y) = v;
    }
  return n;
}

// A packed sprite from rows of 16 characters: '.' is value 0, hex digits
// are their value. Entries 0 and 5 of the table are transparent.
Nibbles spriteFromRows(std::initializer_list<const char*> rows) {
  Nibbles n(2, int(rows.size()));
  for (unsigned i = 0; i < 16; ++i) n.table[i] = uint8_t(0x30 + i);
  n.table[0] = n.table[5] = 0;
  int y = 0;
  for (const char* r : rows) {
    for (int x = 0; x < 16; ++x) {
      const char ch = r[x];
      n.at(x, y) = uint8_t(ch == '.' ? 0 : ch <= '9' ? ch - '0' : ch - 'a' + 10);
    }
    ++y;
  }
  return n;
}

std::string where(int x, int y) { return "at (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }
std::string name(const Window& w) {
  return "window (" + std::to_string(w.left) + ", " + std::to_string(w.right) + ", " + std::to_string(w.top) + ", " +
         std::to_string(w.bottom) + ")";
}

class Sprites : public model::PageModelTest {
 protected:
  // Page number 0x25 is pair 2 of 37 mod 32: sprites land on PageTable word 4.
  static constexpr uint16_t kPage = 0x25;
  static constexpr unsigned kWord = 4;

  void SetUp() override {
    PageModelTest::SetUp();
    if (IsSkipped()) return;
    // The host data segments get content too.
    for (uint16_t seg = kSprite.seg; seg < map::kHeapSegment; seg = uint16_t(seg + 0x1000))
      for (uint32_t i = 0; i < 0x10000; ++i) host->mem().wr8(seg, uint16_t(i), pattern(seg >> 12, i));
  }

  uint8_t* pageIn(MachineState& m, uint16_t pageArg) { return &m[linear(host->page(pageArg & 0x1E), 0)]; }

  // Draws the record at sp with DrawSprite or DrawPackedSpriteRecolored and
  // checks memory against the model drawing `shown` (the colours the record
  // shows through that drawer; empty when it draws nothing). Every byte of
  // the page changes first (b -> 13b + 0x5B has no fixed point), so a store
  // that an earlier draw made at the same place does not hide a missing one.
  // Returns the page as it was before.
  Bytes expectDraw(Slot slot, FarPointer sp, const Pixels& shown, int x, int y, uint16_t page = kPage) {
    auto bytes = host->pageBytes(page & 0x1E);
    for (uint8_t& b : bytes) b = uint8_t(b * 13 + 0x5B);
    Bytes before(bytes.begin(), bytes.end());
    MachineState expected = snapshot();
    if (slot == Slot::DrawPackedSpriteRecolored) s_.phase = U(x);
    renderModel(pageIn(expected, page), shown, x, y, s_);
    call(slot, {page, sp.off, sp.seg, U(x), U(y)});
    expectMemory(expected);
    return before;
  }

  void setClip(const Window& w) {
    call<Slot::SetSpriteClip>({U(w.left), U(w.right), U(w.top), U(w.bottom)});
    s_.window = w;
  }
  // Sets RemapPasses and ShadowMode; both keep the low byte of the word.
  void setEffect(uint16_t passes, uint16_t shadow) {
    call<Slot::SetRemapPasses>({passes});
    call<Slot::SetShadowMode>({shadow});
    s_.passes = uint8_t(passes);
    s_.shadow = uint8_t(shadow);
  }
  void loadRemap(const std::array<uint8_t, 256>& t) {
    place(host->mem(), kRemapSource, Bytes(t.begin(), t.end()));
    call<Slot::SetRemapTable>({kRemapSource.off, kRemapSource.seg});
    s_.remap = t;
  }
  void loadColors(const std::array<uint8_t, 16>& t) {
    place(host->mem(), kColorSource, Bytes(t.begin(), t.end()));
    call<Slot::SetSpriteColors>({kColorSource.off, kColorSource.seg});
    colors_ = t;
  }

  // The driver's working space behind its image (RemapTable, ColorIndexMap,
  // SpriteColorTable).
  Bytes workSpace() {
    auto w = host->mem().range(linear(host->driverSegment(), host->imageSize()), layout::kWorkSize);
    return Bytes(w.begin(), w.end());
  }
  // RipplePhase as the driver keeps it in its image.
  uint16_t ripplePhase() { return host->mem().rd16(host->driverSegment(), layout::kRipplePhase); }

  SpriteState s_;
  std::array<uint8_t, 16> colors_{};
};
VGA13_ALL_CPUS(Sprites);

// --- The clip window ---------------------------------------------------------------

TEST_P(Sprites, NothingIsDrawnUntilTheWindowIsSet) {
  std::mt19937 rng(7);
  const Nibbles n = stretchySprite(4, 20, rng);
  const FarPointer packed = kSprite, run{0x8000, kSprite.seg};
  place(host->mem(), packed, packedRecord(n));
  place(host->mem(), run, runRecord(colours(n)));
  loadColors(n.table);
  const Pixels none;
  for (auto [x, y] : {std::pair{0, 0}, {100, 50}, {-4, -4}, {300, 190}}) {
    SCOPED_TRACE(where(x, y));
    expectDraw(Slot::DrawSprite, packed, none, x, y);
    expectDraw(Slot::DrawSprite, run, none, x, y);
    expectDraw(Slot::DrawPackedSpriteRecolored, packed, none, x, y);
  }
  // Restoring before any save brings back the all-zero window of loading.
  setClip(kWholePage);
  call<Slot::RestoreSpriteClip>();
  expectDraw(Slot::DrawSprite, packed, none, 10, 10);
  call<Slot::SaveSpriteClipFull>();
  s_.window = kWholePage;
  expectDraw(Slot::DrawSprite, packed, colours(n), 10, 10);
}

// The window is observed through a sprite that covers the whole page, in a
// new colour for every case.
TEST_P(Sprites, SaveAndRestoreKeepOneCopyOfTheWindow) {
  Nibbles n(40, 200);
  for (uint8_t& v : n.v) v = 1;

  enum Op { Set1234, Set5678, SetWild, Save, Restore };
  struct Case {
    std::vector<Op> ops;
    Window shown;
  };
  const Case cases[] = {
      {{Set1234, Save}, kWholePage},
      {{Set1234, Save, Save, Restore}, kWholePage},
      {{Set1234, Save, Restore, Restore}, {1, 2, 3, 4}},
      {{Set1234, Save, Set5678, Restore}, {1, 2, 3, 4}},
      {{Set1234, Save, Set5678, Restore, Set5678, Restore}, {1, 2, 3, 4}},
      {{Set5678, Save, Restore}, {5, 6, 7, 8}},
      {{SetWild, Save, Set1234, Restore}, {-3, 45, -7, 260}},
  };
  uint8_t colour = 0x20;
  for (const Case& c : cases) {
    SCOPED_TRACE("case shows " + name(c.shown));
    for (Op op : c.ops) {
      if (op == Set1234) call<Slot::SetSpriteClip>({1, 2, 3, 4});
      if (op == Set5678) call<Slot::SetSpriteClip>({5, 6, 7, 8});
      if (op == SetWild) call<Slot::SetSpriteClip>({U(-3), 45, U(-7), 260});
      if (op == Save) call<Slot::SaveSpriteClipFull>();
      if (op == Restore) call<Slot::RestoreSpriteClip>();
    }
    s_.window = c.shown;
    n.table[1] = ++colour;
    place(host->mem(), kSprite, packedRecord(n));
    expectDraw(Slot::DrawSprite, kSprite, colours(n), 0, 0);
  }
}

// Windows inside, across and outside the page; the drawers cut a window to
// the page, so no store ever leaves it.
TEST_P(Sprites, WindowEdgesAreColumnUnitsAndRowsAndStayInsideThePage) {
  std::mt19937 rng(11);
  const Nibbles n = stretchySprite(8, 48, rng);
  const FarPointer packed = kSprite, run{0x4000, kSprite.seg};
  place(host->mem(), packed, packedRecord(n));
  place(host->mem(), run, runRecord(colours(n)));
  const Window windows[] = {
      {2, 5, 10, 20},     {0, 40, 0, 200},        {5, 5, 0, 200},         {6, 3, 0, 200},
      {0, 40, 50, 50},    {0, 40, 60, 40},        {-3, 45, -7, 260},      {-100, -50, 0, 200},
      {40, 41, 0, 200},   {0, 40, 200, 300},      {0, 40, -20, -1},       {38, 0x7FFF, 195, 0x7FFF},
      {39, 40, 199, 200}, {-32768, 1, -32768, 1}, {1, -32768, 1, -32768}, {0, 2000, 0, 2000},
  };
  const std::pair<int, int> positions[] = {{-20, -10}, {290, 170}, {-20, 170}, {290, -10},
                                           {100, 80},  {12, 7},    {38, 17},   {300, 195}};
  for (const Window& w : windows) {
    SCOPED_TRACE(name(w));
    setClip(w);
    for (auto [x, y] : positions) {
      SCOPED_TRACE(where(x, y));
      expectDraw(Slot::DrawSprite, packed, colours(n), x, y);
      expectDraw(Slot::DrawSprite, run, colours(n), x, y);
    }
  }
}

// --- Clipping of both encodings ---------------------------------------------------------

// Every horizontal and vertical offset of small sprites against two windows,
// one of them narrower than the sprite so rows are cut on both sides at
// once: skip runs and literal stretches straddle each cut, and packed rows
// start and end on either nibble.
TEST_P(Sprites, BothEncodingsMatchTheModelAtEveryCut) {
  const Nibbles n = spriteFromRows({
      ".....123..456789",  // a skip run of 5 first
      "................",  // one run over the whole row
      "123456789abcdef1",  // literals only
      "1..............2",
      "...12.....34a...",
      "1.2.3.4.5.6.7.8.",  // value 5 is transparent through the table
      "1234567.........",
      ".abcdefabcdefab.",
  });
  struct Drawn {
    const char* what;
    Slot slot;
    FarPointer at;
    Pixels shown;
  };
  std::vector<Drawn> sprites;
  const FarPointer packed{0x0000, kSprite.seg};
  place(host->mem(), packed, packedRecord(n));
  sprites.push_back({"packed", Slot::DrawSprite, packed, colours(n)});
  sprites.push_back({"packed, recoloured", Slot::DrawPackedSpriteRecolored, packed, colours(n)});
  loadColors(n.table);

  const FarPointer canonical{0x1000, kSprite.seg};
  place(host->mem(), canonical, runRecord(colours(n)));
  sprites.push_back({"run-coded", Slot::DrawSprite, canonical, colours(n)});

  // Codes no writer makes, yet every reader takes: runs of 0 pixels,
  // neighbouring runs, runs of 1 between literals.
  const FarPointer odd{0x2000, kSprite.seg};
  place(host->mem(), odd,
        runRecord(5, 2,
                  {0,  3,  0,  0,  0,  2,  11, 12, 0,  0,  0,  9,                                   //
                   0,  1,  0,  1,  0,  1,  0,  1,  13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,  //
                   30, 0,  14, 31,                                                                  //
                   40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55,                  //
                   60, 0,  1,  61, 0,  1,  62, 0,  1,  63, 0,  1,  64, 0,  1,  65, 0,  1,  66, 0,  0, 0, 1, 67, 0, 1}));
  sprites.push_back({"run-coded, odd codes", Slot::DrawSprite, odd, decodeRun(host->mem(), odd)});

  // Rows whose codes overshoot the row: the excess is dropped and the next
  // row starts at the next code.
  const FarPointer over{0x3000, kSprite.seg};
  place(host->mem(), over, runRecord(7, 2, {1,  2,   3,  4,  5,  0,  20,  // 5 + 20
                                            0,  30,                       // one run past both cuts
                                            6,  7,   8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 0, 200,  // 12 + 200
                                            0,  10,  20, 21, 22, 23, 24, 25,                          // exact
                                            0,  255,                                                  //
                                            0,  15,  0,  9,                                           // 15 + 9
                                            26, 27,  28, 29, 30, 31, 32, 33, 34, 35, 36, 0,  5}));
  sprites.push_back({"run-coded, overshooting rows", Slot::DrawSprite, over, decodeRun(host->mem(), over)});

  struct Sweep {
    Window w;
    int yForX, xForY;  // the fixed coordinate of each sweep
  };
  const Sweep sweeps[] = {{{2, 5, 10, 20}, 7, 13}, {{2, 3, 8, 30}, 6, 12}};
  for (const Sweep& sw : sweeps) {
    SCOPED_TRACE(name(sw.w));
    setClip(sw.w);
    const int L = sw.w.left * 8, R = sw.w.right * 8;
    for (const Drawn& d : sprites) {
      SCOPED_TRACE(d.what);
      for (int x = L - 17; x <= R + 1; ++x) {
        SCOPED_TRACE(where(x, sw.yForX));
        expectDraw(d.slot, d.at, d.shown, x, sw.yForX);
      }
      for (int y = sw.w.top - 9; y <= sw.w.bottom + 1; ++y) {
        SCOPED_TRACE(where(sw.xForY, y));
        expectDraw(d.slot, d.at, d.shown, sw.xForY, y);
      }
      if (HasFailure()) return;
    }
  }
}

// Sprites as wide and as high as the page, at the page's edges.
TEST_P(Sprites, PageSizedSpritesLoseExactlyTheColumnOrRowMovedOff) {
  Nibbles n(40, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) n.at(x, y) = uint8_t(1 + (x * 3 + y) % 15);
  for (unsigned i = 0; i < 16; ++i) n.table[i] = uint8_t(0x80 + i);
  const FarPointer run{0x0000, kSprite.seg}, packed{0x0000, uint16_t(kSprite.seg + 0x1000)};
  place(host->mem(), run, runRecord(colours(n)));  // 64,004 bytes
  place(host->mem(), packed, packedRecord(n));
  setClip(kWholePage);
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {-319, -199}, {319, 199}}) {
    SCOPED_TRACE(where(x, y));
    expectDraw(Slot::DrawSprite, run, colours(n), x, y);
    expectDraw(Slot::DrawSprite, packed, colours(n), x, y);
  }
}

// Transparent stretches longer than 255 pixels take two runs; the cuts fall
// inside either of them.
TEST_P(Sprites, LongSkipRunsAcrossTheCuts) {
  Pixels p(320, 4);
  for (int x = 300; x < 320; ++x) p.at(x, 0) = uint8_t(x);
  for (int x = 0; x < 20; ++x) p.at(x, 1) = uint8_t(x + 1);
  for (int x = 0; x < 10; ++x) p.at(x, 3) = uint8_t(0x70 + x);
  for (int x = 266; x < 320; ++x) p.at(x, 3) = uint8_t(x);
  const Bytes record = runRecord(p);
  // The writers' form: 300 transparent pixels are 0, 255, 0, 45, and a fully
  // transparent row of 320 is 0, 255, 0, 65.
  ASSERT_EQ(Bytes(record.begin() + 4, record.begin() + 8), (Bytes{0, 255, 0, 45}));
  ASSERT_EQ(Bytes(record.begin() + 52, record.begin() + 56), (Bytes{0, 255, 0, 65}));
  place(host->mem(), kSprite, record);
  for (const Window& w : {kWholePage, Window{1, 39, 0, 200}, Window{33, 35, 0, 200}}) {
    SCOPED_TRACE(name(w));
    setClip(w);
    for (int x : {-300, -290, -256, -255, -254, -30, -10, -1, 0, 5, 250, 263, 300}) {
      SCOPED_TRACE(where(x, 20));
      expectDraw(Slot::DrawSprite, kSprite, p, x, 20);
    }
  }
}

// Type 0 is a run-coded record, any other type a packed one; the height's
// copy in byte 3 is not read.
TEST_P(Sprites, TypeByteAndHeightCopy) {
  std::mt19937 rng(3);
  Nibbles n = stretchySprite(3, 9, rng);
  n.table[0] = 17;  // opaque: transparency belongs to the table entry
  setClip(kWholePage);
  loadColors(n.table);
  for (uint8_t type : {1, 2, 0x80, 0xFF}) {
    for (uint8_t copy : {9, 0, 200}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", height copy " + std::to_string(copy));
      n.type = type;
      Bytes rec = packedRecord(n);
      rec[3] = copy;
      place(host->mem(), kSprite, rec);
      expectDraw(Slot::DrawSprite, kSprite, colours(n), 5 + type % 7, 3);
      expectDraw(Slot::DrawPackedSpriteRecolored, kSprite, colours(n), 40, 50);
    }
  }
  Bytes rec = runRecord(colours(n));
  rec[3] = 255;
  place(host->mem(), kSprite, rec);
  expectDraw(Slot::DrawSprite, kSprite, colours(n), 7, 100);
}

TEST_P(Sprites, DrawsOnTheEvenPageOfThePageArgumentsPair) {
  std::mt19937 rng(5);
  const Nibbles n = stretchySprite(2, 6, rng);
  place(host->mem(), kSprite, packedRecord(n));
  setClip(kWholePage);
  for (uint16_t page : {0, 1, 3, 0x21, 0x25, 7, 0xFFE6}) {
    SCOPED_TRACE("page " + std::to_string(page));
    expectDraw(Slot::DrawSprite, kSprite, colours(n), 30, 40, page);
  }
}

// Positions far from the page draw nothing, whatever 16-bit differences
// with the window's edges would overflow to; near the page they draw the
// part that lies inside.
TEST_P(Sprites, PositionsAcrossTheWholeCoordinateRange) {
  Nibbles n(255, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 2040; ++x) n.at(x, y) = uint8_t((x + y) % 16);
  for (unsigned i = 0; i < 16; ++i) n.table[i] = uint8_t(0x90 + i);
  Pixels p(2040, 255);
  for (int y = 0; y < 255; ++y)
    for (int x = 0; x < 2040; x += 1 + (x + y) % 97) p.at(x, y) = uint8_t(1 + (x ^ y) % 255);
  p.at(2039, 254) = p.at(0, 0) = 0xEE;
  const FarPointer packed{0x0000, kSprite.seg}, run{0x0000, uint16_t(kSprite.seg + 0x1000)};
  place(host->mem(), packed, packedRecord(n));  // 65,300 bytes
  place(host->mem(), run, runRecord(p));
  const std::pair<int, int> positions[] = {{-2039, -254},  {-2039, -63},  {-2040, 0},   {0, -255},     {319, 199},
                                           {320, 0},       {0, 200},      {-32768, 0},  {0, -32768},   {-32768, -32768},
                                           {32767, 32767}, {32767, 0},    {0, 32767},   {-30000, 100}, {100, -32000},
                                           {32000, 5},     {-32768, 150}, {-1800, -200}};
  for (const Window& w : {kWholePage, Window{39, 40, 199, 200}, Window{0, 1, 0, 1}}) {
    SCOPED_TRACE(name(w));
    setClip(w);
    for (auto [x, y] : positions) {
      SCOPED_TRACE(where(x, y));
      expectDraw(Slot::DrawSprite, packed, colours(n), x, y);
      expectDraw(Slot::DrawSprite, run, p, x, y);
    }
  }
}

TEST_P(Sprites, ZeroHeightOrWidthDrawsNothing) {
  const Pixels none;
  setClip({0, 40, 10, 200});
  loadColors({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Bytes filler(600, 0x33);  // what would be rows, were the sizes read otherwise
  for (auto [h, units] : {std::pair{0, 2}, {2, 0}, {0, 0}, {0, 255}, {255, 0}}) {
    for (uint8_t type : {0, 1}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(h) + " rows of " + std::to_string(units) +
                   " units");
      Bytes rec = header(type, h, units);
      rec.insert(rec.end(), filler.begin(), filler.end());
      place(host->mem(), kSprite, rec);
      for (auto [x, y] : {std::pair{0, 0}, {8, 20}, {8, -5}, {-3, 5}}) {
        SCOPED_TRACE(where(x, y));
        expectDraw(Slot::DrawSprite, kSprite, none, x, y);
        expectDraw(Slot::DrawPackedSpriteRecolored, kSprite, none, x, y);
      }
    }
  }
}

// --- Records the driver must read with care -----------------------------------------------------

// A record that runs past offset 0xFFFF continues at offset 0 of its own
// segment; the bytes at the linear address beyond hold something else.
TEST_P(Sprites, RecordsAtTheEndOfTheirSegmentWrapToItsStart) {
  std::mt19937 rng(13);
  const Nibbles n = stretchySprite(3, 10, rng);
  loadColors(n.table);
  setClip({1, 39, 5, 195});
  const Bytes run = runRecord(colours(n)), packed = packedRecord(n);
  for (uint16_t tail : {1, 2, 3, 4, 5, 12, 19, 20, 21, 60}) {
    SCOPED_TRACE(std::to_string(tail) + " bytes before the segment's end");
    const FarPointer at{uint16_t(0x10000 - tail), kEdgeSegment};
    place(host->mem(), at, run);
    expectDraw(Slot::DrawSprite, at, colours(n), 4, 3);
    expectDraw(Slot::DrawSprite, at, colours(n), 100, 60);
    place(host->mem(), at, packed);
    expectDraw(Slot::DrawSprite, at, colours(n), 5, 190);
    expectDraw(Slot::DrawPackedSpriteRecolored, at, colours(n), 101, 61);
  }
}

// Runs of 0 pixels move nothing on; after 16,384 of them in one call the
// drawing stops, so no record keeps the driver going for ever.
TEST_P(Sprites, EmptyRunsStopTheDrawingAfter16384) {
  setClip(kWholePage);
  for (int runs : {16383, 16384}) {
    SCOPED_TRACE(std::to_string(runs) + " empty runs");
    Bytes codes{0x51};
    for (int i = 0; i < runs; ++i) codes.insert(codes.end(), {0, 0});
    codes.insert(codes.end(), {0x52, 0, 6, 0x53, 0x54, 0, 6, 0x55, 0x56});
    place(host->mem(), kSprite, runRecord(2, 1, codes));
    Pixels shown(8, 2);
    shown.at(0, 0) = 0x51;
    if (runs < 16384) {
      shown.at(1, 0) = 0x52;
      shown.at(0, 1) = 0x53;
      shown.at(1, 1) = 0x54;
    }
    expectDraw(Slot::DrawSprite, kSprite, shown, 10, 10);
  }
}

// Records with no sound reading at all: a segment of zeros (empty runs only),
// of one literal colour, or of random bytes, under the largest header, at
// the end of the segment. The driver reads only that segment, stores only
// inside the window and returns.
TEST_P(Sprites, MalformedRunSpritesStayInsideTheirSegmentAndThePage) {
  const FarPointer at{0xFFFC, kEdgeSegment};
  std::mt19937 rng(17);
  for (int fill : {0x00, 0xC4, -1}) {
    SCOPED_TRACE("segment filled with " + std::to_string(fill));
    auto seg = host->mem().range(linear(kEdgeSegment, 0), 0x10000);
    for (uint8_t& b : seg) b = fill >= 0 ? uint8_t(fill) : uint8_t(rng() % 3 == 0 ? 0 : rng());
    place(host->mem(), at, header(0, 255, 255));
    for (const Window& w : {kWholePage, Window{3, 30, 17, 150}, Window{-5, 50, -5, 250}}) {
      SCOPED_TRACE(name(w));
      setClip(w);
      for (auto [x, y] : {std::pair{0, 0}, {-1000, -100}, {-5, 100}, {200, 180}}) {
        SCOPED_TRACE(where(x, y));
        expectDraw(Slot::DrawSprite, at, decodeRun(host->mem(), at), x, y);
      }
    }
  }
}

// --- The pixel store ------------------------------------------------------------------

TEST_P(Sprites, SettersReturnThePreviousLowByte) {
  struct Step {
    Slot slot;
    uint16_t value, previous;
  };
  const Step steps[] = {
      {Slot::SetRemapPasses, 0x0102, 0},   {Slot::SetRemapPasses, 3, 2},    {Slot::SetRemapPasses, 0xFF00, 3},
      {Slot::SetRemapPasses, 0x00FF, 0},   {Slot::SetRemapPasses, 0, 0xFF}, {Slot::SetShadowMode, 0, 0},
      {Slot::SetShadowMode, 0x17, 0},      {Slot::SetShadowMode, 0, 0x17},  {Slot::SetShadowMode, 0x1FF, 0},
      {Slot::SetShadowMode, 0x8000, 0xFF}, {Slot::SetShadowMode, 1, 0},     {Slot::SetRemapPasses, 7, 0},
      {Slot::SetShadowMode, 2, 1},         {Slot::SetRemapPasses, 8, 7},
  };
  const Bytes work = workSpace();
  for (const Step& s : steps) {
    SCOPED_TRACE("slot " + std::to_string(slotIndex(s.slot)) + " with " + std::to_string(s.value));
    EXPECT_EQ(call(s.slot, {s.value}).ax(), s.previous);
  }
  EXPECT_EQ(workSpace(), work);
}

// A null pointer only asks for the table's address; any other pointer, even
// one with a zero offset or segment, loads 256 bytes, wrapping within its
// segment.
TEST_P(Sprites, SetRemapTableLoadsFromNonNullPointersAndAnswersItsAddress) {
  const uint16_t seg = host->driverSegment();
  const uint16_t remap = U(host->imageSize() + layout::kRemapTableRel);
  struct Case {
    FarPointer from;
    bool loads;
  };
  for (Case c : {Case{{0, 0}, false}, Case{{0x0000, 0xD000}, true}, Case{{0xFF80, 0xD000}, true},
                 Case{{0x0010, 0x0000}, true}, Case{{0x0123, 0xC800}, true}, Case{{0, 0}, false}}) {
    SCOPED_TRACE("from " + toString(c.from));
    Bytes work = workSpace();
    if (c.loads)
      for (unsigned i = 0; i < 256; ++i)
        work[layout::kRemapTableRel + i] = host->mem().rd8(c.from.seg, uint16_t(c.from.off + i));
    MachineState expected = snapshot();
    CallResult r = call<Slot::SetRemapTable>({c.from.off, c.from.seg});
    EXPECT_EQ(r.pointer(), (FarPointer{remap, seg}));
    EXPECT_EQ(workSpace(), work);
    expectMemory(expected);
  }
}

TEST_P(Sprites, SetSpriteColorsCopiesSixteenBytesAndIgnoresNull) {
  const FarPointer table = host->hostSlot(slotIndex(Slot::SpriteColorTable));
  const uint16_t rel = U(table.off - host->imageSize());
  for (FarPointer from : {FarPointer{0x0000, 0xD000}, FarPointer{0, 0}, FarPointer{0xFFF8, 0xC800}, FarPointer{0, 0}}) {
    SCOPED_TRACE("from " + toString(from));
    Bytes work = workSpace();
    if (!from.null())
      for (unsigned i = 0; i < 16; ++i) work[rel + i] = host->mem().rd8(from.seg, uint16_t(from.off + i));
    MachineState expected = snapshot();
    call<Slot::SetSpriteColors>({from.off, from.seg});
    EXPECT_EQ(workSpace(), work);
    expectMemory(expected);
  }
}

// Each combination of RemapPasses and ShadowMode, in an order that puts the
// ripple between the others: only the ripple moves RipplePhase, and it goes
// on from call to call.
TEST_P(Sprites, FourEffectsOfThePixelStore) {
  std::mt19937 rng(19);
  const Nibbles n = stretchySprite(4, 12, rng);
  const FarPointer packed = kSprite, run{0x2000, kSprite.seg};
  place(host->mem(), packed, packedRecord(n));
  place(host->mem(), run, runRecord(colours(n)));
  std::array<uint8_t, 16> recolor = n.table;
  recolor[3] = 0;
  recolor[7] = 0xE1;
  loadColors(recolor);
  loadRemap(shuffledTable());
  setClip({1, 38, 2, 196});
  struct Effect {
    uint16_t passes, shadow;
    const char* what;
  };
  const Effect effects[] = {
      {0, 1, "ripple"},
      {0, 0, "plain"},
      {0, 0xFF, "ripple"},
      {1, 0, "remap once"},
      {0, 0x80, "ripple"},
      {0x0102, 0, "remap twice"},
      {3, 0, "remap 3 times"},
      {255, 0, "remap 255 times"},
      {0, 0x0201, "ripple"},
      {1, 1, "shadow"},
      {0, 1, "ripple"},
      {2, 0x40, "shadow, 2 passes"},
      {0x0101, 0x0100, "remap once: the high bytes do not count"},
      {0, 1, "ripple"},
  };
  for (const Effect& e : effects) {
    SCOPED_TRACE(e.what);
    setEffect(e.passes, e.shadow);
    expectDraw(Slot::DrawSprite, run, colours(n), -5, 3);
    expectDraw(Slot::DrawSprite, run, colours(n), 150, 80);
    expectDraw(Slot::DrawSprite, packed, colours(n), -3, 190);
    expectDraw(Slot::DrawSprite, packed, colours(n), 301, 0);
    expectDraw(Slot::DrawPackedSpriteRecolored, packed, colours(n, recolor), 13, 40);
    expectDraw(Slot::DrawSprite, run, colours(n), 317, 101);
  }
}

// The ripple's arithmetic written out: each stored pixel samples o + p for
// p = RipplePhase AND 7, and the counter becomes p + 1.
TEST_P(Sprites, RippleTakesItsPhasesInDrawingOrderAcrossCalls) {
  setClip(kWholePage);
  const FarPointer five{0x0000, kSprite.seg}, runAt{0x0100, kSprite.seg};
  place(host->mem(), five, runRecord(1, 1, {11, 12, 13, 14, 15, 0, 3}));
  place(host->mem(), runAt, runRecord(1, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
  setEffect(0, 1);

  // The recoloured drawer sets the counter from x even for a record it does
  // not draw.
  MachineState before = snapshot();
  call<Slot::DrawPackedSpriteRecolored>({kPage, runAt.off, runAt.seg, 13, 50});
  expectMemory(before);
  EXPECT_EQ(ripplePhase(), 13);

  auto expectRow = [&](int x0, int y, std::initializer_list<int> offsets) {
    MachineState expected = snapshot();
    int i = 0;
    for (int d : offsets) {
      expected[at(kWord, x0 + i, y)] = expected[at(kWord, x0 + i, y) + d];
      ++i;
    }
    call<Slot::DrawSprite>({kPage, five.off, five.seg, U(x0), U(y)});
    expectMemory(expected);
  };
  expectRow(100, 50, {5, 6, 7, 0, 1});
  EXPECT_EQ(ripplePhase(), 2);
  expectRow(100, 60, {2, 3, 4, 5, 6});
  expectRow(100, 70, {7, 0, 1, 2, 3});
  EXPECT_EQ(ripplePhase(), 4);

  // Past the end of a row the sample comes from the start of the next one.
  expectRow(315, 10, {4, 5, 6, 7, 0});

  // x = -5 is the word 0xFFFB: the first stored pixel samples 3 to its right.
  call<Slot::DrawPackedSpriteRecolored>({kPage, runAt.off, runAt.seg, U(-5), 0});
  EXPECT_EQ(ripplePhase(), 0xFFFB);
  expectRow(20, 20, {3, 4, 5, 6, 7});
  EXPECT_EQ(ripplePhase(), 8);
}

// Where o + p lies past the page's last byte, the pixel at o itself is taken,
// and the counter still advances.
TEST_P(Sprites, RippleNeverSamplesPastThePage) {
  setClip(kWholePage);
  const FarPointer row{0x0000, kSprite.seg}, runAt{0x0100, kSprite.seg};
  place(host->mem(), row, runRecord(1, 1, {0, 2, 1, 2, 3, 4, 5, 6}));
  place(host->mem(), runAt, runRecord(1, 1, {0, 8}));
  setEffect(0, 1);
  call<Slot::DrawPackedSpriteRecolored>({kPage, runAt.off, runAt.seg, 0, 0});

  MachineState expected = snapshot();
  // (314, 199) p 0: itself; 315 p 1: 316; 316 p 2: 318; 317 p 3 and on: past the page.
  expected[at(kWord, 315, 199)] = expected[at(kWord, 316, 199)];
  expected[at(kWord, 316, 199)] = expected[at(kWord, 318, 199)];
  call<Slot::DrawSprite>({kPage, row.off, row.seg, 312, 199});
  expectMemory(expected);
  EXPECT_EQ(ripplePhase(), 6);

  // The next call goes on at phase 6.
  place(host->mem(), row, runRecord(1, 1, {9, 0, 7}));
  expected = snapshot();
  expected[at(kWord, 50, 50)] = expected[at(kWord, 56, 50)];
  call<Slot::DrawSprite>({kPage, row.off, row.seg, 50, 50});
  expectMemory(expected);

  // A sprite over the page's last rows, every phase at every column.
  s_.phase = 7;
  std::mt19937 rng(23);
  const Nibbles n = stretchySprite(3, 4, rng);
  place(host->mem(), row, packedRecord(n));
  for (int x = 290; x <= 300; ++x) expectDraw(Slot::DrawSprite, row, colours(n), x, 197);
}

// --- The recoloured packed drawer ---------------------------------------------------------

TEST_P(Sprites, RecoloredDrawerTakesItsColoursFromTheDriversTable) {
  std::mt19937 rng(29);
  Nibbles n = stretchySprite(3, 8, rng);
  n.table.fill(0);  // fully transparent under DrawSprite
  place(host->mem(), kSprite, packedRecord(n));
  setClip(kWholePage);
  expectDraw(Slot::DrawSprite, kSprite, colours(n), 10, 10);

  std::array<uint8_t, 16> t{};
  for (unsigned i = 0; i < 16; ++i) t[i] = uint8_t(0xA0 + i);
  loadColors(t);
  expectDraw(Slot::DrawPackedSpriteRecolored, kSprite, colours(n, t), 10, 10);

  // Entry 3 = 0 makes value 3 transparent, whatever the sprite's entry 3.
  n.table.fill(0x77);
  place(host->mem(), kSprite, packedRecord(n));
  t[3] = 0;
  loadColors(t);
  expectDraw(Slot::DrawPackedSpriteRecolored, kSprite, colours(n, t), 40, 10);

  // Written in place through the slot-16 address: the same as loading it.
  const FarPointer table = host->hostSlot(slotIndex(Slot::SpriteColorTable));
  t[3] = 0x3C;
  t[9] = 0;
  for (unsigned i = 0; i < 16; ++i) host->mem().wr8(table.seg, U(table.off + i), t[i]);
  colors_ = t;
  expectDraw(Slot::DrawPackedSpriteRecolored, kSprite, colours(n, t), 70, 10);

  // A null pointer leaves the table as it is.
  call<Slot::SetSpriteColors>({0, 0});
  expectDraw(Slot::DrawPackedSpriteRecolored, kSprite, colours(n, t), 100, 10);

  // A run-coded record draws nothing.
  place(host->mem(), kSprite, runRecord(colours(n)));
  expectDraw(Slot::DrawPackedSpriteRecolored, kSprite, Pixels(), 130, 10);
}

// --- Random sprites -------------------------------------------------------------------------

// Random sprites of both encodings, positions, windows and effects. Each draw
// equals the model; without the ripple it also equals the same sprite drawn
// whole on a copy of the page, kept inside the window (cut to the page) only.
TEST_P(Sprites, RandomSpritesEqualAWholeDrawKeptInsideTheWindow) {
  std::mt19937 rng(20240611);
  auto pick = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
  loadRemap(shuffledTable());
  constexpr uint16_t kScratchPage = 6;
  for (int round = 0; round < 120; ++round) {
    Window w{pick(0, 40), pick(0, 40), pick(0, 200), pick(0, 200)};
    if (round % 4 == 0) w = {pick(-8, 48), pick(-8, 48), pick(-20, 220), pick(-20, 220)};
    if (round % 4 == 1) w = {pick(0, 20), pick(21, 40), pick(0, 100), pick(101, 200)};
    const Nibbles n = stretchySprite(round % 17 == 5 ? 40 : pick(1, 6), pick(1, 30), rng);
    const int kind = pick(0, 2);  // run-coded, packed, packed recoloured
    const int effect = pick(0, 3);
    const uint16_t passes = U(effect == 0 || effect == 3 ? 0 : pick(1, 3));
    const uint16_t shadow = U(effect >= 2 ? pick(1, 255) : 0);
    const int L = std::clamp(w.left, 0, 40) * 8, R = std::clamp(w.right, 0, 40) * 8;
    const int T = std::clamp(w.top, 0, 200), B = std::clamp(w.bottom, 0, 200);
    const int x = pick(std::min(L, R) - n.units * 8 - 3, std::max(L, R) + 3);
    const int y = pick(std::min(T, B) - n.h - 3, std::max(T, B) + 3);
    const FarPointer sp{U(pick(0, 0xFFFF)), kSprite.seg};
    std::array<uint8_t, 16> recolor{};
    for (uint8_t& c : recolor) c = uint8_t(rng() % 3 == 0 ? 0 : rng());

    SCOPED_TRACE("round " + std::to_string(round) + ": kind " + std::to_string(kind) + ", effect " +
                 std::to_string(effect) + ", " + std::to_string(n.units) + "x" + std::to_string(n.h) + " " +
                 where(x, y) + ", " + name(w));
    setClip(w);
    setEffect(passes, shadow);
    if (kind == 2) loadColors(recolor);
    place(host->mem(), sp, kind == 0 ? runRecord(colours(n)) : packedRecord(n));
    const Pixels shown = kind == 2 ? colours(n, recolor) : colours(n);
    const Slot slot = kind == 2 ? Slot::DrawPackedSpriteRecolored : Slot::DrawSprite;

    const Bytes before = expectDraw(slot, sp, shown, x, y);
    auto page = host->pageBytes(kWord);
    if (effect == 3) continue;

    auto scratch = host->pageBytes(kScratchPage);
    std::copy(before.begin(), before.end(), scratch.begin());
    call<Slot::SaveSpriteClipFull>();
    call(slot, {kScratchPage, sp.off, sp.seg, U(x), U(y)});
    if (slot == Slot::DrawPackedSpriteRecolored) s_.phase = U(x);
    call<Slot::RestoreSpriteClip>();
    unsigned diffs = 0;
    for (int py = 0; py < 200; ++py)
      for (int px = 0; px < 320; ++px) {
        const bool inside = px >= L && px < R && py >= T && py < B;
        const uint8_t want = inside ? scratch[320 * py + px] : before[320 * py + px];
        if (page[320 * py + px] != want && ++diffs <= 3)
          ADD_FAILURE() << "pixel " << where(px, py) << (inside ? " inside" : " outside")
                        << " the window differs from the whole draw";
      }
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace vga13::test

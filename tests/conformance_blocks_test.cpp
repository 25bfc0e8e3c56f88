// The column block entries through the driver's binary interface,
// on every CPU: the worked examples, the page each entry uses, the BlockSize
// table, the cuts the implementation makes where a caller lets a block run
// past a page's end or past its segment's end, and random calls against a
// model. Every check compares all of memory, so a byte moved anywhere the
// model does not allow shows up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/page_model.h"

namespace vga13::test {
namespace {

using namespace model;

constexpr uint32_t kBlockArea = 0xA0000;  // blocks live from A000:0000 up

class Blocks : public PageModelTest {
 protected:
  void SetUp() override {
    PageModelTest::SetUp();
    if (IsSkipped()) return;
    // Blocks in memory get content too, up to the end of the address space.
    for (uint32_t a = kBlockArea; a < AddressSpace::size(); ++a) host->mem().data()[a] = pattern(40, a);
  }

  CallResult put(Slot slot, int c, int r, int w, int h, FarPointer b) {
    return call(slot, {U(c), U(r), U(w), U(h), b.off, b.seg});
  }
  uint16_t get(Slot slot, int c, int r, int w, int h, FarPointer b) {
    return call(slot, {U(c), U(r), U(w), U(h), b.off, b.seg}).ax();
  }
  void copy(int sc, int sr, int dc, int dr, int w, int h, uint16_t sp, uint16_t dp) {
    call<Slot::CopyBlock>({U(sc), U(sr), U(dc), U(dr), U(w), U(h), sp, dp});
  }

  // --- The model -------------------------------------------------------------------
  // Transfers move the bytes in block order and stop at the first byte that
  // would lie past the page's last byte or past the block's segment end.

  unsigned transferModel(MachineState& m, unsigned word, uint32_t pageOff, unsigned n, unsigned h, FarPointer b,
                         bool toPage) const {
    uint32_t page = linear(host->page(word), 0), block = linear(b.seg, 0);
    unsigned moved = 0;
    for (unsigned r = 0; r < h; ++r)
      for (unsigned i = 0; i < n; ++i) {
        uint32_t po = pageOff + 320 * r + i, bo = b.off + n * r + i;
        if (po >= 64000 || bo > 0xFFFF) return moved;
        if (toPage) m[page + po] = m[block + bo];
        else m[block + bo] = m[page + po];
        ++moved;
      }
    return moved;
  }

  static uint32_t startModel(int c, int r) {
    c = std::clamp(int(int16_t(c)), 0, 39);
    r = std::clamp(int(int16_t(r)), 0, 199);
    return uint32_t(320 * r + 8 * c);
  }

  void putModel(MachineState& m, unsigned word, int c, int r, int w, int h, FarPointer b) const {
    unsigned uw = uint16_t(w), uh = uint16_t(h);
    if (uw == 0 || uh == 0) return;
    transferModel(m, word, startModel(c, r), 8 * std::min(uw, 40u), std::min(uh, 200u), b, true);
  }

  unsigned getModel(MachineState& m, unsigned word, int c, int r, int w, int h, FarPointer b) const {
    int sw = int16_t(w), sh = int16_t(h);
    if (sw <= 0 || sh <= 0) return 0;
    return transferModel(m, word, startModel(c, r), 8 * unsigned(std::min(sw, 40)), unsigned(std::min(sh, 200)), b,
                         false);
  }

  void copyModel(MachineState& m, unsigned sWord, unsigned dWord, int sc, int sr, int dc, int dr, int w, int h) const {
    sc = int16_t(sc), sr = int16_t(sr), dc = int16_t(dc), dr = int16_t(dr), w = int16_t(w), h = int16_t(h);
    if (sc >= 40 || sr >= 200 || dc >= 40 || dr >= 200) return;
    sc = std::max(sc, 0), sr = std::max(sr, 0), dc = std::max(dc, 0);
    if (w < 1 || w > 40) return;
    if (dr + h > 200) h = 200 - dr;
    if (h <= 0) return;
    dr = std::max(dr, 0);
    uint32_t src = linear(host->page(sWord), 0), dst = linear(host->page(dWord), 0);
    for (int r = 0; r < h; ++r)
      for (int i = 0; i < 8 * w; ++i) {
        uint32_t so = 320 * (sr + r) + 8 * sc + i, dO = 320 * (dr + r) + 8 * dc + i;
        if (so >= 64000 || dO >= 64000) return;
        m[dst + dO] = m[src + so];
      }
  }

  uint8_t blockByte(FarPointer b, unsigned i) const { return host->mem().rd8(b.seg, uint16_t(b.off + i)); }

  // PutBlock from the block, then GetBlock back into it, each against the
  // model over all memory; GetBlock must answer the bytes it moved.
  void putThenGet(int c, int r, int w, int h, FarPointer block, unsigned moved) {
    MachineState expected = snapshot();
    putModel(expected, kDrawWord, c, r, w, h, block);
    put(Slot::PutBlock, c, r, w, h, block);
    expectMemory(expected);
    expected = snapshot();
    EXPECT_EQ(getModel(expected, kDrawWord, c, r, w, h, block), moved) << "the model";
    EXPECT_EQ(get(Slot::GetBlock, c, r, w, h, block), moved);
    expectMemory(expected);
  }
};
VGA13_ALL_CPUS(Blocks);

const FarPointer kBlock{0x0010, 0xB000};

std::string args(std::initializer_list<int> a) {
  std::string s = "(";
  for (int v : a) s += (s.size() > 1 ? ", " : "") + std::to_string(v);
  return s + ")";
}

// --- PutBlock ---------------------------------------------------------------------------

TEST_P(Blocks, PutBlockWritesTheBlockRowsOntoThePage) {
  // x = 16..39 of rows 10..13: 96 bytes.
  MachineState expected = snapshot();
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 24; ++i) expected[at(kDrawWord, 16 + i, 10 + r)] = blockByte(kBlock, 24 * r + i);
  put(Slot::PutBlock, 2, 10, 3, 4, kBlock);
  expectMemory(expected);
}

TEST_P(Blocks, PutBlockMovesAStartOutsideThePageIntoItWithoutCuttingTheBlock) {
  {
    SCOPED_TRACE("PutBlock(-5, -5, 3, 4)");  // x = 0..23 of rows 0..3
    MachineState expected = snapshot();
    for (int r = 0; r < 4; ++r)
      for (int i = 0; i < 24; ++i) expected[at(kDrawWord, i, r)] = blockByte(kBlock, 24 * r + i);
    put(Slot::PutBlock, -5, -5, 3, 4, kBlock);
    expectMemory(expected);
  }
  {
    // Column 39: each 24-byte row covers x = 312..319 of its row and x = 0..15
    // of the next.
    SCOPED_TRACE("PutBlock(45, 10, 3, 4)");
    MachineState expected = snapshot();
    for (int r = 0; r < 4; ++r)
      for (int i = 0; i < 24; ++i) {
        int x = 312 + i, y = 10 + r;
        if (x >= 320) x -= 320, y += 1;
        expected[at(kDrawWord, x, y)] = blockByte(kBlock, 24 * r + i);
      }
    put(Slot::PutBlock, 45, 10, 3, 4, kBlock);
    expectMemory(expected);
  }
  {
    SCOPED_TRACE("PutBlock(3, 250, 2, 1)");  // row 199
    MachineState expected = snapshot();
    for (int i = 0; i < 16; ++i) expected[at(kDrawWord, 24 + i, 199)] = blockByte(kBlock, i);
    put(Slot::PutBlock, 3, 250, 2, 1, kBlock);
    expectMemory(expected);
  }
}

TEST_P(Blocks, PutBlockSizes) {
  struct Case {
    int c, r, w, h;
    int cols, rows;  // what is written: 0 for nothing
  };
  const Case cases[] = {
      {1, 1, 0, 5, 0, 0},   {1, 1, 5, 0, 0, 0},       {0, 2, 50, 3, 40, 3},
      {0, 2, -1, 3, 40, 3}, {0, 0, 2, -1, 2, 200},    {0, 0, 40, 200, 40, 200},
      {5, 5, 1, 1, 1, 1},   {0, 0, -32768, 1, 40, 1}, {0, 0, 1, 300, 1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("PutBlock" + args({c.c, c.r, c.w, c.h}));
    MachineState expected = snapshot();
    int n = 8 * c.cols;
    for (int r = 0; r < c.rows; ++r)
      for (int i = 0; i < n; ++i) expected[at(kDrawWord, 8 * c.c + i, c.r + r)] = blockByte(kBlock, n * r + i);
    put(Slot::PutBlock, c.c, c.r, c.w, c.h, kBlock);
    expectMemory(expected);
  }
}

TEST_P(Blocks, EachEntryUsesItsPage) {
  // PutBlockPage0 with current page 2 writes to PageTable word 0; PutBlock
  // with current page 3 writes to word 2.
  host->setCurrentPage(2);
  MachineState expected = snapshot();
  putModel(expected, 0, 4, 4, 2, 3, kBlock);
  put(Slot::PutBlockPage0, 4, 4, 2, 3, kBlock);
  expectMemory(expected);

  host->setCurrentPage(3);
  expected = snapshot();
  putModel(expected, 2, 4, 4, 2, 3, kBlock);
  put(Slot::PutBlock, 4, 4, 2, 3, kBlock);
  expectMemory(expected);

  // The Get entries read the same pages.
  for (uint16_t current : {uint16_t(5), uint16_t(0x26)}) {
    SCOPED_TRACE("current page " + std::to_string(current));
    host->setCurrentPage(current);
    unsigned word = current & 0x1E;
    expected = snapshot();
    EXPECT_EQ(getModel(expected, word, 7, 9, 3, 2, kBlock), 48u);
    EXPECT_EQ(get(Slot::GetBlock, 7, 9, 3, 2, kBlock), 48);
    expectMemory(expected);
    expected = snapshot();
    EXPECT_EQ(getModel(expected, 0, 8, 8, 2, 2, kBlock), 32u);
    EXPECT_EQ(get(Slot::GetBlockPage0, 8, 8, 2, 2, kBlock), 32);
    expectMemory(expected);
  }
}

// --- GetBlock ---------------------------------------------------------------------------

TEST_P(Blocks, GetBlockCopiesTheAreaIntoTheBlockAndAnswersItsSize) {
  MachineState expected = snapshot();
  uint32_t block = linear(kBlock.seg, kBlock.off);
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 24; ++i) expected[block + 24 * r + i] = expected[at(kDrawWord, 16 + i, 10 + r)];
  EXPECT_EQ(get(Slot::GetBlock, 2, 10, 3, 4, kBlock), 96);
  expectMemory(expected);
}

TEST_P(Blocks, GetBlockSizes) {
  struct Case {
    int c, r, w, h;
    uint16_t answer;
  };
  const FarPointer whole{0x0000, 0xC000};  // room for 64,000 bytes
  const Case cases[] = {
      {0, 0, 0, 5, 0},      {0, 0, -1, 5, 0},       {0, 0, 5, -2, 0},       {0, 0, 5, 0, 0},
      {0, 0, -32768, 5, 0}, {0, 0, 50, 300, 64000}, {0, 0, 40, 200, 64000}, {-3, -3, 1, 1, 8},
      {39, 199, 1, 1, 8},   {2, 3, 41, 2, 640},     {2, 0, 2, 201, 3200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("GetBlock" + args({c.c, c.r, c.w, c.h}));
    MachineState expected = snapshot();
    EXPECT_EQ(getModel(expected, kDrawWord, c.c, c.r, c.w, c.h, whole), c.answer) << "the model";
    EXPECT_EQ(get(Slot::GetBlock, c.c, c.r, c.w, c.h, whole), c.answer);
    expectMemory(expected);
  }
}

TEST_P(Blocks, APutBlockAfterAGetBlockRestoresTheArea) {
  MachineState original = snapshot();
  EXPECT_EQ(get(Slot::GetBlock, 10, 50, 7, 30, kBlock), 7 * 8 * 30);
  host->mem().fill(linear(host->page(kDrawWord), 0), 64000, 0x11);
  put(Slot::PutBlock, 10, 50, 7, 30, kBlock);
  for (int y = 50; y < 80; ++y)
    for (int x = 80; x < 136; ++x)
      ASSERT_EQ(host->mem().rd8(host->page(kDrawWord), uint16_t(320 * y + x)), original[at(kDrawWord, x, y)]);
}

// --- BlockSize ---------------------------------------------------------------------------

TEST_P(Blocks, BlockSizeTable) {
  struct Case {
    int w, h;
    uint16_t size;
  };
  const Case cases[] = {
      {3, 4, 96},       {0, 0, 8},           {-5, 5, 40},     {50, 300, 64000}, {40, 200, 64000},
      {1, 1, 8},        {-32768, -32768, 8}, {40, -1, 320},   {2, 32767, 3200}, {41, 1, 320},
      {39, 199, 62088}, {1, 200, 1600},      {32767, 2, 640},
  };
  for (const Case& c : cases) {
    MachineState expected = snapshot();
    EXPECT_EQ(call<Slot::BlockSize>({U(c.w), U(c.h)}).ax(), c.size) << "BlockSize" << args({c.w, c.h});
    expectMemory(expected);
  }
}

// --- CopyBlock -------------------------------------------------------------------------------

// Between two pages: page numbers 5 and 0x27 name PageTable words 4 and 6.
TEST_P(Blocks, CopyBlockCopiesBetweenPages) {
  {
    // x = 8..31 of rows 1..5 to x = 16..39 of rows 20..24.
    MachineState expected = snapshot();
    for (int r = 0; r < 5; ++r)
      for (int i = 0; i < 24; ++i) expected[at(6, 16 + i, 20 + r)] = expected[at(4, 8 + i, 1 + r)];
    copy(1, 1, 2, 20, 3, 5, 5, 0x27);
    expectMemory(expected);
  }
  struct Case {
    int sc, sr, dc, dr, w, h;
    int rows;  // rows copied, 0 for none
    int fromCol, fromRow, toRow;
  };
  const Case cases[] = {
      {0, 0, 0, 100, 2, 100, 100, 0, 0, 100},  // rows 100..199
      {0, 0, 0, 100, 2, 150, 100, 0, 0, 100},  // ends on row 199 too
      {0, 0, 0, 199, 2, 5, 1, 0, 0, 199},      // one row
      {0, 0, 0, 0, 0, 5, 0},
      {0, 0, 0, 0, 41, 5, 0},
      {0, 0, 0, 0, -1, 5, 0},
      {0, 3, 0, 7, 40, 5, 5, 0, 3, 7},  // whole rows
      {-3, 2, 5, 2, 2, 3, 3, 0, 2, 2},  // from column 0
      {4, 2, 5, 2, 2, 3, 3, 4, 2, 2},
      {4, -9, 5, 2, 2, 3, 3, 4, 0, 2},     // from row 0
      {1, 1, 1, -10, 2, 50, 50, 1, 1, 0},  // 50 rows to rows 0..49
      {1, 1, 1, 5, 2, 0, 0},
      {1, 1, 1, 5, 2, -5, 0},
      {40, 0, 0, 0, 1, 1, 0},
      {0, 200, 0, 0, 1, 1, 0},
      {0, 0, 40, 0, 1, 1, 0},
      {0, 0, 0, 200, 1, 1, 0},
      {0, 0, -7, 0, 1, 1, 1, 0, 0, 0},       // destination column 0
      {0, 0, 0, 0, 1, 32767, 200, 0, 0, 0},  // 200 rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("CopyBlock" + args({c.sc, c.sr, c.dc, c.dr, c.w, c.h}));
    MachineState expected = snapshot();
    int toCol = std::clamp(c.dc, 0, 39);
    for (int r = 0; r < c.rows; ++r)
      for (int i = 0; i < 8 * c.w; ++i)
        expected[at(6, 8 * toCol + i, c.toRow + r)] = expected[at(4, 8 * c.fromCol + i, c.fromRow + r)];
    MachineState modelled = snapshot();
    copyModel(modelled, 4, 6, c.sc, c.sr, c.dc, c.dr, c.w, c.h);
    EXPECT_TRUE(modelled == expected) << "the model disagrees";
    copy(c.sc, c.sr, c.dc, c.dr, c.w, c.h, 5, 0x27);
    expectMemory(expected);
  }
}

// On one page (numbers 2 and 3 both name word 2) the copy runs rows from the
// top, each from the left, and reads what it has already written.
TEST_P(Blocks, CopyBlockWithinOnePageRunsInItsOrder) {
  const int cases[][6] = {
      {2, 10, 2, 11, 3, 20},  // down a row: the first row repeats
      {2, 11, 2, 10, 3, 20},  // up a row
      {2, 10, 3, 10, 4, 5},   // right a column: the first column repeats
      {3, 10, 2, 10, 4, 5},   // left a column
      {2, 10, 3, 11, 4, 5},  {0, 0, 0, 1, 40, 199}, {0, 1, 0, 0, 40, 199}, {5, 5, 5, 5, 3, 3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE("CopyBlock" + args({c[0], c[1], c[2], c[3], c[4], c[5]}));
    MachineState expected = snapshot();
    copyModel(expected, kDrawWord, kDrawWord, c[0], c[1], c[2], c[3], c[4], c[5]);
    copy(c[0], c[1], c[2], c[3], c[4], c[5], 2, 3);
    expectMemory(expected);
  }
}

// --- Blocks the caller lets run too far --------------------------------------------------------
// The transfer stops at the first byte past the page's end or past the
// block's segment end; GetBlock answers the bytes it wrote.

TEST_P(Blocks, PutAndGetStopAtThePagesEnd) {
  struct Case {
    int c, r, w, h;
    unsigned moved;
  };
  const Case cases[] = {
      {0, 199, 40, 200, 320},                          // one row of the whole-row run fits
      {0, 150, 3, 100, 50 * 24}, {39, 199, 40, 1, 8},  // 8 of the row's 320 bytes
      {39, 198, 2, 5, 16 + 8},                         // row 198's runs on into row 199; the next stops after 8 bytes
      {38, 199, 2, 2, 16},       {5, 199, 1, 200, 8},
  };
  const FarPointer block{0x0000, 0xC000};
  for (const Case& c : cases) {
    SCOPED_TRACE(args({c.c, c.r, c.w, c.h}));
    putThenGet(c.c, c.r, c.w, c.h, block, c.moved);
  }
}

TEST_P(Blocks, PutAndGetStopAtTheBlocksSegmentEnd) {
  struct Case {
    uint16_t off;
    int c, r, w, h;
    unsigned moved;
  };
  const Case cases[] = {
      {0xFFF0, 2, 10, 3, 4, 16},       {0xFFF1, 2, 10, 3, 4, 15},      {0xFFFF, 2, 10, 3, 4, 1},
      {0xFFA0, 2, 10, 3, 4, 96},       {0xFFA1, 2, 10, 3, 4, 95},      {0x1000, 0, 0, 40, 200, 0xF000},
      {0x1001, 0, 0, 40, 200, 0xEFFF}, {0x0601, 0, 0, 40, 200, 63999}, {0xFF00, 0, 0, 2, 100, 256},
  };
  for (const Case& c : cases) {
    const FarPointer block{c.off, 0xD000};
    SCOPED_TRACE("offset " + std::to_string(c.off) + " " + args({c.c, c.r, c.w, c.h}));
    putThenGet(c.c, c.r, c.w, c.h, block, c.moved);
  }
}

TEST_P(Blocks, CopyBlockStopsAtEitherPagesEnd) {
  const int cases[][6] = {
      {0, 150, 0, 0, 3, 100},                                  // the source runs past its page after 50 rows
      {0, 150, 0, 0, 40, 100},                                 // the same as one whole-row run
      {0, 1, 0, -10, 2, 250},                                  // 210 rows from row 0: 199 fit below the source's row 1
      {0, 0, 0, -10, 2, 250},                                  // 210 rows: 200 fit
      {39, 0, 0, 190, 40, 10},                                 // rows run on; the source's last stops at its end
      {0, 190, 39, 0, 40, 10},     {39, 199, 39, 199, 40, 5},  // 8 bytes
      {0, 0, 0, -32768, 2, 32767},
  };
  for (auto& c : cases) {
    SCOPED_TRACE("CopyBlock" + args({c[0], c[1], c[2], c[3], c[4], c[5]}));
    MachineState expected = snapshot();
    copyModel(expected, 4, 6, c[0], c[1], c[2], c[3], c[4], c[5]);
    copy(c[0], c[1], c[2], c[3], c[4], c[5], 4, 6);
    expectMemory(expected);
  }
}

// --- Random calls against the model ------------------------------------------------------------

int randomArg(Rng& r, int typicalHi) {
  switch (r.range(0, 3)) {
    case 0: return r.range(-32768, 32767);
    case 1: return r.range(-5, typicalHi + 5);
    default: return r.range(0, typicalHi);
  }
}

TEST_P(Blocks, RandomCallsMoveWhatTheModelMoves) {
  Rng r(31337);
  for (int i = 0; i < 120; ++i) {
    int c = randomArg(r, 39), row = randomArg(r, 199), w = randomArg(r, 40), h = randomArg(r, 200);
    FarPointer block{uint16_t(r.range(0, 0xFFFF)), uint16_t(r.range(0xA000, 0xF000))};
    if (r.range(0, 3) == 0) block.off = uint16_t(0x10000 - r.range(1, 2000));
    MachineState expected = snapshot();
    switch (i % 5) {
      case 0: {
        SCOPED_TRACE("PutBlock" + args({c, row, w, h, block.off, block.seg}));
        putModel(expected, kDrawWord, c, row, w, h, block);
        put(Slot::PutBlock, c, row, w, h, block);
        break;
      }
      case 1: {
        SCOPED_TRACE("PutBlockPage0" + args({c, row, w, h, block.off, block.seg}));
        putModel(expected, 0, c, row, w, h, block);
        put(Slot::PutBlockPage0, c, row, w, h, block);
        break;
      }
      case 2: {
        SCOPED_TRACE("GetBlock" + args({c, row, w, h, block.off, block.seg}));
        unsigned n = getModel(expected, kDrawWord, c, row, w, h, block);
        EXPECT_EQ(get(Slot::GetBlock, c, row, w, h, block), n);
        break;
      }
      case 3: {
        SCOPED_TRACE("GetBlockPage0" + args({c, row, w, h, block.off, block.seg}));
        unsigned n = getModel(expected, 0, c, row, w, h, block);
        EXPECT_EQ(get(Slot::GetBlockPage0, c, row, w, h, block), n);
        break;
      }
      default: {
        int dc = randomArg(r, 39), dr = randomArg(r, 199);
        uint16_t sp = uint16_t(r.range(0, 7)), dp = uint16_t(r.range(0, 7));
        SCOPED_TRACE("CopyBlock" + args({c, row, dc, dr, w, h, sp, dp}));
        copyModel(expected, sp & 6, dp & 6, c, row, dc, dr, w, h);
        copy(c, row, dc, dr, w, h, sp, dp);
        break;
      }
    }
    expectMemory(expected);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace vga13::test

// Whole pages, single pixels, filled and copied rectangles, through the
// driver's binary interface. Every check compares all of memory with a model
// built by plain loops, so stray stores anywhere show up as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/memory_map.h"
#include "tests/fixture.h"
#include "tests/page_model.h"

namespace vga13::test {
namespace {

using model::pattern;

// Pages with distinct content everywhere, garbage in the registers of every
// call, and whole-memory checks against the model.
class Raster : public model::PageModelTest {
 protected:
  // The model of a rectangle copy: byte by byte, rows from the top, each row
  // from the left, reading what is there at that moment.
  void copyModel(MachineState& m, unsigned srcWord, unsigned dstWord, int sx, int sy, int dx, int dy, int w,
                 int h) const {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) m[at(dstWord, dx + i, dy + j)] = m[at(srcWord, sx + i, sy + j)];
  }
};
VGA13_ALL_CPUS(Raster);

// --- CopyPage ----------------------------------------------------------------------

TEST_P(Raster, CopyPageCopiesTheOddSourcePageOntoTheEvenDestinationPage) {
  struct Case {
    uint16_t a, b;
    unsigned from, to;
  };
  const Case cases[] = {
      {3, 4, 3, 4}, {2, 5, 3, 4}, {0x23, 0xFFE4, 3, 4}, {1, 0, 1, 0}, {7, 6, 7, 6}, {0xFFFF, 0x41, 31, 0}, {4, 7, 5, 6},
  };
  host->setPage(31, map::kScriptDataFirst);  // a page of its own
  for (uint32_t i = 0; i < 0x10000; ++i) host->mem().wr8(host->page(31), uint16_t(i), pattern(31, i));
  for (const Case& c : cases) {
    SCOPED_TRACE("CopyPage(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
    MachineState expected = snapshot();
    for (uint32_t i = 0; i < 64000; ++i)
      expected[linear(host->page(c.to), 0) + i] = expected[linear(host->page(c.from), 0) + i];
    call<Slot::CopyPage>({c.a, c.b});
    expectMemory(expected);
  }
}

// A PageTable word of 0 on either side, or one segment for both, means no copy.
TEST_P(Raster, CopyPageIgnoresMissingAndIdenticalPages) {
  const uint16_t three = host->page(3), four = host->page(4);
  struct Case {
    uint16_t word3, word4;
  };
  for (Case c : {Case{0, four}, Case{three, 0}, Case{0, 0}, Case{three, three}}) {
    SCOPED_TRACE("words " + std::to_string(c.word3) + ", " + std::to_string(c.word4));
    host->setPage(3, c.word3);
    host->setPage(4, c.word4);
    MachineState expected = snapshot();
    call<Slot::CopyPage>({3, 4});
    expectMemory(expected);
  }
}

// The copy runs as words in ascending order, also where the two pages overlap.
TEST_P(Raster, CopyPageBetweenOverlappingSegmentsRunsUpwards) {
  const uint16_t base = host->page(3);
  for (int shift : {1, -1, 7, -300}) {
    SCOPED_TRACE("destination " + std::to_string(shift) + " paragraphs from the source");
    host->setPage(3, base);
    host->setPage(4, uint16_t(base + shift));
    MachineState expected = snapshot();
    uint32_t src = linear(base, 0), dst = linear(uint16_t(base + shift), 0);
    for (uint32_t i = 0; i < 64000; ++i) expected[dst + i] = expected[src + i];
    call<Slot::CopyPage>({3, 4});
    expectMemory(expected);
  }
}

// --- ClearPage ------------------------------------------------------------------------

TEST_P(Raster, ClearPageClearsExactlyTheDrawingPage) {
  struct Case {
    uint16_t current;
    unsigned word;
  };
  for (Case c : {Case{7, 6}, Case{kCurrent, kDrawWord}, Case{0xFF20, 0}}) {
    SCOPED_TRACE("current page " + std::to_string(c.current));
    host->setCurrentPage(c.current);
    MachineState expected = snapshot();
    std::fill_n(expected.mem.begin() + linear(host->page(c.word), 0), 64000, 0);
    call<Slot::ClearPage>();
    expectMemory(expected);
  }
}

// --- GetPixel / PutPixel ------------------------------------------------------------------

TEST_P(Raster, GetPixelReadsTheDrawingPage) {
  host->mem().wr8(host->page(kDrawWord), 63999, 0xFF);
  host->mem().wr8(host->page(kDrawWord), 0, 0x80);
  MachineState expected = snapshot();
  EXPECT_EQ(call<Slot::GetPixel>({319, 199}).ax(), 0x00FF);
  EXPECT_EQ(call<Slot::GetPixel>({0, 0}).ax(), 0x0080);
  for (int y = 0; y < 200; y += 3)
    for (int x = y % 5; x < 320; x += 7) {
      uint16_t got = call<Slot::GetPixel>({U(x), U(y)}).ax();
      ASSERT_EQ(got, expected[at(kDrawWord, x, y)]) << "(" << x << ", " << y << ")";
    }
  expectMemory(expected);
}

// Every neighbouring byte holds a non-zero colour, so an unchecked read of
// any of these points would answer something else.
TEST_P(Raster, GetPixelAnswersZeroOutsideThePage) {
  host->mem().fill(linear(host->page(kDrawWord), 0), 0x10000, 0xC3);
  const int points[][2] = {{320, 0},   {-1, 0},    {0, 200},   {0, -1},     {-1, 1},     {320, 198}, {319, 200},
                           {-320, 10}, {0, 32767}, {32767, 0}, {-32768, 0}, {0, -32768}, {-1, -1},   {400, 100}};
  for (auto [x, y] : points) EXPECT_EQ(call<Slot::GetPixel>({U(x), U(y)}).ax(), 0) << "(" << x << ", " << y << ")";
}

TEST_P(Raster, PutPixelStoresTheLowByteOfTheColourInsideThePageOnly) {
  struct Case {
    int x, y;
    uint16_t colour;
    bool inside;
    uint8_t stored;
  };
  const Case cases[] = {
      {0, 0, 0x12, true, 0x12},   {319, 199, 0x34, true, 0x34}, {100, 50, 0x105, true, 0x05},
      {5, 5, 0xFF00, true, 0x00}, {319, 0, 0xABFE, true, 0xFE}, {0, 199, 0x00C7, true, 0xC7},
      {320, 0, 0x11, false, 0},   {-1, 0, 0x11, false, 0},      {0, 200, 0x11, false, 0},
      {0, -1, 0x11, false, 0},    {-1, 1, 0x11, false, 0},      {320, 198, 0x11, false, 0},
      {0, 32767, 0x11, false, 0}, {-32768, 5, 0x11, false, 0},  {32767, 32767, 0x11, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("PutPixel(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.colour) +
                 ")");
    MachineState expected = snapshot();
    if (c.inside) expected[at(kDrawWord, c.x, c.y)] = c.stored;
    call<Slot::PutPixel>({U(c.x), U(c.y), c.colour});
    expectMemory(expected);
  }
  host->putPixel(7, 9, 0x6D);
  EXPECT_EQ(call<Slot::GetPixel>({7, 9}).ax(), 0x6D);
}

// --- FillRect ---------------------------------------------------------------------------

TEST_P(Raster, FillRectFillsTheRectangleCutToThePage) {
  struct Case {
    int x1, y1, x2, y2;
    bool fills;
    int ex1, ey1, ex2, ey2;  // the pixels filled, both corners included
  };
  const Case cases[] = {
      {10, 10, 20, 15, true, 10, 10, 20, 15},  // 11 x 6
      {5, 5, 5, 5, true, 5, 5, 5, 5},          // one pixel
      {20, 10, 10, 15, false},                 // corners swapped across
      {10, 15, 20, 10, false},                 // corners swapped down
      {300, 10, 330, 20, true, 300, 10, 319, 20},
      {10, 190, 20, 210, true, 10, 190, 20, 199},
      {-5, -5, 3, 2, true, 0, 0, 3, 2},
      {-20, -20, -10, -10, true, 0, 0, 0, 0},  // wholly above and left
      {-20, 50, -10, 52, true, 0, 50, 0, 52},  // wholly left
      {50, -20, 52, -10, true, 50, 0, 52, 0},  // wholly above
      {0, 0, 319, 199, true, 0, 0, 319, 199},
      {-32768, -32768, 32767, 32767, true, 0, 0, 319, 199},
      {319, 199, 400, 400, true, 319, 199, 319, 199},
      {320, 0, 330, 10, false},  // starts right of the page
      {0, 200, 10, 210, false},  // starts below it
      {32767, 32767, 32767, 32767, false},
      {0, 0, 319, 0, true, 0, 0, 319, 0},  // one whole row
      {7, 0, 7, 199, true, 7, 0, 7, 199},  // one whole column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("FillRect(" + std::to_string(c.x1) + ", " + std::to_string(c.y1) + ", " + std::to_string(c.x2) + ", " +
                 std::to_string(c.y2) + ")");
    MachineState expected = snapshot();
    if (c.fills)
      for (int y = c.ey1; y <= c.ey2; ++y)
        for (int x = c.ex1; x <= c.ex2; ++x) expected[at(kDrawWord, x, y)] = 0xA7;
    call<Slot::FillRect>({U(c.x1), U(c.y1), U(c.x2), U(c.y2), 0x3A7});
    expectMemory(expected);
  }
}

// --- CopyRect ---------------------------------------------------------------------------

struct CopyCase {
  int sx, sy, dx, dy, w, h;
  bool copies;
  int esx, esy, edx, edy, ew, eh;  // what is copied after cutting
};

std::string name(const CopyCase& c) {
  return "CopyRect(" + std::to_string(c.sx) + ", " + std::to_string(c.sy) + ", " + std::to_string(c.dx) + ", " +
         std::to_string(c.dy) + ", " + std::to_string(c.w) + ", " + std::to_string(c.h) + ")";
}

// Between two pages: page numbers 5 and 0x27 name PageTable words 4 and 6.
TEST_P(Raster, CopyRectCutsBothRectanglesToThePage) {
  const CopyCase cases[] = {
      {10, 20, 30, 40, 25, 7, true, 10, 20, 30, 40, 25, 7},
      {-10, 10, 100, 50, 30, 5, true, 0, 10, 110, 50, 20, 5},
      {10, 10, -10, 50, 30, 5, true, 20, 10, 0, 50, 20, 5},
      {-10, 0, -10, 0, 50, 5, true, 0, 0, 0, 0, 40, 5},
      {-5, 0, -10, 0, 30, 5, true, 5, 0, 0, 0, 20, 5},
      {-10, -10, -5, -5, 30, 30, true, 0, 0, 5, 5, 20, 20},
      {5, 5, -10, -10, 20, 20, true, 15, 15, 0, 0, 10, 10},
      {10, -10, 50, 20, 5, 30, true, 10, 0, 50, 30, 5, 20},
      {50, 20, 10, -10, 5, 30, true, 50, 30, 10, 0, 5, 20},
      {300, 0, 0, 0, 50, 5, true, 300, 0, 0, 0, 20, 5},
      {0, 0, 310, 195, 50, 50, true, 0, 0, 310, 195, 10, 5},
      {310, 195, 0, 0, 50, 50, true, 310, 195, 0, 0, 10, 5},
      {100, 0, 50, 0, 32767, 1, true, 100, 0, 50, 0, 220, 1},
      {0, 100, 0, 0, 10, 200, true, 0, 100, 0, 0, 10, 100},
      {0, 0, 0, 0, 320, 200, true, 0, 0, 0, 0, 320, 200},
      {0, 0, 0, 0, 321, 201, true, 0, 0, 0, 0, 320, 200},
      {319, 199, 0, 0, 1, 1, true, 319, 199, 0, 0, 1, 1},
      {0, 0, 0, 0, 0, 5, false},
      {0, 0, 0, 0, 5, 0, false},
      {0, 0, 0, 0, -3, 5, false},
      {0, 0, 0, 0, 5, -32768, false},
      {320, 0, 0, 0, 10, 10, false},
      {0, 200, 0, 0, 10, 10, false},
      {0, 0, 320, 0, 10, 10, false},
      {0, 0, 0, 200, 10, 10, false},
      {-400, 0, 0, 0, 100, 5, false},  // moved past the right edge
      {-10, 0, 0, 0, 5, 5, false},     // cut to nothing on the left
      {0, -10, 0, 0, 5, 10, false},    // cut to nothing at the top
      {0, 0, -20, 0, 20, 5, false},
      {0, 0, 0, -5, 5, 5, false},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(name(c));
    MachineState expected = snapshot();
    if (c.copies) copyModel(expected, 4, 6, c.esx, c.esy, c.edx, c.edy, c.ew, c.eh);
    call<Slot::CopyRect>({U(c.sx), U(c.sy), U(c.dx), U(c.dy), U(c.w), U(c.h), 5, 0x27});
    expectMemory(expected);
  }
}

// Within one page (page numbers 2 and 3 both name word 2) the copy runs in
// its fixed order, so a destination below the source, or to its right on the
// same rows, reads bytes it has already written.
TEST_P(Raster, CopyRectWithinOnePageRunsRowsDownAndBytesRight) {
  const CopyCase cases[] = {
      {10, 10, 11, 10, 50, 5, true, 10, 10, 11, 10, 50, 5},    // right by one: smears
      {10, 10, 13, 10, 50, 5, true, 10, 10, 13, 10, 50, 5},    // right by three: repeats
      {11, 10, 10, 10, 50, 5, true, 11, 10, 10, 10, 50, 5},    // left by one
      {10, 10, 10, 11, 50, 5, true, 10, 10, 10, 11, 50, 5},    // down by one row
      {10, 11, 10, 10, 50, 5, true, 10, 11, 10, 10, 50, 5},    // up by one row
      {10, 10, 12, 12, 30, 30, true, 10, 10, 12, 12, 30, 30},  // down and right
      {12, 10, 10, 12, 30, 30, true, 12, 10, 10, 12, 30, 30},  // down and left
      {12, 12, 10, 10, 30, 30, true, 12, 12, 10, 10, 30, 30},  // up and left
      {10, 10, 10, 10, 30, 30, true, 10, 10, 10, 10, 30, 30},  // onto itself
      {0, 0, 1, 1, 320, 200, true, 0, 0, 1, 1, 319, 199},
      {0, 0, 0, 1, 320, 200, true, 0, 0, 0, 1, 320, 199},  // whole rows, down by one
      {1, 1, 0, 0, 320, 200, true, 1, 1, 0, 0, 319, 199},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(name(c));
    MachineState expected = snapshot();
    copyModel(expected, kDrawWord, kDrawWord, c.esx, c.esy, c.edx, c.edy, c.ew, c.eh);
    call<Slot::CopyRect>({U(c.sx), U(c.sy), U(c.dx), U(c.dy), U(c.w), U(c.h), 2, 3});
    expectMemory(expected);
  }
}

}  // namespace
}  // namespace vga13::test

// Sprite capture and the two-thirds shrink, through the driver's binary
// interface: GrabRunSprite and GrabPackedSprite against encoders written
// from the record layout, the one call of the host's AllocBlock between the
// two passes, grabbed sprites drawn back with DrawSprite, and
// ShrinkPackedSprite against a model that works pixel by pixel. Each grab
// and shrink is checked over all of memory, so stray stores show up too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/memory_map.h"
#include "tests/fixture.h"

namespace vga13::test {
namespace {

enum class Enc { Run, Packed };
constexpr Enc kBothEncodings[] = {Enc::Run, Enc::Packed};
const char* name(Enc e) { return e == Enc::Run ? "run" : "packed"; }

// Where the tests keep their host data.
constexpr FarPointer kBlock{0x0000, 0xB000};   // what the tests' AllocBlock hands out
constexpr FarPointer kSource{0x0000, 0xA000};  // shrink sources
constexpr FarPointer kDest{0x0000, 0xC000};    // shrink destinations
constexpr uint16_t kOtherPage = 0xD000;

// With current page 0 the grabs read PageTable word 1; DrawSprite(0, ...)
// draws on word 0.
constexpr unsigned kSourceWord = 1;

// Distinct, non-repeating content for linear address a.
uint8_t pattern(uint32_t a) {
  uint32_t v = a * 0x9E3779B1u + 0x85EBCA77u;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  return uint8_t(v);
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes rep(size_t n, uint8_t v) { return Bytes(n, v); }

// --- Models of the grabs ---------------------------------------------------------

// The pixels a grab of (x, y, w, h) reads from a 64,000-byte page: each row
// is w*8 consecutive bytes from the area's first byte in that row.
Bytes areaPixels(const Bytes& page, int x, int y, int w, int h) {
  Bytes px;
  for (int j = 0; j < h; ++j) {
    const size_t from = size_t(y + j) * 320 + size_t(x) * 8;
    px.insert(px.end(), page.begin() + long(from), page.begin() + long(from + size_t(w) * 8));
  }
  return px;
}

// Literals for non-zero pixels; each maximal stretch of zeros within a row
// as 0, n (n <= 255) or 0, 255, 0, n - 255.
Bytes runRecord(const Bytes& px, int w, int h) {
  Bytes out = {0, uint8_t(h), uint8_t(w), uint8_t(h)};
  const size_t n = size_t(w) * 8;
  for (int j = 0; j < h; ++j) {
    const uint8_t* row = &px[size_t(j) * n];
    for (size_t i = 0; i < n;) {
      if (row[i] != 0) {
        out.push_back(row[i++]);
        continue;
      }
      int run = 0;
      while (i < n && row[i] == 0) ++i, ++run;
      if (run <= 255) out.insert(out.end(), {0, uint8_t(run)});
      else out.insert(out.end(), {0, 255, 0, uint8_t(run - 255)});
    }
  }
  return out;
}

// The first sixteen colours met take indices 0..15 in the order met, later
// colours index 0; unused table entries stay 0xFF.
Bytes packedRecord(const Bytes& px, int w, int h) {
  Bytes out = {1, uint8_t(h), uint8_t(w), uint8_t(h)};
  out.resize(20, 0xFF);
  std::array<int, 256> index;
  index.fill(-1);
  int met = 0;
  for (size_t i = 0; i < px.size(); ++i) {
    int k = index[px[i]];
    if (k < 0 && met < 16) {
      out[size_t(4 + met)] = px[i];
      k = index[px[i]] = met++;
    }
    if (k < 0) k = 0;
    if (i % 2 == 0) out.push_back(uint8_t(k << 4));
    else out.back() = uint8_t(out.back() | k);
  }
  return out;
}

Bytes record(Enc e, const Bytes& page, int x, int y, int w, int h) {
  Bytes px = areaPixels(page, x, y, w, h);
  return e == Enc::Run ? runRecord(px, w, h) : packedRecord(px, w, h);
}

// A page of stretches of 1..maxRun pixels, each of a colour drawn from pal.
Bytes stretchyPage(std::mt19937& rng, const Bytes& pal, int maxRun) {
  Bytes page(64000);
  for (size_t i = 0; i < page.size();) {
    const uint8_t c = pal[rng() % pal.size()];
    for (int len = 1 + int(rng() % unsigned(maxRun)); len > 0 && i < page.size(); --len) page[i++] = c;
  }
  return page;
}

// A page of stretches of up to maxRun pixels in `colours` colours (0 among
// them when zero is set), and an area of it to grab.
struct Content {
  int colours;
  bool zero;
  int maxRun;
  int x, y, w, h;
};

// n distinct colours; 0 first when withZero, and 255 among them when n > 2.
Bytes palette(std::mt19937& rng, int n, bool withZero) {
  Bytes all(255);
  for (int c = 1; c < 256; ++c) all[size_t(c - 1)] = uint8_t(c);
  for (size_t k = all.size() - 2; k > 0; --k) std::swap(all[k], all[rng() % (k + 1)]);  // 255 stays last
  Bytes pal;
  if (withZero) pal.push_back(0);
  if (n > 2) pal.push_back(255);
  for (size_t k = 0; pal.size() < size_t(n); ++k) pal.push_back(all[k]);
  return pal;
}

// --- Model of the shrink ------------------------------------------------------------

// Works on pixels: of each row, the columns c with c mod 3 != 2, except that
// a row whose byte count leaves two bytes over keeps the first and third of
// its last four pixels; rows s with s mod 3 = 2 go. Each kept row is padded
// to the new width with the index of the first table entry of value 0.
Bytes shrinkModel(const Bytes& src) {
  const int h = src[1], w = src[2];
  const int h2 = (2 * uint8_t(h + 1)) / 3, w2 = (2 * w + 2) / 3;
  int z = 0;
  while (z < 16 && src[size_t(4 + z)] != 0) ++z;
  if (z == 16) z = 0;
  Bytes out = {src[0], uint8_t(h2), uint8_t(w2), uint8_t(h2)};
  out.insert(out.end(), src.begin() + 4, src.begin() + 20);
  const int width = 8 * w, grouped = 6 * (4 * w / 3), tail = width - grouped;
  for (int s = 0; s < h; ++s) {
    if (s % 3 == 2) continue;
    auto pixel = [&](int c) {
      const uint8_t b = src[size_t(20 + s * 4 * w + c / 2)];
      return uint8_t(c % 2 == 0 ? b >> 4 : b & 15);
    };
    Bytes kept;
    for (int c = 0; c < grouped; ++c)
      if (c % 3 != 2) kept.push_back(pixel(c));
    if (tail == 2) kept.insert(kept.end(), {pixel(grouped), pixel(grouped + 1)});
    if (tail == 4) kept.insert(kept.end(), {pixel(grouped), pixel(grouped + 2)});
    kept.resize(size_t(8 * w2), uint8_t(z));
    for (size_t c = 0; c < kept.size(); c += 2) out.push_back(uint8_t(kept[c] << 4 | kept[c + 1]));
  }
  return out;
}

Bytes packedSource(uint8_t type, int h, int w, const std::array<uint8_t, 16>& table, std::mt19937& rng) {
  Bytes out = {type, uint8_t(h), uint8_t(w), uint8_t(h)};
  out.insert(out.end(), table.begin(), table.end());
  for (int i = 0; i < 4 * w * h; ++i) out.push_back(uint8_t(rng()));
  return out;
}

// --- Fixture -------------------------------------------------------------------------

struct AllocCall {
  uint16_t size, second, third, ds;
};

class Capture : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (IsSkipped()) return;
    uint8_t* m = host->mem().data();
    for (uint32_t a = linear(map::kFirstPageSegment, 0); a < AddressSpace::size(); ++a) m[a] = pattern(a);
    host->setCurrentPage(0);
    // AllocBlock as a recorder: its arguments at SS:SP+4, the DS it sees,
    // and the block it is told to hand out.
    host->routines().add(map::kAllocBlock, [this](Regs& r) {
      const AddressSpace& mem = host->mem();
      allocs.push_back({mem.rd16(r.ss, U(r.sp + 4)), mem.rd16(r.ss, U(r.sp + 6)), mem.rd16(r.ss, U(r.sp + 8)), r.ds});
      if (onAlloc) onAlloc();
      r.ax = block.off;
      r.dx = block.seg;
    });
  }

  FarPointer grab(Enc e, int x, int y, int w, int h) {
    const uint16_t args[] = {U(x), U(y), U(w), U(h)};
    return (e == Enc::Run ? call<Slot::GrabRunSprite>(args) : call<Slot::GrabPackedSprite>(args)).pointer();
  }
  void shrink(FarPointer src, FarPointer dst) { call<Slot::ShrinkPackedSprite>({src.off, src.seg, dst.off, dst.seg}); }

  void setSource(const Bytes& page) { host->mem().write(linear(host->page(kSourceWord), 0), page); }
  Bytes pageAt(unsigned word) {
    auto p = host->mem().range(linear(host->page(word), 0), 64000);
    return Bytes(p.begin(), p.end());
  }

  // Lays bytes out at p in a memory image, offsets wrapping within p's segment.
  static void place(MachineState& image, FarPointer p, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) image[linear(p.seg, uint16_t(p.off + i))] = bytes[i];
  }
  void put(FarPointer p, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) host->mem().wr8(p.seg, uint16_t(p.off + i), bytes[i]);
  }

  // Grabs the area of the source page (which must hold `page`) and checks
  // the whole of memory: the record at the block and nothing else, after one
  // AllocBlock call for the record's size. Width and height count by their
  // low bytes.
  void expectGrab(Enc e, const Bytes& page, int x, int y, int w, int h) {
    SCOPED_TRACE(std::string(name(e)) + " grab (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                 std::to_string(w) + ", " + std::to_string(h) + ")");
    allocs.clear();
    MachineState expected = snapshot();
    const Bytes rec = record(e, page, x, y, w & 0xFF, h & 0xFF);
    place(expected, block, rec);
    EXPECT_EQ(grab(e, x, y, w, h), block);
    ASSERT_EQ(allocs.size(), 1u) << "AllocBlock calls";
    EXPECT_EQ(allocs[0].size, rec.size()) << "block size";
    expectMemory(expected);
  }

  // Shrinks src (placed at from) into to and checks the whole of memory.
  void expectShrink(const Bytes& src, FarPointer from = kSource, FarPointer to = kDest) {
    put(from, src);
    MachineState expected = snapshot();
    place(expected, to, shrinkModel(src));
    shrink(from, to);
    expectMemory(expected);
  }

  std::vector<AllocCall> allocs;
  FarPointer block = kBlock;
  std::function<void()> onAlloc;
};
VGA13_ALL_CPUS(Capture);

// --- Grabs: worked examples ------------------------------------------------------------

// Each area is painted into a page of colour 0x5A, so bytes read from outside
// the area show up in the record.
TEST_P(Capture, GrabWorkedExamples) {
  struct Case {
    const char* what;
    Enc enc;
    int x, y, w, h;
    Bytes area;  // w*8*h pixels, row by row
    Bytes expected;
  };
  const Bytes colours16 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const Case cases[] = {
      {"one colour, packed", Enc::Packed, 3, 10, 2, 3, rep(48, 7), cat({{1, 3, 2, 3, 7}, rep(15, 0xFF), rep(24, 0)})},
      {"one colour, run", Enc::Run, 3, 10, 1, 2, rep(16, 7), cat({{0, 2, 1, 2}, rep(16, 7)})},
      {"colour 0, width 5", Enc::Run, 0, 0, 5, 2, rep(80, 0), {0, 2, 5, 2, 0, 40, 0, 40}},
      {"colour 0, width 31", Enc::Run, 0, 0, 31, 1, rep(248, 0), {0, 1, 31, 1, 0, 248}},
      {"colour 0, width 32", Enc::Run, 0, 0, 32, 1, rep(256, 0), {0, 1, 32, 1, 0, 255, 0, 1}},
      {"colour 0, width 40", Enc::Run, 0, 7, 40, 2, rep(640, 0), {0, 2, 40, 2, 0, 255, 0, 65, 0, 255, 0, 65}},
      {"colour 0, packed", Enc::Packed, 1, 1, 1, 1, rep(8, 0), cat({{1, 1, 1, 1, 0}, rep(15, 0xFF), rep(4, 0)})},
      {"255 zeros", Enc::Run, 8, 3, 32, 1, cat({rep(255, 0), {9}}), {0, 1, 32, 1, 0, 255, 9}},
      {"256 zeros", Enc::Run, 0, 3, 33, 1, cat({rep(256, 0), rep(8, 4)}),
       cat({{0, 1, 33, 1, 0, 255, 0, 1}, rep(8, 4)})},
      {"literals and runs", Enc::Run, 5, 5, 1, 1, {3, 0, 0, 7, 0, 0, 0, 0}, {0, 1, 1, 1, 3, 0, 2, 7, 0, 4}},
      {"a zero ends a row, the next starts anew",
       Enc::Run,
       2,
       0,
       1,
       2,
       {1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 4, 5, 6, 7, 8},
       {0, 2, 1, 2, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 3, 4, 5, 6, 7, 8}},
      {"indices in the order met, high nibble first",
       Enc::Packed,
       9,
       9,
       1,
       1,
       {9, 9, 4, 0, 255, 4, 9, 0},
       cat({{1, 1, 1, 1, 9, 4, 0, 255}, rep(12, 0xFF), {0x00, 0x12, 0x31, 0x02}})},
      {"seventeen and more colours take index 0", Enc::Packed, 0, 50, 3, 1,
       cat({colours16, {16, 17, 3, 16, 200, 0, 15, 1}}),
       cat({{1, 1, 3, 1}, colours16, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x30, 0x00, 0xF1}})},
      {"indices carry over to the next row",
       Enc::Packed,
       4,
       4,
       1,
       2,
       {5, 6, 5, 6, 5, 6, 5, 6, 6, 5, 6, 5, 6, 5, 6, 5},
       cat({{1, 2, 1, 2, 5, 6}, rep(14, 0xFF), {0x01, 0x01, 0x01, 0x01, 0x10, 0x10, 0x10, 0x10}})},
      // Past the right edge a row goes on at the start of the next page row.
      {"across the right edge",
       Enc::Run,
       39,
       5,
       2,
       1,
       cat({{1, 2, 3, 4, 5, 6, 7, 8}, rep(8, 0)}),
       {0, 1, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0, 8}},
      {"x = 40 is the next row's start", Enc::Run, 40, 0, 1, 1, rep(8, 5), cat({{0, 1, 1, 1}, rep(8, 5)})},
      {"the page's last byte",
       Enc::Packed,
       7999,
       0,
       1,
       1,
       {1, 2, 3, 4, 5, 6, 7, 8},
       cat({{1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8}, rep(8, 0xFF), {0x01, 0x23, 0x45, 0x67}})},
      {"width and height by their low bytes", Enc::Run, 1, 1, 0x0101, 0x0201, rep(8, 3),
       cat({{0, 1, 1, 1}, rep(8, 3)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes page(64000, 0x5A);
    const int w = c.w & 0xFF, h = c.h & 0xFF;
    ASSERT_EQ(c.area.size(), size_t(w * 8 * h));
    for (int j = 0; j < h; ++j)
      std::copy_n(c.area.begin() + j * w * 8, w * 8, page.begin() + (c.y + j) * 320 + c.x * 8);
    setSource(page);
    ASSERT_EQ(record(c.enc, page, c.x, c.y, w, h), c.expected) << "the model disagrees with the example";
    expectGrab(c.enc, page, c.x, c.y, c.w, c.h);
  }
}

// --- Grabs against the model ------------------------------------------------------------

TEST_P(Capture, GrabsEncodeAreasOfAnyContent) {
  const Content cases[] = {
      {1, true, 1, 0, 0, 40, 200},     // the whole page transparent
      {16, true, 400, 0, 0, 40, 200},  // the whole page, long zero runs
      {2, true, 300, 3, 17, 33, 9},   {16, false, 5, 11, 120, 6, 40},
      {17, true, 3, 0, 199, 40, 1},   {60, true, 9, 35, 3, 10, 5},  // every row runs on into the next
      {256, true, 1, 20, 60, 20, 30}, {40, false, 600, 1, 1, 39, 198},
  };
  std::mt19937 rng(8);
  for (const Content& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours, stretches up to " + std::to_string(c.maxRun));
    const Bytes page = stretchyPage(rng, palette(rng, c.colours, c.zero), c.maxRun);
    setSource(page);
    for (Enc e : kBothEncodings) expectGrab(e, page, c.x, c.y, c.w, c.h);
  }
}

// Stretches of zeros of 254 to 320 pixels at the start, the end and just
// inside either of rows of 264 and 320 pixels, the first row at the page's
// first byte.
TEST_P(Capture, LongZeroRunsAnywhereInARow) {
  for (int w : {33, 40}) {
    const int n = w * 8;
    Bytes page(64000, 0x31);
    int y = 0;
    for (int len : {254, 255, 256, 257, 263, n})
      for (int at : {0, 1, n - len - 1, n - len}) {
        if (at < 0 || at + len > n) continue;
        std::fill_n(page.begin() + y * 320 + at, len, 0);
        ++y;
      }
    SCOPED_TRACE("rows of " + std::to_string(n) + " pixels");
    setSource(page);
    expectGrab(Enc::Run, page, 0, 0, w, y);
  }
}

// The colour index map starts afresh with every packed grab.
TEST_P(Capture, SuccessiveGrabsDoNotShareColours) {
  Bytes page(64000, 0);
  std::fill_n(page.begin(), 8, 0x21);
  std::fill_n(page.begin() + 8, 8, 0x43);
  setSource(page);
  expectGrab(Enc::Packed, page, 0, 0, 2, 1);
  expectGrab(Enc::Packed, page, 1, 0, 1, 1);  // 0x43 alone: index 0 again
  expectGrab(Enc::Packed, page, 2, 0, 1, 1);
}

TEST_P(Capture, GrabsReadTheOddPageOfTheCurrentPair) {
  struct Case {
    uint16_t current;
    unsigned word;
  };
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{6, 7}, Case{0x23, 3}, Case{0xFFE4, 5}}) {
    SCOPED_TRACE("current page " + std::to_string(c.current));
    host->setCurrentPage(c.current);
    for (Enc e : kBothEncodings) expectGrab(e, pageAt(c.word), 2, 30, 3, 4);
  }
}

// The source page is looked up again after AllocBlock: a host that maps
// another page there gets the new page's pixels (the two pages hold zeros
// in the same places, so the run grab's size still fits).
TEST_P(Capture, EncodingPassLooksThePageUpAgain) {
  std::mt19937 rng(3);
  const Bytes before = stretchyPage(rng, palette(rng, 8, true), 30);
  Bytes after = before;
  for (uint8_t& b : after)
    if (b != 0) b = uint8_t(b % 250 + 3);
  setSource(before);
  host->mem().write(linear(kOtherPage, 0), after);
  const uint16_t oldWord = host->page(kSourceWord);
  for (Enc e : kBothEncodings) {
    SCOPED_TRACE(name(e));
    host->setPage(kSourceWord, oldWord);
    onAlloc = [&] { host->setPage(kSourceWord, kOtherPage); };
    MachineState expected = snapshot();
    expected[linear(map::kPageTable.seg, U(map::kPageTable.off + 2 * kSourceWord))] = uint8_t(kOtherPage);
    expected[linear(map::kPageTable.seg, U(map::kPageTable.off + 2 * kSourceWord + 1))] = uint8_t(kOtherPage >> 8);
    const Bytes rec = record(e, after, 4, 20, 12, 30);
    place(expected, block, rec);
    EXPECT_EQ(grab(e, 4, 20, 12, 30), block);
    expectMemory(expected);
  }
}

// --- AllocBlock ---------------------------------------------------------------------------

// The block's size, then two zeros, with the host's DS as it was at the
// grab; the record goes to the block's first byte, and the block's address
// comes back unchanged.
TEST_P(Capture, AllocBlockGetsTheSizeTwoZerosAndTheHostsDs) {
  std::mt19937 rng(5);
  const Bytes page = stretchyPage(rng, palette(rng, 12, true), 20);
  setSource(page);
  for (FarPointer at : {FarPointer{0x0123, 0xB000}, FarPointer{0x0000, 0xC7FF}})
    for (uint16_t ds : {uint16_t(0x6978), uint16_t(0x0F0F)})
      for (Enc e : kBothEncodings) {
        block = at;
        in_.ds = ds;
        expectGrab(e, page, 7, 11, 5, 9);
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].second, 0);
        EXPECT_EQ(allocs[0].third, 0);
        EXPECT_EQ(allocs[0].ds, ds);
        if (e == Enc::Packed) EXPECT_EQ(allocs[0].size, 20 + 4 * 5 * 9);
      }
}

// A block near its segment's end: the record runs on at the segment's start.
TEST_P(Capture, RecordsWrapWithinTheBlocksSegment) {
  std::mt19937 rng(6);
  const Bytes page = stretchyPage(rng, palette(rng, 16, true), 12);
  setSource(page);
  for (uint16_t off : {0xF000, 0xFF00, 0xFFFF})
    for (Enc e : kBothEncodings) {
      block = {off, 0xB000};
      expectGrab(e, page, 0, 0, 40, 40);
    }
}

TEST_P(Capture, NullBlockGivesNullAndWritesNothing) {
  setSource(Bytes(64000, 9));
  block = {0, 0};
  for (Enc e : kBothEncodings) {
    SCOPED_TRACE(name(e));
    allocs.clear();
    const MachineState before = snapshot();
    EXPECT_TRUE(grab(e, 2, 3, 4, 5).null());
    EXPECT_EQ(allocs.size(), 1u);
    expectMemory(before);
  }
}

TEST_P(Capture, AreasOutsideThePageGiveNullWithoutCallingAllocBlock) {
  struct Area {
    int x, y, w, h;
  };
  const Area outside[] = {
      {0, 0, 0, 1},
      {0, 0, 41, 1},
      {0, 0, 0x100, 1},
      {0, 0, 255, 1},
      {0, 0, 1, 0},
      {0, 0, 1, 201},
      {0, 0, 1, 0x100},
      {0, 0, 1, 255},
      {-1, 0, 1, 1},
      {0, -1, 1, 1},
      {-32768, 0, 1, 1},
      {0, -32768, 1, 1},
      {1, 199, 40, 1},
      {0, 100, 1, 101},
      {39, 199, 2, 1},
      {40, 199, 1, 1},
      {8000, 0, 1, 1},
      {0, 200, 1, 1},
      {8192, 0, 1, 1},  // (x + width) * 8 is 65,544, only 8 in 16 bits
      {0, 205, 1, 1},   // y * 320 is 65,600, only 64 in 16 bits
      {0x7FFF, 0x7FFF, 40, 200},
  };
  for (const Area& a : outside) {
    SCOPED_TRACE("(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " + std::to_string(a.w) + ", " +
                 std::to_string(a.h) + ")");
    for (Enc e : kBothEncodings) {
      allocs.clear();
      const MachineState before = snapshot();
      EXPECT_TRUE(grab(e, a.x, a.y, a.w, a.h).null()) << name(e);
      EXPECT_TRUE(allocs.empty()) << name(e) << ": AllocBlock called";
      expectMemory(before);
    }
  }
  // The edges of the bounds are inside.
  const Bytes page = pageAt(kSourceWord);
  for (Area a :
       {Area{39, 199, 1, 1}, Area{0, 199, 40, 1}, Area{0, 0, 1, 200}, Area{7999, 0, 1, 1}, Area{0, 0, 40, 200}})
    for (Enc e : kBothEncodings) expectGrab(e, page, a.x, a.y, a.w, a.h);
}

// A record's size goes to AllocBlock in one word, so a RunSprite record holds
// at most 65,535 bytes, its header included: an area whose codes come to
// more gives null without calling AllocBlock. A zero between two literals
// costs one byte more than a literal, so `pairs` zero-and-literal pairs in a
// 40x200 area of literals make a record of 64,004 + pairs bytes.
TEST_P(Capture, RunRecordsLongerThanOneWordCountGiveNull) {
  auto withPairs = [](unsigned pairs) {
    Bytes page(64000, 7);
    for (unsigned i = 0; i < pairs; ++i) page[(i / 160) * 320 + (i % 160) * 2] = 0;
    return page;
  };
  const Bytes longest = withPairs(1531);  // 65,535 bytes
  setSource(longest);
  expectGrab(Enc::Run, longest, 0, 0, 40, 200);
  for (unsigned pairs : {1532u, 32000u}) {  // 65,536 and 96,004 bytes
    SCOPED_TRACE(std::to_string(pairs) + " pairs");
    setSource(withPairs(pairs));
    allocs.clear();
    const MachineState before = snapshot();
    EXPECT_TRUE(grab(Enc::Run, 0, 0, 40, 200).null());
    EXPECT_TRUE(allocs.empty()) << "AllocBlock called";
    expectMemory(before);
  }
}

// The host's own AllocBlock: consecutive paragraph-aligned blocks from
// segment 0xE000, then a null pointer once the heap cannot hold a block,
// and then nothing is written.
TEST_P(Capture, HostHeapHandsOutBlocksUntilItRunsOut) {
  auto h = makeHost(true);
  h->setCurrentPage(0);
  std::fill_n(h->pageBytes(kSourceWord).begin(), 64000, 0x77);
  const Bytes rec = cat({{0, 200, 40, 200}, rep(64000, 0x77)});
  const uint32_t step = (uint32_t(rec.size()) + 15) & ~15u;
  uint32_t next = linear(map::kHeapSegment, 0);
  for (; next + step <= map::kHeapEnd; next += step) {
    const FarPointer p = h->grabRunSprite(0, 0, 40, 200);
    ASSERT_EQ(p.linear(), next) << toString(p);
    auto got = h->mem().range(next, uint32_t(rec.size()));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), rec.begin())) << "record at " << toString(p);
  }
  const MachineState before = test::snapshot(*h);
  EXPECT_TRUE(h->grabRunSprite(0, 0, 40, 200).null());
  EXPECT_TRUE(h->grabPackedSprite(0, 0, 40, 200).null());
  EXPECT_TRUE(sameMachine(before, *h, callScratch(*h, h->callRegs())));
}

// Blocks above 1 MiB are reached from segment FFFF, and the record lands
// there, not in low memory.
TEST_P(Capture, HostHeapAboveOneMebibyte) {
  auto h = makeHost(true);
  h->setCurrentPage(0);
  std::fill_n(h->pageBytes(kSourceWord).begin(), 64000, 0x77);
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(h->grabRunSprite(0, 0, 40, 200).null());
  const FarPointer p = h->grabPackedSprite(0, 0, 40, 25);
  EXPECT_EQ(p.seg, 0xFFFF);
  EXPECT_EQ(p.linear(), 0x10EE30u);
  EXPECT_EQ(h->mem().rd8(p.seg, p.off), 1);
  EXPECT_EQ(h->mem().rd8(p.seg, uint16_t(p.off + 1)), 25);
  EXPECT_EQ(h->mem().rd8(p.seg, uint16_t(p.off + 4)), 0x77);
}

// --- Drawing grabbed sprites back ------------------------------------------------------

// A grabbed area drawn back at its place on a cleared page shows the area's
// pixels: always for run-coded sprites, and for packed ones where the area
// holds at most sixteen colours.
TEST_P(Capture, GrabbedSpritesDrawBackAsTheArea) {
  const Content cases[] = {
      {16, true, 7, 0, 0, 40, 200},  {16, false, 3, 12, 33, 9, 21}, {5, true, 40, 39, 199, 1, 1},
      {2, true, 300, 0, 60, 40, 50}, {1, false, 1, 20, 0, 1, 200},  {90, true, 4, 5, 100, 30, 80},
  };
  std::mt19937 rng(11);
  for (const Content& c : cases) {
    const Bytes page = stretchyPage(rng, palette(rng, c.colours, c.zero), c.maxRun);
    setSource(page);
    for (Enc e : kBothEncodings) {
      if (e == Enc::Packed && c.colours > 16) continue;
      SCOPED_TRACE(std::string(name(e)) + ", " + std::to_string(c.colours) + " colours at (" + std::to_string(c.x) +
                   ", " + std::to_string(c.y) + ")");
      const FarPointer s = grab(e, c.x, c.y, c.w, c.h);
      host->clearPage();
      host->saveSpriteClipFull();
      host->drawSprite(0, s, int16_t(c.x * 8), int16_t(c.y));
      Bytes expected(64000, 0);
      for (int j = 0; j < c.h; ++j)
        for (int i = 0; i < c.w * 8; ++i) {
          const size_t o = size_t(c.y + j) * 320 + size_t(c.x * 8 + i);
          expected[o] = page[o];
        }
      const Bytes drawn = pageAt(0);
      const auto diff = std::mismatch(drawn.begin(), drawn.end(), expected.begin());
      EXPECT_TRUE(diff.first == drawn.end()) << "first difference at (" << (diff.first - drawn.begin()) % 320 << ", "
                                             << (diff.first - drawn.begin()) / 320 << ")";
    }
  }
}

// --- Shrink ------------------------------------------------------------------------------

TEST_P(Capture, ShrinkWorkedExamples) {
  std::array<uint8_t, 16> opaque{}, zeroAt5{};
  for (int i = 0; i < 16; ++i) opaque[size_t(i)] = zeroAt5[size_t(i)] = uint8_t(0x10 + i);
  zeroAt5[5] = zeroAt5[9] = 0;
  const Bytes t0(opaque.begin(), opaque.end()), t5(zeroAt5.begin(), zeroAt5.end());
  struct Case {
    const char* what;
    Bytes src, expected;
  };
  const Case cases[] = {
      {"width 1: one group, one byte over, fill 0x00", cat({{1, 1, 1, 1}, t0, {0x12, 0x34, 0x56, 0x78}}),
       cat({{1, 1, 1, 1}, t0, {0x12, 0x45, 0x78, 0x00}})},
      {"width 2: two groups, two bytes over, fill 0x55",
       cat({{1, 1, 2, 1}, t5, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}}),
       cat({{1, 1, 2, 1}, t5, {0x12, 0x45, 0x78, 0xAB, 0xDF, 0x55, 0x55, 0x55}})},
      {"width 3: four groups, no fill",
       cat({{1, 1, 3, 1}, t5, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76}}),
       cat({{1, 1, 2, 1}, t5, {0x01, 0x34, 0x67, 0x9A, 0xCD, 0xF1, 0x32, 0x47}})},
      {"height 3: the third row goes; type and height copy",
       cat({{7, 3, 1, 9}, t5, {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33}}),
       cat({{7, 2, 1, 2}, t5, {0x11, 0x11, 0x11, 0x55, 0x22, 0x22, 0x22, 0x55}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(shrinkModel(c.src), c.expected) << "the model disagrees with the example";
    expectShrink(c.src);
  }
}

// The new height and width, and exactly 20 + 4*W'*H' bytes written: the
// bytes behind the destination keep their guard value.
TEST_P(Capture, ShrinkWritesExactlyTheReducedRecord) {
  struct Case {
    int h, w, h2, w2;
  };
  const Case cases[] = {
      {1, 1, 1, 1}, {2, 2, 2, 2},     {3, 3, 2, 2},     {4, 40, 3, 27}, {200, 40, 134, 27}, {5, 1, 4, 1},
      {7, 2, 5, 2}, {200, 3, 134, 2}, {254, 4, 170, 3}, {6, 5, 4, 4},   {2, 255, 2, 170},   {0, 2, 0, 2},
  };
  std::mt19937 rng(43);
  for (const Case& c : cases) {
    SCOPED_TRACE("height " + std::to_string(c.h) + ", width " + std::to_string(c.w));
    std::array<uint8_t, 16> table{};
    for (auto& v : table) v = uint8_t(1 + rng() % 255);
    if (c.h % 2 == 0) table[size_t(rng() % 16)] = 0;
    const Bytes src = packedSource(1, c.h, c.w, table, rng);
    const size_t size = 20 + size_t(4 * c.w2 * c.h2);
    const Bytes model = shrinkModel(src);
    ASSERT_EQ(model.size(), size);
    EXPECT_EQ(model[1], c.h2);
    EXPECT_EQ(model[2], c.w2);
    host->mem().fill(kDest.linear(), uint32_t(size + 64), 0xEE);
    expectShrink(src);
    auto guard = host->mem().range(kDest.linear() + uint32_t(size), 64);
    EXPECT_TRUE(std::all_of(guard.begin(), guard.end(), [](uint8_t b) { return b == 0xEE; }))
        << "written past the record";
  }
}

TEST_P(Capture, ShrinkFillsWithTheFirstTransparentEntry) {
  std::mt19937 rng(17);
  for (int z : {-1, 0, 5, 15}) {
    SCOPED_TRACE("first 0 at entry " + std::to_string(z));
    std::array<uint8_t, 16> table{};
    for (auto& v : table) v = uint8_t(1 + rng() % 255);
    if (z >= 0) table[size_t(z)] = 0;
    if (z == 5) table[11] = 0;
    for (int w : {1, 2}) expectShrink(packedSource(uint8_t(z + 2), 4, w, table, rng));
  }
}

// Source and destination at their segments' ends run on at the starts.
TEST_P(Capture, ShrinkWrapsWithinSegments) {
  std::mt19937 rng(19);
  std::array<uint8_t, 16> table{};
  for (auto& v : table) v = uint8_t(rng());
  const Bytes src = packedSource(1, 9, 7, table, rng);
  expectShrink(src, FarPointer{0xFFF0, 0xA000}, FarPointer{0xFFFE, 0xC000});
}

// A destination that overlaps its source: each group of the record is read
// before its output is written, in record order, so the result (the source
// partly written over as the shrink goes) is the same on every CPU and path.
// A destination ahead of the source, within it, has the shrink read bytes it
// has already written; one behind it, or at it (in place), never does.
TEST(ShrinkOverlap, DestinationsOverlappingTheSourceGiveTheSameMemoryOnEveryCpu) {
  std::mt19937 rng(17);
  std::array<uint8_t, 16> table{};
  for (uint8_t& c : table) c = uint8_t(rng());
  const Bytes src = packedSource(1, 9, 7, table, rng);
  for (int shift : {-30, -1, 0, 1, 2, 3, 6, 10, 27, 28, 60}) {
    SCOPED_TRACE("destination " + std::to_string(shift) + " bytes from the source");
    std::optional<MachineState> native;
    for (const CpuVariant& v : runnableCpus()) {
      HostOptions o;
      o.cpu = v.cpu;
      o.isa = v.isa;
      o.strict = true;
      o.model = v.model;
      Host h(o);
      const FarPointer from{0x0100, 0xA000}, to{uint16_t(0x0100 + shift), 0xA000};
      h.mem().write(from.linear(), src);
      h.shrinkPackedSprite(from, to);
      if (!native) native = snapshot(h);
      else EXPECT_TRUE(sameMachine(*native, h, callScratch(h, h.callRegs()))) << v.name << " differs from native";
    }
  }
}

TEST_P(Capture, ShrinkLeavesTheDestinationAloneForWidth0OrHeight255) {
  std::mt19937 rng(23);
  std::array<uint8_t, 16> table{};
  for (const Bytes& head : {Bytes{1, 255, 2, 255}, Bytes{1, 3, 0, 3}, Bytes{1, 255, 0, 255}}) {
    Bytes src = cat({head, Bytes(table.begin(), table.end())});
    for (int i = 0; i < 64; ++i) src.push_back(uint8_t(rng()));
    put(kSource, src);
    const MachineState before = snapshot();
    shrink(kSource, kDest);
    expectMemory(before);
  }
}

}  // namespace
}  // namespace vga13::test

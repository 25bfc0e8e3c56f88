// SetPalette and BuildShadeTable through the driver's binary interface: the
// DAC's log of port writes, shade tables against a plain reference search,
// the copy buffer, and all of memory for stray stores.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/memory_map.h"
#include "tests/fixture.h"

namespace vga13::test {
namespace {

using Palette = std::array<uint8_t, 768>;
using Table = std::array<uint8_t, 256>;

constexpr uint16_t kPaletteSeg = 0xA000;
constexpr uint16_t kCopySeg = 0xB000;

// The shade table as a plain search over all candidates, with the channel
// arithmetic written out in full-width integers.
Table referenceTable(const Palette& p, unsigned ref, unsigned factor) {
  const int k = int(factor & 0xFF) / 2;
  auto signedByte = [](int v) {
    v &= 0xFF;
    return v >= 128 ? v - 256 : v;
  };
  auto floorDiv128 = [](int v) { return v >= 0 ? v / 128 : -((-v + 127) / 128); };
  Table t{};
  for (int i = 1; i < 256; ++i) {
    int target[3];
    for (int c = 0; c < 3; ++c) {
      int d = signedByte(p[3 * i + c] - p[3 * ref + c]);
      target[c] = (p[3 * i + c] - floorDiv128(d * k)) & 0xFF;
    }
    int best = 65535, bestIndex = int(ref);
    for (int j = 1; j < 256; ++j) {
      int dist = 0;
      for (int c = 0; c < 3; ++c) {
        int e = signedByte(p[3 * j + c] - target[c]);
        dist += e * e;
      }
      if (dist <= best && (j == int(ref) || j != i)) {
        best = dist;
        bestIndex = j;
      }
    }
    t[i] = uint8_t(bestIndex);
  }
  return t;
}

class Palettes : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (IsSkipped()) return;
    std::mt19937 rng(12);
    const uint32_t from = linear(map::kFirstPageSegment, 0);
    for (uint8_t& b : host->mem().range(from, AddressSpace::size() - from)) b = uint8_t(rng());
    for (uint8_t& b : tableBytes()) b = uint8_t(rng());
  }

  std::span<uint8_t> tableBytes() { return host->mem().range(host->remapTable().linear(), 256); }

  FarPointer putPalette(const Palette& p, uint16_t off = 0x0100) {
    for (unsigned i = 0; i < 768; ++i) host->mem().wr8(kPaletteSeg, uint16_t(off + i), p[i]);
    return {off, kPaletteSeg};
  }

  static Palette randomPalette(uint32_t seed, unsigned mask = 0x3F) {
    std::mt19937 rng(seed);
    Palette p;
    for (uint8_t& b : p) b = uint8_t(rng() & mask);
    return p;
  }

  // Builds a table; checks the answer is the RemapTable's address.
  Table build(FarPointer pal, FarPointer copy, uint16_t ref, uint16_t factor) {
    CallResult r = call<Slot::BuildShadeTable>({pal.off, pal.seg, copy.off, copy.seg, ref, factor});
    EXPECT_EQ(r.pointer(), (FarPointer{host->imageSize(), host->driverSegment()}));
    Table t;
    std::copy_n(tableBytes().begin(), 256, t.begin());
    return t;
  }
};
VGA13_ALL_CPUS(Palettes);

// --- SetPalette --------------------------------------------------------------------

TEST_P(Palettes, SetPaletteSendsTheRangeToTheDac) {
  Palette p = randomPalette(3, 0xFF);  // all 8 bits go out; the DAC keeps six
  struct Case {
    uint16_t first, last;
    bool sends;
    unsigned from, to;  // the entries sent
  };
  const Case cases[] = {
      {0, 255, true, 0, 255},
      {5, 5, true, 5, 5},
      {254, 255, true, 254, 255},
      {250, 300, true, 250, 255},
      {0, 0xFFFF, true, 0, 255},  // last above 255: cut to 255
      {10, 5, false},
      {256, 256, false},
      {300, 400, false},
      {0x105, 0x106, false},
  };
  for (uint16_t off : {uint16_t(0x0100), uint16_t(0xFE00)}) {  // the second wraps
    FarPointer pal = putPalette(p, off);
    for (const Case& c : cases) {
      SCOPED_TRACE("SetPalette(" + std::to_string(c.first) + ", " + std::to_string(c.last) + ") from offset " +
                   std::to_string(off));
      host->dac().reset();
      MachineState after = snapshot();
      call<Slot::SetPalette>({pal.off, pal.seg, c.first, c.last});
      std::vector<std::pair<uint16_t, uint8_t>> expected;
      if (c.sends) {
        expected.emplace_back(0x3C8, uint8_t(c.first));
        for (unsigned i = 3 * c.from; i < 3 * c.to + 3; ++i) {
          expected.emplace_back(0x3C9, p[i]);
          after.dac[i] = p[i] & 0x3F;
        }
      }
      EXPECT_EQ(host->dac().log(), expected);
      expectMemory(after);  // the DAC's colours included
    }
  }
  host->dac().reset();
  host->setPalette(putPalette(p), 0, 255);
  for (unsigned i = 0; i < 768; ++i) ASSERT_EQ(host->dac().state()[i], p[i] & 0x3F) << "byte " << i;
}

// --- BuildShadeTable ---------------------------------------------------------------

// Random palettes, references and factors against the reference search; the
// copy buffer gets exactly the table and nothing around it changes.
TEST_P(Palettes, ShadeTablesMatchThePlainSearch) {
  struct Case {
    uint32_t seed;
    unsigned mask;  // 6-bit intensities, or any byte value
    uint16_t ref, factor;
    uint16_t paletteOff, copyOff;  // the last palette runs past its segment's end
  };
  const Case cases[] = {
      {1, 0x3F, 7, 128, 0x0100, 0x0300}, {2, 0x3F, 0, 255, 0x4000, 0x0000},     {3, 0xFF, 200, 77, 0x8000, 0xFFC0},
      {4, 0x0F, 255, 1, 0xC000, 0x1000}, {5, 0xFF, 31, 0x0FF2, 0xFE00, 0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("palette " + std::to_string(c.seed) + ", reference " + std::to_string(c.ref) + ", factor " +
                 std::to_string(c.factor));
    Palette p = randomPalette(c.seed, c.mask);
    FarPointer pal = putPalette(p, c.paletteOff);
    Table expected = referenceTable(p, c.ref, c.factor);
    MachineState mem = snapshot();
    for (unsigned i = 0; i < 256; ++i) mem[linear(kCopySeg, uint16_t(c.copyOff + i))] = expected[i];
    Table got = build(pal, {c.copyOff, kCopySeg}, c.ref, c.factor);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got[0], 0);
    expectMemory(mem);
  }
}

// Hand-worked tables on a grey ramp: entries 1..64 and 65..128 both hold the
// greys 0..63, so every grey has a higher-numbered twin.
TEST_P(Palettes, ShadeTablesMoveEachColourTowardTheReference) {
  Palette p{};
  for (unsigned j = 129; j < 256; ++j) p[3 * j] = 0x80, p[3 * j + 1] = 0x80, p[3 * j + 2] = 0x80;
  for (unsigned g = 0; g < 64; ++g)
    for (unsigned c = 0; c < 3; ++c) p[3 * (1 + g) + c] = p[3 * (65 + g) + c] = uint8_t(g);
  FarPointer pal = putPalette(p);
  auto twin = [](unsigned grey) { return 65 + grey; };
  struct Case {
    const char* what;
    uint16_t ref, factor;
    unsigned index, expected;
  };
  const Case cases[] = {
      // k = 0: the colour itself, found in its twin; the twin finds the first.
      {"factor 0 keeps the colour", 1, 0, 11, twin(10)},
      {"factor 1 is factor 0", 1, 1, 11, twin(10)},
      {"the higher twin falls back to the lower", 1, 0, twin(10), 11},
      {"the reference maps to its higher twin", 11, 0, 11, twin(10)},
      // k = 1: below the reference a colour rises by 1; above it, it stays.
      {"below the reference: up by one", twin(63), 2, twin(20), twin(21)},
      {"above the reference: no move", 1, 3, 21, twin(20)},
      // k = 127: 127/128 of the way, rounded toward minus infinity.
      {"from above: stops one short", 1, 255, twin(63), twin(1)},
      {"from below: all the way", twin(63), 255, 1, twin(63)},
      {"from below, one short: all the way", twin(63), 254, 20, twin(63)},
      {"the reference colour itself", twin(63), 255, twin(63), twin(63)},
      {"reference 0: nothing maps to 0", 0, 255, 40, twin(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": reference " + std::to_string(c.ref) + ", factor " + std::to_string(c.factor) +
                 ", index " + std::to_string(c.index));
    Table t = build(pal, {}, c.ref, c.factor);
    EXPECT_EQ(t[c.index], c.expected);
    EXPECT_EQ(t, referenceTable(p, c.ref, c.factor));
    for (unsigned i = 1; i < 256; ++i) ASSERT_NE(t[i], 0) << "index " << i;
  }
}

// Two candidates at the same distance: the higher index wins.
TEST_P(Palettes, EqualDistancesGoToTheHigherIndex) {
  Palette p{};
  for (unsigned j = 1; j < 256; ++j) p[3 * j] = 60, p[3 * j + 1] = 60, p[3 * j + 2] = 60;
  auto set = [&](unsigned j, uint8_t r, uint8_t g, uint8_t b) { p[3 * j] = r, p[3 * j + 1] = g, p[3 * j + 2] = b; };
  set(10, 20, 20, 20);
  set(30, 18, 20, 20);  // 2 below 10's red
  set(20, 22, 20, 20);  // 2 above it
  set(40, 20, 22, 20);  // 2 away in green
  FarPointer pal = putPalette(p);
  Table t = build(pal, {}, 1, 0);
  EXPECT_EQ(t[10], 40);
  EXPECT_EQ(t[5], 255) << "all the greys are equal: the highest index";
  EXPECT_EQ(t[255], 254);
  EXPECT_EQ(t, referenceTable(p, 1, 0));
}

// A null palette or a reference above 255 builds nothing and writes no copy,
// yet answers the table's address; a null copy pointer writes nothing but
// the table.
TEST_P(Palettes, NothingIsBuiltWithoutAPaletteOrWithAReferenceAbove255) {
  FarPointer pal = putPalette(randomPalette(9));
  struct Case {
    FarPointer palette;
    uint16_t ref;
  };
  for (Case c : {Case{{0, 0}, 5}, Case{pal, 256}, Case{pal, 0xFFFF}, Case{pal, 0x0105}}) {
    SCOPED_TRACE("reference " + std::to_string(c.ref));
    Table before;
    std::copy_n(tableBytes().begin(), 256, before.begin());
    MachineState mem = snapshot();
    EXPECT_EQ(build(c.palette, {0x0100, kCopySeg}, c.ref, 100), before);
    expectMemory(mem);
  }
  MachineState mem = snapshot();
  EXPECT_EQ(build(pal, {0, 0}, 5, 100), referenceTable(randomPalette(9), 5, 100));
  expectMemory(mem);
}

}  // namespace
}  // namespace vga13::test

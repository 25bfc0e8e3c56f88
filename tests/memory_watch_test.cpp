// The driver fuzz target's memory check (fuzz/memory_watch.h): a change
// outside the ranges a call may write is found wherever it lies, in blocks
// of zeros and of data, next to a range or between two, and the first one is
// named with its old byte; changes inside the ranges are expected from then on.
#include "fuzz/memory_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace vga13::fuzz {
namespace {

// Zeros, with data in blocks 1 and 2 (0x1000..0x2FFF) and at the end of
// the address space.
std::vector<uint8_t> startingMemory() {
  std::vector<uint8_t> mem(AddressSpace::size(), 0);
  for (uint32_t i = 0x1000; i < 0x3000; ++i) mem[i] = uint8_t(i * 7 + 1);
  mem[AddressSpace::size() - 2] = 0x5A;
  return mem;
}

TEST(MemoryWatch, FindsTheFirstChangeOutsideTheRangesWithItsOldByte) {
  constexpr uint32_t kEnd = AddressSpace::size();
  struct Case {
    const char* what;
    std::vector<Range> allowed;
    std::vector<uint32_t> changed;  // each of these bytes gets its bits flipped
    int64_t found;                  // -1: nothing outside the ranges changed
  } cases[] = {
      {"a block of zeros, nothing allowed", {}, {0x50000}, 0x50000},
      {"data right after a range", {{0x1000, 0x1800}}, {0x17FF, 0x1800}, 0x1800},
      {"data right before a range", {{0x2010, 0x2020}}, {0x200F}, 0x200F},
      {"between two ranges in one block",
       {{0x30020, 0x30030}, {0x30010, 0x30020}, {0x30031, 0x30040}},
       {0x30010, 0x3003F, 0x30030},
       0x30030},
      {"a range across blocks, one byte past it", {{0x40F00, 0x41100}}, {0x40F00, 0x410FF, 0x41100}, 0x41100},
      {"the lower of two", {}, {0x70000, 0x60FFF}, 0x60FFF},
      {"the last byte of the space", {{0, kEnd - 1}}, {kEnd - 2, kEnd - 1}, kEnd - 1},
      {"inside overlapping ranges only", {{0x2FF0, 0x3012}, {0x3000, 0x3020}}, {0x2FF0, 0x3000, 0x301F}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> mem = startingMemory();
    const std::vector<uint8_t> before = mem;
    MemoryWatch watch(mem.data());
    for (uint32_t at : c.changed) mem[at] ^= 0xFF;
    const int64_t at = watch.check(mem.data(), c.allowed);
    ASSERT_EQ(at, c.found);
    if (at >= 0) EXPECT_EQ(watch.expected(uint32_t(at)), before[at]);
  }
}

TEST(MemoryWatch, ChangesInsideTheRangesAreExpectedFromThenOn) {
  std::vector<uint8_t> mem = startingMemory();
  MemoryWatch watch(mem.data());
  // A call clears block 1, which it may write, and writes block 5.
  std::fill(mem.begin() + 0x1000, mem.begin() + 0x2000, 0);
  mem[0x5123] = 9;
  ASSERT_EQ(watch.check(mem.data(), {{0x1000, 0x2000}, {0x5000, 0x5200}}), -1);
  EXPECT_EQ(std::vector<uint16_t>(watch.changed().begin(), watch.changed().end()), (std::vector<uint16_t>{1, 5}));
  // The next call may write nothing: memory as it is passes.
  ASSERT_EQ(watch.check(mem.data(), {}), -1);
  EXPECT_TRUE(watch.changed().empty());
  // A write in the cleared block is found against its zeros.
  mem[0x1234] = 5;
  ASSERT_EQ(watch.check(mem.data(), {}), 0x1234);
  EXPECT_EQ(watch.expected(0x1234), 0);
  // Blocks adopted as they are (a new scenario) are expected as they are.
  BlockSet blocks;
  blocks.set(1);
  watch.adopt(mem.data(), blocks);
  EXPECT_EQ(watch.check(mem.data(), {}), -1);
}

}  // namespace
}  // namespace vga13::fuzz

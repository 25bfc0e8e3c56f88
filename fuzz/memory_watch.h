// The driver target's memory check. A MemoryWatch holds what one Host's
// address space should hold, in 4 KiB blocks; after a call it compares the
// memory with that, block by block, and names the first linear address that
// changed outside the ranges the call may write. Blocks known to be all zero
// are compared with zero, so that only the memory itself is read there.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "machine/address_space.h"

namespace vga13::fuzz {

// A linear range, `to` excluded.
struct Range {
  uint32_t from, to;
};

constexpr uint32_t kBlockSize = 4096;
constexpr uint32_t kBlocks = AddressSpace::size() / kBlockSize;
static_assert(AddressSpace::size() % kBlockSize == 0);
using BlockSet = std::bitset<kBlocks>;

// Adds the blocks that bytes [from, to) lie in.
inline void markBlocks(BlockSet& set, uint32_t from, uint32_t to) {
  for (uint32_t b = from / kBlockSize; b < kBlocks && b * kBlockSize < to; ++b) set.set(b);
}

// The harness's own loops over whole blocks: not traced for coverage, and
// not checked by the sanitizers (every block lies inside the address space,
// whose bytes are mapped by the AddressSpace itself).
#if defined(__clang__)
#define VGA13_HARNESS_LOOP __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define VGA13_HARNESS_LOOP
#endif

// The bits that differ between two blocks (b null: a block of zeros), ORed
// together.
[[gnu::always_inline]] VGA13_HARNESS_LOOP inline uint64_t blockDifference(const uint8_t* a, const uint8_t* b) {
  uint64_t diff = 0;
  for (uint32_t i = 0; i < kBlockSize; i += 8) {
    uint64_t x, y = 0;
    std::memcpy(&x, a + i, 8);
    if (b) std::memcpy(&y, b + i, 8);
    diff |= x ^ y;
  }
  return diff;
}

// Memory bandwidth is what the check costs: the loop is built a second time
// with 256-bit registers, taken where the CPU has them.
#if defined(__x86_64__)
VGA13_HARNESS_LOOP __attribute__((target("avx2"))) inline uint64_t blockDifferenceAvx2(const uint8_t* a,
                                                                                       const uint8_t* b) {
  return b ? blockDifference(a, b) : blockDifference(a, nullptr);
}
#endif

VGA13_HARNESS_LOOP inline bool sameBlock(const uint8_t* a, const uint8_t* b) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return blockDifferenceAvx2(a, b) == 0;
#endif
  return (b ? blockDifference(a, b) : blockDifference(a, nullptr)) == 0;
}

VGA13_HARNESS_LOOP inline bool zeroBlock(const uint8_t* a) { return sameBlock(a, nullptr); }

class MemoryWatch {
 public:
  // Starts out expecting what mem holds now.
  explicit MemoryWatch(const uint8_t* mem) : expected_(new uint8_t[AddressSpace::size()]) {
    adopt(mem, BlockSet().set());
  }

  // From now on expects what mem holds in these blocks.
  void adopt(const uint8_t* mem, const BlockSet& blocks) {
    for (uint32_t b = 0; b < kBlocks; ++b)
      if (blocks[b]) adoptBlock(mem, b);
  }

  // Compares mem with what is expected, outside `allowed`. Returns the first
  // linear address outside the ranges whose byte differs (expected(at) is
  // the old byte); or -1 once every block that changed (only inside the
  // ranges) is expected as it is now, and listed by changed().
  VGA13_HARNESS_LOOP int64_t check(const uint8_t* mem, std::vector<Range> allowed) {
    std::sort(allowed.begin(), allowed.end(), [](const Range& x, const Range& y) { return x.from < y.from; });
    changedCount_ = 0;
    for (uint32_t b = 0; b < kBlocks; ++b) {
      const uint32_t lo = b * kBlockSize;
      if (sameBlock(mem + lo, zero_[b] ? nullptr : expected_.get() + lo)) continue;
      if (int64_t at = changedOutside(mem, lo, lo + kBlockSize, allowed); at >= 0) return at;
      adoptBlock(mem, b);
      changed_[changedCount_++] = uint16_t(b);
    }
    return -1;
  }

  uint8_t expected(uint32_t at) const { return zero_[at / kBlockSize] ? 0 : expected_[at]; }
  // The blocks that changed in the last check.
  std::span<const uint16_t> changed() const { return {changed_, changedCount_}; }

 private:
  VGA13_HARNESS_LOOP void adoptBlock(const uint8_t* mem, uint32_t b) {
    const uint32_t lo = b * kBlockSize;
    zero_[b] = zeroBlock(mem + lo);
    if (!zero_[b]) std::memcpy(expected_.get() + lo, mem + lo, kBlockSize);
  }

  // The first byte of [lo, hi), one block, outside the (sorted) ranges
  // that differs.
  VGA13_HARNESS_LOOP int64_t changedOutside(const uint8_t* mem, uint32_t lo, uint32_t hi,
                                            const std::vector<Range>& allowed) const {
    uint32_t at = lo;
    for (const Range& r : allowed) {
      if (r.to <= at) continue;
      if (r.from >= hi) break;
      if (r.from > at)
        if (int64_t d = firstChange(mem, at, r.from); d >= 0) return d;
      at = std::max(at, r.to);
      if (at >= hi) return -1;
    }
    return firstChange(mem, at, hi);
  }

  // The first byte of [from, to), within one block, that differs.
  VGA13_HARNESS_LOOP int64_t firstChange(const uint8_t* mem, uint32_t from, uint32_t to) const {
    const uint8_t* want = zero_[from / kBlockSize] ? nullptr : expected_.get();
    uint32_t i = from;
    for (; i + 8 <= to; i += 8) {  // skips equal words
      uint64_t x, y = 0;
      std::memcpy(&x, mem + i, 8);
      if (want) std::memcpy(&y, want + i, 8);
      if (x != y) break;
    }
    for (; i < to; ++i)
      if (mem[i] != (want ? want[i] : 0)) return i;
    return -1;
  }

  std::unique_ptr<uint8_t[]> expected_;
  bool zero_[kBlocks] = {};  // blocks expected to be all zero; expected_ is not kept there
  uint16_t changed_[kBlocks];
  size_t changedCount_ = 0;
};

}  // namespace vga13::fuzz

// A fixture for drawing entries checked against a model of all memory: every
// page segment (the page and the bytes behind it, up to the next page) holds
// distinct content, each call runs with garbage in the registers and must
// return them, and a check compares the whole address space with the model,
// so a store anywhere outside what the model allows shows up.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/memory_map.h"
#include "tests/fixture.h"

namespace vga13::test::model {

// Distinct, non-repeating content for byte i of page k.
inline uint8_t pattern(unsigned k, uint32_t i) {
  uint32_t v = i * 0x9E3779B1u + (k + 1) * 0x85EBCA77u;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  return uint8_t(v);
}

// A small deterministic generator (splitmix64), the same on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in lo..hi, both included.
  int range(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }

 private:
  uint64_t s_;
};

class PageModelTest : public DriverTest {
 protected:
  // The current page number is 0x23: pair 1 (page 3) of 35 mod 32, so the
  // drawing page is PageTable word 2.
  static constexpr uint16_t kCurrent = 0x23;
  static constexpr unsigned kDrawWord = 2;

  void SetUp() override {
    DriverTest::SetUp();
    if (IsSkipped()) return;
    // The page segments lie back to back, so the whole of 2000:0000 up to
    // the last page's segment end gets content: each page and the 1,536
    // bytes behind it, up to the next page.
    for (unsigned k = 0; k < map::kPagesMapped; ++k)
      for (uint32_t i = 0; i < 0x10000; ++i) host->mem().wr8(host->page(k), uint16_t(i), pattern(k, i));
    host->setCurrentPage(kCurrent);
    in_.flags |= kFlagCarry;
  }

  // Linear address of pixel (x, y) of the page at PageTable word k.
  uint32_t at(unsigned k, int x, int y) const { return linear(host->page(k), uint16_t(320 * y + x)); }

  std::string describe(uint32_t a) const override {
    char buf[64];
    for (unsigned k = 0; k < 32; ++k) {
      uint16_t seg = host->page(k);
      if (seg == 0 || a < linear(seg, 0) || a >= linear(seg, 0) + 0x10000) continue;
      uint32_t off = a - linear(seg, 0);
      if (off < 64000) std::snprintf(buf, sizeof buf, "word %u (%u, %u)", k, off % 320, off / 320);
      else std::snprintf(buf, sizeof buf, "word %u offset %u (past the page)", k, off);
      return buf;
    }
    return {};
  }

  // The addresses whose bytes differ from `before`, apart from what an entry
  // may use as it likes (callScratch).
  std::vector<uint32_t> changedSince(const MachineState& before) {
    auto now = host->mem().range(0, AddressSpace::size());
    const auto skip = callScratch(*host, in_);
    std::vector<uint32_t> out;
    for (uint32_t a = 0; a < now.size(); ++a)
      if (now[a] != before[a] && !inRanges(a, skip)) out.push_back(a);
    return out;
  }
};

}  // namespace vga13::test::model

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

using Bytes = std::vector<uint8_t>;

constexpr uint16_t U(int v) { return uint16_t(v); }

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
    // The page segments lie back to back, so the whole of 2000:0000 up to
    // the last page's segment end gets content: each page and the 1,536
    // bytes behind it, up to the next page.
    for (unsigned k = 0; k < map::kPagesMapped; ++k)
      for (uint32_t i = 0; i < 0x10000; ++i) host->mem().wr8(host->page(k), uint16_t(i), pattern(k, i));
    host->setCurrentPage(kCurrent);
    in_ = garbageRegs(host->callRegs());
    in_.flags |= kFlagCarry;
  }

  // Calls a slot with garbage in the registers and checks that every register
  // but AX (where the entry answers in AX) comes back, and the direction flag
  // is clear.
  CallResult call(unsigned slot, std::initializer_list<uint16_t> args, bool answersAx = false) {
    host->callRegs() = in_;
    CallResult r = host->callSlot(slot, args);
    expectRegistersKept(in_, r.regs, answersAx, false);
    return r;
  }

  Bytes snapshot() {
    auto all = host->mem().range(0, AddressSpace::size());
    return Bytes(all.begin(), all.end());
  }

  // Linear address of pixel (x, y) of the page at PageTable word k.
  uint32_t at(unsigned k, int x, int y) const { return linear(host->page(k), uint16_t(320 * y + x)); }

  std::string describe(uint32_t a) const {
    char buf[64];
    for (unsigned k = 0; k < 32; ++k) {
      uint16_t seg = host->page(k);
      if (seg == 0 || a < linear(seg, 0) || a >= linear(seg, 0) + 0x10000) continue;
      uint32_t off = a - linear(seg, 0);
      if (off < 64000) std::snprintf(buf, sizeof buf, "word %u (%u, %u)", k, off % 320, off / 320);
      else std::snprintf(buf, sizeof buf, "word %u offset %u (past the page)", k, off);
      return buf;
    }
    std::snprintf(buf, sizeof buf, "linear %05X", a);
    return buf;
  }

  // Whether a differs may be ignored: the stack below the caller's SP and
  // the driver's own memory (its working values).
  bool ignored(uint32_t a) const {
    uint32_t stackFrom = linear(in_.ss, 0), stackTo = linear(in_.ss, in_.sp);
    uint32_t drvFrom = linear(host->driverSegment(), 0);
    uint32_t drvTo = drvFrom + host->imageSize() + 528;
    return (a >= stackFrom && a < stackTo) || (a >= drvFrom && a < drvTo);
  }

  // The addresses whose bytes differ from `before`, apart from ignored ones.
  std::vector<uint32_t> changedSince(const Bytes& before) {
    auto now = host->mem().range(0, AddressSpace::size());
    std::vector<uint32_t> out;
    for (uint32_t a = 0; a < now.size(); ++a)
      if (now[a] != before[a] && !ignored(a)) out.push_back(a);
    return out;
  }

  // All memory must equal the model, apart from ignored bytes.
  void expectMemory(const Bytes& expected) {
    auto now = host->mem().range(0, AddressSpace::size());
    unsigned diffs = 0;
    std::string first;
    for (uint32_t a = 0; a < now.size(); ++a) {
      if (now[a] == expected[a] || ignored(a)) continue;
      if (++diffs <= 6) {
        char buf[48];
        std::snprintf(buf, sizeof buf, ": expected %02X, found %02X", expected[a], now[a]);
        first += "\n  " + describe(a) + buf;
      }
    }
    EXPECT_EQ(diffs, 0u) << "bytes differ from the model:" << first;
  }

  Regs in_;
};

}  // namespace vga13::test::model

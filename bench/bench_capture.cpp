// Sprite capture on the native CPU: both grabs of a whole-page area (40 x
// 200) next to memcpy of the area's 64,000 bytes, and the shrink of a packed
// sprite of that size next to memcpy of its 32,020 bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "bench/instruction_count.h"
#include "host/host.h"

namespace {

constexpr size_t kAreaBytes = 64000;
constexpr size_t kPackedBytes = 20 + 4 * 40 * 200;
constexpr vga13::FarPointer kBlock{0x0000, 0xA000};
constexpr vga13::FarPointer kShrunk{0x0000, 0xB000};

// A bound host whose source page (current page 0 reads page 1) holds a
// scene-like mix: stretches of 1..40 pixels of sixteen colours, colour 0
// among them. AllocBlock always hands out the same block, so the heap
// never runs out however many iterations run.
void prepare(vga13::Host& h) {
  h.setCurrentPage(0);
  std::mt19937 rng(1);
  auto page = h.pageBytes(1);
  for (size_t i = 0; i < page.size();) {
    const uint8_t c = uint8_t(rng() % 16 * 13);
    for (unsigned len = 1 + rng() % 40; len > 0 && i < page.size(); --len) page[i++] = c;
  }
  h.routines().add(vga13::map::kAllocBlock, [](vga13::Regs& r) {
    r.ax = kBlock.off;
    r.dx = kBlock.seg;
  });
}

void bytesProcessed(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_CaptureMemcpyArea(benchmark::State& state) {
  vga13::Host h;
  prepare(h);
  const uint8_t* src = h.pageBytes(1).data();
  uint8_t* dst = h.mem().data() + kBlock.linear();
  for (auto _ : state) {
    benchmark::DoNotOptimize(src);
    benchmark::DoNotOptimize(dst);
    std::memcpy(dst, src, kAreaBytes);
    benchmark::ClobberMemory();
  }
  bytesProcessed(state, kAreaBytes);
}
BENCHMARK(BM_CaptureMemcpyArea);

// The driver at the given instruction-set level: sse2 is every x86-64
// CPU's, the speed on hosts without the wider vectors.
vga13::HostOptions atLevel(vga13::Isa level) {
  vga13::HostOptions o;
  o.isa = level;
  return o;
}

void BM_GrabRunSprite40x200(benchmark::State& state, vga13::Isa level) {
  vga13::Host h(atLevel(level));
  prepare(h);
  for (auto _ : state) {
    benchmark::DoNotOptimize(h.grabRunSprite(0, 0, 40, 200));
    benchmark::ClobberMemory();
  }
  bytesProcessed(state, kAreaBytes);
}
BENCHMARK_CAPTURE(BM_GrabRunSprite40x200, best, vga13::kBestIsa);
BENCHMARK_CAPTURE(BM_GrabRunSprite40x200, sse2, vga13::Isa::Sse2);

void BM_GrabPackedSprite40x200(benchmark::State& state, vga13::Isa level) {
  vga13::Host h(atLevel(level));
  prepare(h);
  for (auto _ : state) {
    benchmark::DoNotOptimize(h.grabPackedSprite(0, 0, 40, 200));
    benchmark::ClobberMemory();
  }
  bytesProcessed(state, kAreaBytes);
}
BENCHMARK_CAPTURE(BM_GrabPackedSprite40x200, best, vga13::kBestIsa);
BENCHMARK_CAPTURE(BM_GrabPackedSprite40x200, sse2, vga13::Isa::Sse2);

void BM_CaptureMemcpyPackedSprite(benchmark::State& state) {
  vga13::Host h;
  prepare(h);
  h.grabPackedSprite(0, 0, 40, 200);
  const uint8_t* src = h.mem().data() + kBlock.linear();
  uint8_t* dst = h.mem().data() + kShrunk.linear();
  for (auto _ : state) {
    benchmark::DoNotOptimize(src);
    benchmark::DoNotOptimize(dst);
    std::memcpy(dst, src, kPackedBytes);
    benchmark::ClobberMemory();
  }
  bytesProcessed(state, kPackedBytes);
}
BENCHMARK(BM_CaptureMemcpyPackedSprite);

// The packed grab of the page (sixteen colours, so every pixel keeps its
// own) shrunk to 27 x 134.
void BM_ShrinkPackedSprite40x200(benchmark::State& state, vga13::Isa level) {
  vga13::Host h(atLevel(level));
  prepare(h);
  h.grabPackedSprite(0, 0, 40, 200);
  for (auto _ : state) {
    h.shrinkPackedSprite(kBlock, kShrunk);
    benchmark::ClobberMemory();
  }
  bytesProcessed(state, kPackedBytes);
}
BENCHMARK_CAPTURE(BM_ShrinkPackedSprite40x200, best, vga13::kBestIsa);
BENCHMARK_CAPTURE(BM_ShrinkPackedSprite40x200, sse2, vga13::Isa::Sse2);

// Instructions the driver file executes on the emulated CPU to grab a 32x32
// area as a RunSprite, and to shrink a 32x32 PackedSprite.
void Real16GrabRunSprite32x32(benchmark::State& state) {
  vga13::HostOptions o;
  o.cpu = vga13::CpuKind::Real16;
  vga13::Host h(o);
  prepare(h);
  vga13::bench::countInstructions(state, h, [](vga13::Host& host) { host.grabRunSprite(12, 40, 4, 32); });
}
BENCHMARK(Real16GrabRunSprite32x32);

void Real16ShrinkPackedSprite32x32(benchmark::State& state) {
  vga13::HostOptions o;
  o.cpu = vga13::CpuKind::Real16;
  vga13::Host h(o);
  prepare(h);
  h.grabPackedSprite(12, 40, 4, 32);
  vga13::bench::countInstructions(state, h, [](vga13::Host& host) { host.shrinkPackedSprite(kBlock, kShrunk); });
}
BENCHMARK(Real16ShrinkPackedSprite32x32);

}  // namespace

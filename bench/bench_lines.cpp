// DrawLine over random clipped lines, in stored pixels per nanosecond, and
// the column block entries for a 40 x 200 block next to memcpy of the same
// 64,000 bytes. All calls go through the host API and the native CPU, as a
// host would make them; the Real16 figures count the emulated CPU's
// instructions per call of the driver file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_data.h"
#include "bench/instruction_count.h"
#include "host/host.h"
#include "machine/unicorn_cpu.h"

namespace {

using vga13::bench::countInstructions;
using vga13::bench::Line;
using vga13::bench::randomLines;

// The pixels the lines store, counted on a cleared page one line at a time.
uint64_t storedPixels(vga13::Host& h) {
  auto page = h.pageBytes(0);
  uint64_t n = 0;
  for (const Line& l : randomLines()) {
    std::memset(page.data(), 0, page.size());
    h.drawLine(l.x1, l.y1, l.x2, l.y2, 1);
    for (uint8_t b : page) n += b;
  }
  return n;
}

void BM_DrawLineRandomClipped(benchmark::State& state) {
  vga13::Host h;
  h.setCurrentPage(0);
  const uint64_t pixels = storedPixels(h);
  const auto& lines = randomLines();
  uint16_t colour = 0;
  for (auto _ : state) {
    for (const Line& l : lines) h.drawLine(l.x1, l.y1, l.x2, l.y2, colour);
    ++colour;
    benchmark::ClobberMemory();
  }
  // Pixels per second divided by 1e9: pixels per nanosecond.
  state.counters["px_per_ns"] =
      benchmark::Counter(double(pixels) * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
  state.counters["px_per_line"] = double(pixels) / double(lines.size());
}
BENCHMARK(BM_DrawLineRandomClipped)->Unit(benchmark::kMicrosecond);

// The same lines, all drawn from inside a page-sized window: only the
// stepper's work, no clipping.
void BM_DrawLineInsidePage(benchmark::State& state) {
  vga13::Host h;
  h.setCurrentPage(0);
  std::vector<Line> inside;
  for (const Line& l : randomLines())
    inside.push_back(
        {int16_t((l.x1 + 160) / 2), int16_t((l.y1 + 100) / 2), int16_t((l.x2 + 160) / 2), int16_t((l.y2 + 100) / 2)});
  uint64_t pixels = 0;
  for (const Line& l : inside) {
    int dx = l.x2 - l.x1, dy = l.y2 - l.y1;
    pixels += uint64_t(std::max(std::abs(dx), std::abs(dy)) + 1);
  }
  for (auto _ : state) {
    for (const Line& l : inside) h.drawLine(l.x1, l.y1, l.x2, l.y2, 7);
    benchmark::ClobberMemory();
  }
  state.counters["px_per_ns"] =
      benchmark::Counter(double(pixels) * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawLineInsidePage)->Unit(benchmark::kMicrosecond);

// --- Column blocks: 40 x 200, the whole page -------------------------------------

constexpr size_t kBlockBytes = 64000;
constexpr vga13::FarPointer kBlock{0x0000, 0xA000};

vga13::Host& blockHost(vga13::Host& h) {
  h.setCurrentPage(0);
  for (unsigned n = 0; n < 4; ++n) {
    auto page = h.pageBytes(n);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + n);
  }
  uint8_t* block = h.mem().data() + vga13::linear(kBlock.seg, kBlock.off);
  for (size_t i = 0; i < kBlockBytes; ++i) block[i] = uint8_t(i * 11);
  return h;
}

void blockBytesProcessed(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlockBytes));
}

void BM_MemcpyBlock(benchmark::State& state) {
  vga13::Host h;
  blockHost(h);
  const uint8_t* src = h.mem().data() + vga13::linear(kBlock.seg, kBlock.off);
  uint8_t* dst = h.pageBytes(0).data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(src);
    benchmark::DoNotOptimize(dst);
    std::memcpy(dst, src, kBlockBytes);
    benchmark::ClobberMemory();
  }
  blockBytesProcessed(state);
}
BENCHMARK(BM_MemcpyBlock);

void BM_PutBlock40x200(benchmark::State& state) {
  vga13::Host h;
  blockHost(h);
  for (auto _ : state) {
    h.putBlock(0, 0, 40, 200, kBlock);
    benchmark::ClobberMemory();
  }
  blockBytesProcessed(state);
}
BENCHMARK(BM_PutBlock40x200);

void BM_GetBlock40x200(benchmark::State& state) {
  vga13::Host h;
  blockHost(h);
  for (auto _ : state) {
    benchmark::DoNotOptimize(h.getBlock(0, 0, 40, 200, kBlock));
    benchmark::ClobberMemory();
  }
  blockBytesProcessed(state);
}
BENCHMARK(BM_GetBlock40x200);

void BM_CopyBlock40x200(benchmark::State& state) {
  vga13::Host h;
  blockHost(h);
  for (auto _ : state) {
    h.copyBlock(0, 0, 0, 0, 40, 200, 1, 2);
    benchmark::ClobberMemory();
  }
  blockBytesProcessed(state);
}
BENCHMARK(BM_CopyBlock40x200);

// A narrower block for comparison: 10 columns of 200 rows, 200 rows of 80
// bytes, next to the same rows by memcpy.
void BM_MemcpyBlockRows10x200(benchmark::State& state) {
  vga13::Host h;
  blockHost(h);
  const uint8_t* src = h.mem().data() + vga13::linear(kBlock.seg, kBlock.off);
  uint8_t* dst = h.pageBytes(0).data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(src);
    benchmark::DoNotOptimize(dst);
    for (size_t r = 0; r < 200; ++r) {
      std::memcpy(dst + 320 * r, src + 80 * r, 80);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 16000);
}
BENCHMARK(BM_MemcpyBlockRows10x200);

void BM_PutBlock10x200(benchmark::State& state) {
  vga13::Host h;
  blockHost(h);
  for (auto _ : state) {
    h.putBlock(0, 0, 10, 200, kBlock);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 16000);
}
BENCHMARK(BM_PutBlock10x200);

// --- Instructions on the emulated CPU --------------------------------------------

void Real16DrawLine100Diagonal(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.drawLine(10, 10, 109, 60, 4); });
}
void Real16DrawLine100Horizontal(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.drawLine(11, 10, 110, 10, 4); });
}
void Real16DrawLineClipped(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.drawLine(-50, -50, 400, 300, 4); });
}
void Real16DrawLineFar(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.drawLine(-32768, -19657, 32767, 19664, 4); });
}
void Real16PutBlock40x200(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.putBlock(0, 0, 40, 200, kBlock); });
}
void Real16PutBlock3x4(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.putBlock(2, 10, 3, 4, kBlock); });
}
void Real16CopyBlock10x50(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.copyBlock(0, 0, 20, 100, 10, 50, 0, 2); });
}

BENCHMARK(Real16DrawLine100Diagonal);
BENCHMARK(Real16DrawLine100Horizontal);
BENCHMARK(Real16DrawLineClipped);
BENCHMARK(Real16DrawLineFar);
BENCHMARK(Real16PutBlock40x200);
BENCHMARK(Real16PutBlock3x4);
BENCHMARK(Real16CopyBlock10x50);

}  // namespace

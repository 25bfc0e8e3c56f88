// DrawText of one 40-character line in 8x8 and 8x16 fonts, with a
// transparent and with an opaque background, and BuildShadeTable, on the
// native CPU; and the instructions the driver file executes for the same
// calls on the emulated CPU.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include "bench/bench_data.h"
#include "bench/instruction_count.h"
#include "host/host.h"
#include "machine/unicorn_cpu.h"

namespace {

using vga13::bench::countInstructions;
using vga13::bench::kTextColour, vga13::bench::kTextLine, vga13::bench::kTextX, vga13::bench::kTextY;

constexpr uint16_t kFontSeg = 0xA000;
constexpr uint16_t kDataSeg = 0xB000;

// The benchmarks' font (bench/bench_data.h) in the driver's layout; the line
// at kDataSeg:0.
void setUpText(vga13::Host& h, unsigned height) {
  const auto glyphs = vga13::bench::fontGlyphs(height);
  auto& m = h.mem();
  for (unsigned k = 0; k < 128; ++k) {
    uint16_t rel = uint16_t(0x104 + k * height);
    m.wr8(kFontSeg, uint16_t(2 + 2 * k), uint8_t(rel));
    m.wr8(kFontSeg, uint16_t(3 + 2 * k), uint8_t(rel >> 8));
    for (unsigned r = 0; r < height; ++r) m.wr8(kFontSeg, uint16_t(rel + r), glyphs[k * height + r]);
  }
  m.wr8(kFontSeg, 0x102, uint8_t(height));
  m.wr8(kFontSeg, 0x103, 8);
  h.setFont({0, kFontSeg});
  for (size_t i = 0; i <= kTextLine.size(); ++i)
    m.wr8(kDataSeg, uint16_t(i), i < kTextLine.size() ? uint8_t(kTextLine[i]) : 0);
  h.setCurrentPage(0);
}

void BM_DrawText(benchmark::State& state) {
  vga13::Host h;
  setUpText(h, unsigned(state.range(0)));
  uint16_t bg = uint16_t(state.range(1));
  // The transparent line in the 8x8 font, drawn once on a zero page, leaves
  // the page that the other libraries' text is checked against.
  if (state.range(0) == 8 && bg == 0) {
    std::ranges::fill(h.pageBytes(0), uint8_t(0));
    h.drawText({0, kDataSeg}, kTextX, kTextY, kTextColour, bg);
    if (!vga13::bench::samePixels(h.pageBytes(0).data(), vga13::bench::kPageWidth, vga13::bench::textPage()))
      state.SkipWithError("the text's pixels differ from bench_data.h's page");
  }
  for (auto _ : state) {
    h.drawText({0, kDataSeg}, kTextX, kTextY, kTextColour, bg);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTextLine.size()));
}
BENCHMARK(BM_DrawText)->ArgNames({"height", "bg"})->Args({8, 0})->Args({8, 1})->Args({16, 0})->Args({16, 1});

void putPalette(vga13::Host& h) {
  std::mt19937 rng(3);
  for (unsigned i = 0; i < 768; ++i) h.mem().wr8(kDataSeg, uint16_t(0x1000 + i), uint8_t(rng() & 0x3F));
}

void BM_BuildShadeTable(benchmark::State& state) {
  vga13::Host h;
  putPalette(h);
  for (auto _ : state) benchmark::DoNotOptimize(h.buildShadeTable({0x1000, kDataSeg}, {}, 0, 128));
}
BENCHMARK(BM_BuildShadeTable)->Unit(benchmark::kMicrosecond);

// --- Instructions on the emulated CPU -----------------------------------------

vga13::HostOptions real16() {
  vga13::HostOptions o;
  o.cpu = vga13::CpuKind::Real16;
  return o;
}

void Real16DrawText8x8(benchmark::State& s) {
  vga13::Host h(real16());
  setUpText(h, 8);
  countInstructions(s, h, [](vga13::Host& x) { x.drawText({0, kDataSeg}, kTextX, kTextY, kTextColour, 0); });
}
BENCHMARK(Real16DrawText8x8);

void Real16BuildShadeTable(benchmark::State& s) {
  vga13::Host h(real16());
  putPalette(h);
  countInstructions(s, h, [](vga13::Host& x) { x.buildShadeTable({0x1000, kDataSeg}, {}, 0, 128); });
}
BENCHMARK(Real16BuildShadeTable)->Unit(benchmark::kMillisecond);

}  // namespace

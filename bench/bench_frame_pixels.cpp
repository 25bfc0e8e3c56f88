// A page through the DAC's palette to 32-bit pixels (host/frame.h), next to
// a memcpy of as many bytes as the frame at scale 1 takes (256,000).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "host/host.h"

namespace {

constexpr size_t kFrameBytes = 320 * 200 * 4;

// A host whose page 0 holds every colour, in no simple order, under a
// palette other than the default.
vga13::Host& paintedHost(vga13::Host& h) {
  auto page = h.pageBytes(0);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 37 + i / 320);
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7 % 64);
  h.mem().write(0xA0000, palette);
  h.setPalette({0, 0xA000}, 0, 255);
  return h;
}

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<uint8_t> src(kFrameBytes, 3), dst(kFrameBytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(src.data());
    std::memcpy(dst.data(), src.data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_FrameMemcpy);

// Args: scale, aspect (0 or 1), pixel format (0 Rgba, 1 Bgra, 2 Argb8888),
// instruction-set level (0 portable, 4 avx512).
void BM_Frame(benchmark::State& state) {
  vga13::Host h;
  paintedHost(h);
  vga13::FrameFormat format{vga13::PixelFormat(state.range(2)), unsigned(state.range(0)), state.range(1) != 0};
  format.isa = vga13::Isa(state.range(3));
  std::vector<uint8_t> out(vga13::frameSize(format).bytes);
  for (auto _ : state) {
    h.frame(0, out, format);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_Frame)
    ->ArgNames({"scale", "aspect", "format", "isa"})
    ->Args({1, 0, 0, 4})
    ->Args({1, 0, 2, 4})
    ->Args({1, 0, 0, 0})
    ->Args({2, 0, 2, 4})
    ->Args({2, 1, 2, 4})
    ->Args({3, 1, 0, 4});

}  // namespace

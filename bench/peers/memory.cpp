// The least any library can spend on a whole-page fill or copy: memset and
// memcpy of the page's 64,000 bytes, next to ClearPage, FillRect, CopyPage
// and CopyRect of the whole page (bench/bench_frame.cpp).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_data.h"

namespace {

using vga13::bench::kPageBytes;

void pageFillMemset(benchmark::State& state) {
  std::vector<uint8_t> page(kPageBytes, 1);
  uint8_t* p = page.data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    std::memset(p, 7, kPageBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}

void pageCopyMemcpy(benchmark::State& state) {
  std::vector<uint8_t> src(kPageBytes), dst(kPageBytes);
  for (size_t i = 0; i < kPageBytes; ++i) src[i] = uint8_t(i * 13 + 1);
  const uint8_t* s = src.data();
  uint8_t* d = dst.data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(d);
    std::memcpy(d, s, kPageBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}

[[maybe_unused]] const bool registered = [] {
  benchmark::RegisterBenchmark("peers/PageFill/memset", pageFillMemset);
  benchmark::RegisterBenchmark("peers/PageCopy/memcpy", pageCopyMemcpy);
  return true;
}();

}  // namespace

// Whole-page raster entries called through the host API, each next to the
// plain memset or memcpy of one page, and the cost of one far call into the
// driver.
#include <benchmark/benchmark.h>

#include <cstring>

#include "host/host.h"
#include "host/isa.h"

namespace {

constexpr size_t kPageBytes = 64000;

// A bound host whose pages hold something other than zeros.
vga13::Host& freshHost(vga13::Host& h) {
  for (unsigned n = 0; n < 4; ++n) {
    auto page = h.pageBytes(n);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 13 + n);
  }
  h.setCurrentPage(0);
  return h;
}

void pageBytesProcessed(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}

// --- Filling a page ------------------------------------------------------------

void BM_Memset(benchmark::State& state) {
  vga13::Host h;
  freshHost(h);
  uint8_t* page = h.pageBytes(0).data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(page);
    std::memset(page, 7, kPageBytes);
    benchmark::ClobberMemory();
  }
  pageBytesProcessed(state);
}
BENCHMARK(BM_Memset);

void BM_ClearPage(benchmark::State& state) {
  vga13::Host h;
  freshHost(h);
  for (auto _ : state) {
    h.clearPage();
    benchmark::ClobberMemory();
  }
  pageBytesProcessed(state);
}
BENCHMARK(BM_ClearPage);

void BM_FillRectFullPage(benchmark::State& state) {
  vga13::Host h;
  freshHost(h);
  for (auto _ : state) {
    h.fillRect(0, 0, 319, 199, 7);
    benchmark::ClobberMemory();
  }
  pageBytesProcessed(state);
}
BENCHMARK(BM_FillRectFullPage);

// --- Copying a page ------------------------------------------------------------

void BM_Memcpy(benchmark::State& state) {
  vga13::Host h;
  freshHost(h);
  const uint8_t* src = h.pageBytes(1).data();
  uint8_t* dst = h.pageBytes(2).data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(src);
    benchmark::DoNotOptimize(dst);
    std::memcpy(dst, src, kPageBytes);
    benchmark::ClobberMemory();
  }
  pageBytesProcessed(state);
}
BENCHMARK(BM_Memcpy);

// The odd page of pair 0 (page 1) onto the even page of pair 1 (page 2).
void BM_CopyPage(benchmark::State& state) {
  vga13::Host h;
  freshHost(h);
  for (auto _ : state) {
    h.copyPage(1, 2);
    benchmark::ClobberMemory();
  }
  pageBytesProcessed(state);
}
BENCHMARK(BM_CopyPage);

// What a copy made row by row costs at best: 200 copies of 320 bytes.
void BM_MemcpyByRows(benchmark::State& state) {
  vga13::Host h;
  freshHost(h);
  const uint8_t* src = h.pageBytes(0).data();
  uint8_t* dst = h.pageBytes(2).data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(src);
    benchmark::DoNotOptimize(dst);
    for (size_t row = 0; row < 200; ++row) {
      std::memmove(dst + 320 * row, src + 320 * row, 320);
      benchmark::ClobberMemory();
    }
  }
  pageBytesProcessed(state);
}
BENCHMARK(BM_MemcpyByRows);

void BM_CopyRectFullPage(benchmark::State& state) {
  vga13::Host h;
  freshHost(h);
  for (auto _ : state) {
    h.copyRect(0, 0, 0, 0, 320, 200, 0, 2);
    benchmark::ClobberMemory();
  }
  pageBytesProcessed(state);
}
BENCHMARK(BM_CopyRectFullPage);

// --- One far call --------------------------------------------------------------

void BM_FarCallZeroQuery(benchmark::State& state) {
  vga13::Host h;
  for (auto _ : state) benchmark::DoNotOptimize(h.zeroQuery());
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FarCallZeroQuery);

void BM_FarCallNoOpSlot(benchmark::State& state) {
  vga13::Host h;
  for (auto _ : state) benchmark::DoNotOptimize(h.callSlot(vga13::slotIndex(vga13::Slot::NoOp19), {}));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FarCallNoOpSlot);

// A call with the most argument words any entry takes, and no work: the
// rectangle starts right of the page.
void BM_FarCallEightWords(benchmark::State& state) {
  vga13::Host h;
  for (auto _ : state) h.copyRect(320, 0, 0, 0, 1, 1, 0, 2);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FarCallEightWords);

}  // namespace

// Google Benchmark's main, with the level a Host of this process runs at in
// the run's context ("vga13_isa: avx2"; bench/peers.sh prints it).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("vga13_isa", vga13::isaName(vga13::chooseIsa()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The real driver file on the emulated CPU: instructions executed per call,
// a figure of merit for real hardware (rep-prefixed string instructions count
// once per element, as the emulator steps them).
#include <benchmark/benchmark.h>

#include "host/host.h"
#include "machine/unicorn_cpu.h"
#include "instruction_count.h"

namespace {

using vga13::bench::countInstructions;

void Real16ClearPage(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.clearPage(); });
}
void Real16FillRect100x50(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.fillRect(10, 10, 109, 59, 4); });
}
void Real16PutPixel(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.putPixel(10, 10, 4); });
}
void Real16CopyRect100x50(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.copyRect(0, 0, 150, 100, 100, 50, 0, 0); });
}
void Real16NoOp(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.callSlot(19, {}); });
}

}  // namespace

BENCHMARK(Real16ClearPage);
BENCHMARK(Real16FillRect100x50);
BENCHMARK(Real16PutPixel);
BENCHMARK(Real16CopyRect100x50);
BENCHMARK(Real16NoOp);

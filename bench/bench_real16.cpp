// The real driver file on the emulated CPU: instructions executed per call,
// a figure of merit for real hardware (rep-prefixed string instructions count
// once per element and once more as they end, as the emulator steps them);
// the time per call with
// and without the strict offset check (UnicornCpu::setStrict); what the
// time budget's watchdog adds to the cheapest call; and a loop of 8086 code
// in each of the CPU's modes (plain, strict, 8086) and with the cycle
// estimates added up (UnicornCpu::setCycleCounting).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/instruction_count.h"
#include "host/host.h"
#include "machine/unicorn_cpu.h"

namespace {

using vga13::bench::countInstructions;

void Real16ClearPage(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.clearPage(); });
}
void Real16FillRect100x50(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.fillRect(10, 10, 109, 59, 4); });
}
void Real16FillRectFullPage(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.fillRect(0, 0, 319, 199, 4); });
}
void Real16CopyPage(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.copyPage(1, 2); });
}
void Real16PutPixel(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.putPixel(10, 10, 4); });
}
void Real16CopyRect100x50(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.copyRect(0, 0, 150, 100, 100, 50, 0, 0); });
}
void Real16NoOp(benchmark::State& s) {
  countInstructions(s, [](vga13::Host& h) { h.callSlot(vga13::slotIndex(vga13::Slot::NoOp19), {}); });
}

// The same calls timed on the emulated CPU, plain or strict.
void Real16Time(benchmark::State& s, bool strict, void (*call)(vga13::Host&)) {
  vga13::HostOptions o;
  o.cpu = vga13::CpuKind::Real16;
  o.strict = strict;
  vga13::Host host(o);
  host.setCurrentPage(0);
  for (unsigned i = 0; i < 768; ++i) host.mem().wr8(0xB000, uint16_t(i), uint8_t((i * 37) & 0x3F));
  for (auto _ : s) call(host);
}
void clearPage(vga13::Host& h) { h.clearPage(); }
void fillRect(vga13::Host& h) { h.fillRect(10, 10, 109, 59, 4); }
void copyRect(vga13::Host& h) { h.copyRect(0, 0, 150, 100, 100, 50, 0, 0); }
void drawLine(vga13::Host& h) { h.drawLine(10, 10, 109, 80, 7); }
void shadeTable(vga13::Host& h) { h.buildShadeTable({0, 0xB000}, {}, 0, 128); }

// A no-op entry with the time budget (the default) and without.
void Real16NoOpTime(benchmark::State& s, bool timeBudget) {
  vga13::HostOptions o;
  o.cpu = vga13::CpuKind::Real16;
  vga13::Host host(o);
  if (!timeBudget) static_cast<vga13::UnicornCpu&>(host.cpu()).setTimeBudget(std::chrono::microseconds(0));
  for (auto _ : s) host.callSlot(vga13::slotIndex(vga13::Slot::NoOp19), {});
}

// 192,000 instructions of 8086 code, a byte store in a loop of 64,000:
// mov ax, 0x2000; mov es, ax; xor di, di; mov cx, 64000; mov al, 5;
// L: mov es:[di], al; inc di; loop L; retf
void Real16Loop(benchmark::State& s, bool strict, vga13::CpuModel model, bool cycles = false) {
  vga13::HostOptions o;
  o.cpu = vga13::CpuKind::Real16;
  o.strict = strict;
  o.model = model;
  o.bind = false;  // the built-in driver file is 386 code
  vga13::Host host(o);
  const std::vector<uint8_t> code = {0xB8, 0x00, 0x20, 0x8E, 0xC0, 0x31, 0xFF, 0xB9, 0x00, 0xFA,
                                     0xB0, 0x05, 0x26, 0x88, 0x05, 0x47, 0xE2, 0xFA, 0xCB};
  host.mem().write(vga13::linear(0xA000, 0), code);
  if (cycles) dynamic_cast<vga13::UnicornCpu&>(host.cpu()).setCycleCounting(true);
  for (auto _ : s) {
    vga13::Regs r = host.callRegs();
    host.cpu().farCall(r, 0xA000, 0);
  }
  s.counters["ns/instruction"] =
      benchmark::Counter(192001.0 * double(s.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(Real16Loop, Plain, false, vga13::CpuModel::I386)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Real16Loop, Strict, true, vga13::CpuModel::I386)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Real16Loop, Model8086, false, vga13::CpuModel::I8086)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Real16Loop, Cycles, false, vga13::CpuModel::I386, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Real16Time, ClearPage, false, clearPage);
BENCHMARK_CAPTURE(Real16Time, ClearPageStrict, true, clearPage);
BENCHMARK_CAPTURE(Real16Time, FillRect100x50, false, fillRect);
BENCHMARK_CAPTURE(Real16Time, FillRect100x50Strict, true, fillRect);
BENCHMARK_CAPTURE(Real16Time, CopyRect100x50, false, copyRect);
BENCHMARK_CAPTURE(Real16Time, CopyRect100x50Strict, true, copyRect);
BENCHMARK_CAPTURE(Real16Time, DrawLine100, false, drawLine);
BENCHMARK_CAPTURE(Real16Time, DrawLine100Strict, true, drawLine);
BENCHMARK_CAPTURE(Real16Time, BuildShadeTable, false, shadeTable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Real16Time, BuildShadeTableStrict, true, shadeTable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Real16NoOpTime, TimeBudget, true);
BENCHMARK_CAPTURE(Real16NoOpTime, NoTimeBudget, false);

BENCHMARK(Real16ClearPage);
BENCHMARK(Real16FillRect100x50);
BENCHMARK(Real16FillRectFullPage);
BENCHMARK(Real16CopyPage);
BENCHMARK(Real16PutPixel);
BENCHMARK(Real16CopyRect100x50);
BENCHMARK(Real16NoOp);

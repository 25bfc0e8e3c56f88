// Instructions the emulated CPU executes for one call of the driver file: a
// figure of merit for real hardware (a rep-prefixed string instruction
// counts once per element and once more as it ends, as the emulator steps
// it). The call is counted
// once, then timed as usual.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "host/host.h"
#include "machine/unicorn_cpu.h"

namespace vga13::bench {

template <class Call>
void countInstructions(benchmark::State& state, Host& host, Call call) {
  auto& cpu = dynamic_cast<UnicornCpu&>(host.cpu());
  cpu.setCounting(true);
  call(host);
  uint64_t perCall = cpu.instructionsCounted();
  cpu.setCounting(false);
  for (auto _ : state) call(host);
  state.counters["instructions"] = double(perCall);
}

// The same, with the call's estimated cycles (machine/cycles.h) beside the
// count: cyc8088 when the CPU stands for an 8086, cyc386 otherwise.
template <class Call>
void countInstructionsAndCycles(benchmark::State& state, Host& host, Call call) {
  auto& cpu = dynamic_cast<UnicornCpu&>(host.cpu());
  cpu.setCounting(true);
  cpu.setCycleCounting(true);
  call(host);
  const uint64_t perCall = cpu.instructionsCounted();
  cpu.setCounting(false);
  cpu.setCycleCounting(false);
  for (auto _ : state) call(host);
  state.counters["instructions"] = double(perCall);
  if (cpu.model() == CpuModel::I8086) state.counters["cyc8088"] = double(cpu.cycles8088());
  else state.counters["cyc386"] = double(cpu.cycles386());
}

// The same on a fresh host on the emulated CPU, drawing on page 0.
template <class Call>
void countInstructions(benchmark::State& state, Call call) {
  HostOptions o;
  o.cpu = CpuKind::Real16;
  Host host(o);
  host.setCurrentPage(0);
  countInstructions(state, host, call);
}

}  // namespace vga13::bench

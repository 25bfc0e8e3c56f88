// Instructions the emulated CPU executes for one call of the driver file: a
// figure of merit for real hardware (a rep-prefixed string instruction
// counts once per element, as the emulator steps it). The call is counted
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

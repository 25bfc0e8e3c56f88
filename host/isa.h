// Which instruction-set level the driver's host build and the host's own
// loops use (the levels: driver/frame/isa.h). One place decides: the best
// level the CPU reports, capped by the program (HostOptions::isa) and by the
// user (the environment variable VGA13_ISA, e.g. VGA13_ISA=sse2).
#pragma once

#include <optional>
#include <string_view>

#include "driver/frame/isa.h"

namespace vga13 {

// The best level this CPU has, from its own report (asked once).
Isa cpuIsa();

// A level from its name ("portable", "sse2", "ssse3", "avx2", "avx512").
std::optional<Isa> parseIsa(std::string_view name);

// The level to use: the lowest of the CPU's best, cap and VGA13_ISA when it
// is set. Throws std::invalid_argument naming the variable when VGA13_ISA
// holds no level's name.
Isa chooseIsa(Isa cap = kBestIsa);

}  // namespace vga13

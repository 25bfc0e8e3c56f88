// The random-operation soak on the library's hosts: CRC-32 checksums and a
// lockstep comparison of CPUs that names the first operation that differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace vga13 {

// Runs operations 0..ops-1 of the scene's Soak (seeded with `seed`) on a
// fresh host and returns the CRC-32 of every operation's answer (4 bytes,
// little-endian, in order), then the four page buffers, then the DAC.
uint32_t soakCrc(const HostOptions& options, uint32_t ops, uint32_t seed);

struct SoakVariant {
  std::string name;
  HostOptions options;
};
// The native CPU at every level this CPU has (native_avx512 down to
// native_portable) and (withEmulated) the emulated CPU running the driver
// file as a 386 in strict mode (real16: its 386 paths) and as an 8086
// (real16_8086: its 8086 paths, every instruction checked); when
// extraDriver names another driver file, that file on the emulated CPU as a
// 386 in strict mode too (extra).
std::vector<SoakVariant> soakVariants(bool withEmulated, const std::string& extraDriver = {});

struct SoakComparison {
  std::vector<uint32_t> crcs;              // one per variant, when all agreed
  std::optional<uint32_t> firstDiffering;  // the operation after which they differ
  std::string what;                        // what differs, and where
};
// Runs the variants in lockstep, comparing every operation's answer, the
// four page buffers and the DAC after it.
SoakComparison compareSoak(const std::vector<SoakVariant>& variants, uint32_t ops, uint32_t seed);

}  // namespace vga13

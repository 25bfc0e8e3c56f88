#include "host/isa.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vga13 {

namespace {

Isa askCpu() {
#if defined(__x86_64__) || defined(__i386__)
  // The compiler's runtime has asked the CPU and the operating system (for
  // the wide registers' state) before the program started.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2"))
    return Isa::Avx512;
#if defined(VGA13_AVX512_MODEL)
  // The test build whose avx512 level runs through a model of AVX-512.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt"))
    return Isa::Avx512;
#endif
  if (__builtin_cpu_supports("avx2")) return Isa::Avx2;
  if (__builtin_cpu_supports("ssse3")) return Isa::Ssse3;
  if (__builtin_cpu_supports("sse2")) return Isa::Sse2;
#elif defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(__SSE2__)
  // Built for WebAssembly SIMD, which a browser that loads the module has:
  // the sse2 level's routines, through emscripten's SSE2 header.
  return Isa::Sse2;
#endif
  return Isa::Portable;
}

}  // namespace

Isa cpuIsa() {
  static const Isa level = askCpu();
  return level;
}

std::optional<Isa> parseIsa(std::string_view name) {
  for (Isa l : {Isa::Portable, Isa::Sse2, Isa::Ssse3, Isa::Avx2, Isa::Avx512})
    if (name == isaName(l)) return l;
  return std::nullopt;
}

Isa chooseIsa(Isa cap) {
  Isa level = std::min(cpuIsa(), cap);
  // An empty variable counts as unset. On a CPU at Avx2, ssse3 here gives Ssse3, while avx512
  // leaves Avx2.
  if (const char* env = std::getenv("VGA13_ISA"); env && *env) {
    std::optional<Isa> user = parseIsa(env);
    if (!user)
      throw std::invalid_argument(std::string("VGA13_ISA: no level named '") + env +
                                  "' (one of portable, sse2, ssse3, avx2, avx512)");
    level = std::min(level, *user);
  }
  return level;
}

}  // namespace vga13

// Instruction-set levels of the host build. Each level's routines are built
// for it alone (with the compiler's target attributes) and run only when the
// call's Env says the level is in use; every level gives the portable
// level's pixels. The host picks the level once (host/isa.h); the 16-bit
// build has the portable level only.
//
//   Portable  the far-memory loops the 16-bit build runs
//   Sse2      every x86-64 CPU: 8- and 16-byte moves, bit masks of bytes
//   Ssse3     the byte shuffle: table lookups 16 bytes at a time
//   Avx2      32-byte moves and shuffles
//   Avx512    64-byte moves with byte masks, 128-byte table lookups and
//             byte expands (AVX-512 F, BW, VL, VBMI and VBMI2)
#pragma once

#include <stdint.h>

namespace vga13 {

enum class Isa : uint8_t { Portable, Sse2, Ssse3, Avx2, Avx512 };

constexpr Isa kBestIsa = Isa::Avx512;

constexpr const char* isaName(Isa level) {
  switch (level) {
    case Isa::Portable: return "portable";
    case Isa::Sse2: return "sse2";
    case Isa::Ssse3: return "ssse3";
    case Isa::Avx2: return "avx2";
    case Isa::Avx512: return "avx512";
  }
  return "?";
}

}  // namespace vga13

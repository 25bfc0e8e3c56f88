// 64-byte vector operations for the host build's capture loops, on x86-64
// CPUs with the AVX-512 byte and byte-permute instructions, built with GCC.
// Functions that use them carry VGA13_AVX512_CODE and run only when
// wide512::available() says the CPU has those instructions; elsewhere the
// callers keep their plain loops.
#pragma once

#if defined(VGA13_REAL16)
#error "wide moves belong to the host build"
#endif

#include <stdint.h>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VGA13_WIDE_AVX512 1
#endif

#if defined(VGA13_WIDE_AVX512)

#define VGA13_AVX512_CODE   __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#define VGA13_AVX512_INLINE __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline

namespace vga13::drv::wide512 {

typedef char Bytes __attribute__((vector_size(64)));   // 64 bytes
typedef short Words __attribute__((vector_size(64)));  // 32 words
typedef char Half __attribute__((vector_size(32)));    // 32 bytes

// Whether this CPU has the instructions; the compiler's runtime asks the CPU
// once, before the program starts.
inline bool available() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

// A mask of the first n bytes (n <= 64).
inline uint64_t firstBytes(unsigned n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

VGA13_AVX512_INLINE Bytes splat(uint8_t v) {
  Bytes b;
  for (int i = 0; i < 64; ++i) b[i] = char(v);
  return b;
}

// Reads the bytes that mask m selects; the others are 0 and not touched.
VGA13_AVX512_INLINE Bytes load(const uint8_t* p, uint64_t m) {
  return __builtin_ia32_loaddquqi512_mask(reinterpret_cast<const char*>(p), Bytes{}, m);
}
VGA13_AVX512_INLINE void store(uint8_t* p, uint64_t m, Bytes v) {
  __builtin_ia32_storedquqi512_mask(reinterpret_cast<char*>(p), v, m);
}
VGA13_AVX512_INLINE void store(uint8_t* p, uint32_t m, Half v) {
  __builtin_ia32_storedquqi256_mask(reinterpret_cast<char*>(p), v, m);
}

// Bit i set where byte i of a equals byte i of b.
VGA13_AVX512_INLINE uint64_t equal(Bytes a, Bytes b) { return __builtin_ia32_pcmpeqb512_mask(a, b, ~uint64_t(0)); }

// Byte i is byte idx[i] & 127 of the 128-byte table lo:hi.
VGA13_AVX512_INLINE Bytes lookup128(Bytes lo, Bytes idx, Bytes hi) {
  return __builtin_ia32_vpermt2varqi512_mask(idx, lo, hi, ~uint64_t(0));
}

// Byte i is a[i] where bit i of m is clear, b[i] where it is set.
VGA13_AVX512_INLINE Bytes select(uint64_t m, Bytes a, Bytes b) { return __builtin_ia32_blendmb_512_mask(a, b, m); }

// Bit i set where bit 7 of byte i is.
VGA13_AVX512_INLINE uint64_t topBits(Bytes a) { return __builtin_ia32_cvtb2mask512(a); }

// Word i is a[2i] * b[2i] + a[2i+1] * b[2i+1], a unsigned, b signed.
VGA13_AVX512_INLINE Words multiplyAdd(Bytes a, Bytes b) { return __builtin_ia32_pmaddubsw512_mask(a, b, Words{}, ~0u); }

// The low byte of every word.
VGA13_AVX512_INLINE Half narrow(Words a) { return __builtin_ia32_pmovwb512_mask(a, Half{}, ~0u); }

}  // namespace vga13::drv::wide512

#endif

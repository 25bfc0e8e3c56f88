// The avx512 level's operations: 64-byte vectors with byte masks, 128-byte
// table lookups and byte expands (AVX-512 F, BW, VL, VBMI and VBMI2), from
// the compiler's intrinsics. Functions that use them carry VGA13_AVX512_CODE and run only
// when the call's level is avx512 (driver/frame/isa.h). The zero-masked
// forms stand where GCC 12 takes the plain forms' undefined register for an
// uninitialised one.
#pragma once

#if defined(VGA13_REAL16)
#error "the instruction-set levels belong to the host build"
#endif

#include <stdint.h>

#include "driver/isa/sse2.h"

#if defined(VGA13_ISA_X86) && defined(__x86_64__)
#define VGA13_ISA_AVX512 1
#include <immintrin.h>

#if defined(VGA13_AVX512_MODEL)
// The test build that runs the level on a CPU without AVX-512.
#include "tests/isa_model/avx512.h"
#define VGA13_AVX512_TARGET VGA13_MODEL_TARGET
#else
#define VGA13_AVX512_TARGET "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"
#endif
#define VGA13_AVX512_CODE        __attribute__((target(VGA13_AVX512_TARGET)))
#define VGA13_AVX512_INLINE      __attribute__((target(VGA13_AVX512_TARGET), always_inline)) inline
#define VGA13_AVX512_PRAGMA(...) _Pragma(#__VA_ARGS__)
// Every function between these two is built for the level.
#if defined(__clang__)
#define VGA13_AVX512_BEGIN_(t) \
  VGA13_AVX512_PRAGMA(clang attribute push(__attribute__((target(t))), apply_to = function))
#define VGA13_AVX512_BEGIN VGA13_AVX512_BEGIN_(VGA13_AVX512_TARGET)
#define VGA13_AVX512_END   _Pragma("clang attribute pop")
#else
#define VGA13_AVX512_BEGIN_(t) _Pragma("GCC push_options") VGA13_AVX512_PRAGMA(GCC target(t))
#define VGA13_AVX512_BEGIN     VGA13_AVX512_BEGIN_(VGA13_AVX512_TARGET)
#define VGA13_AVX512_END       _Pragma("GCC pop_options")
#endif

namespace vga13::drv::avx512 {

typedef char Bytes __attribute__((vector_size(64)));   // 64 bytes
typedef short Words __attribute__((vector_size(64)));  // 32 words
typedef char Half __attribute__((vector_size(32)));    // 32 bytes

// A mask of the first n bytes (n <= 64).
inline uint64_t firstBytes(unsigned n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

VGA13_AVX512_INLINE Bytes splat(uint8_t v) { return (Bytes)_mm512_set1_epi8(char(v)); }

// Reads the bytes that mask m selects; the others are 0 and not touched.
VGA13_AVX512_INLINE Bytes load(const uint8_t* p, uint64_t m) { return (Bytes)_mm512_maskz_loadu_epi8(m, p); }
VGA13_AVX512_INLINE void store(uint8_t* p, uint64_t m, Bytes v) { _mm512_mask_storeu_epi8(p, m, (__m512i)v); }
VGA13_AVX512_INLINE void store(uint8_t* p, uint32_t m, Half v) { _mm256_mask_storeu_epi8(p, m, (__m256i)v); }

// Bit i set where byte i of a equals byte i of b.
VGA13_AVX512_INLINE uint64_t equal(Bytes a, Bytes b) { return _mm512_cmpeq_epi8_mask((__m512i)a, (__m512i)b); }

// Byte i is byte idx[i] & 127 of the 128-byte table lo:hi.
VGA13_AVX512_INLINE Bytes lookup128(Bytes lo, Bytes idx, Bytes hi) {
  return (Bytes)_mm512_permutex2var_epi8((__m512i)lo, (__m512i)idx, (__m512i)hi);
}

// Byte i is a[i] where bit i of m is clear, b[i] where it is set.
VGA13_AVX512_INLINE Bytes select(uint64_t m, Bytes a, Bytes b) {
  return (Bytes)_mm512_mask_blend_epi8(m, (__m512i)a, (__m512i)b);
}

// Bit i set where bit 7 of byte i is.
VGA13_AVX512_INLINE uint64_t topBits(Bytes a) { return _mm512_movepi8_mask((__m512i)a); }

// Byte i is byte idx[i] of the 256-byte table t[0..3].
VGA13_AVX512_INLINE Bytes lookup256(const Bytes* t, Bytes idx) {
  return select(topBits(idx), lookup128(t[0], idx, t[1]), lookup128(t[2], idx, t[3]));
}

// Byte i is the number of set bits of m below bit i where bit i is set, 0
// elsewhere: VBMI2's byte expand of iota (bytes 0, 1, ..., 63).
VGA13_AVX512_INLINE Bytes ranks(uint64_t m, Bytes iota) { return (Bytes)_mm512_maskz_expand_epi8(m, (__m512i)iota); }

// Word i is a[2i] * b[2i] + a[2i+1] * b[2i+1], a unsigned, b signed.
VGA13_AVX512_INLINE Words multiplyAdd(Bytes a, Bytes b) { return (Words)_mm512_maddubs_epi16((__m512i)a, (__m512i)b); }

// The low byte of every word.
VGA13_AVX512_INLINE Half narrow(Words a) { return (Half)_mm512_maskz_cvtepi16_epi8(~0u, (__m512i)a); }

}  // namespace vga13::drv::avx512

#endif

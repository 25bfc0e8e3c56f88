// A model of the AVX-512 instructions the avx512 level uses, for a test
// build on a CPU without them (cmake -DVGA13_AVX512_MODEL=ON). The level's
// code is compiled unchanged; its AVX-512 intrinsics resolve to SIMDe's
// portable versions, and the few SIMDe lacks are written below, each
// touching only the bytes its mask selects, as the instruction does. The
// level's own code around them is built for AVX2, so such a build runs the
// avx512 level on any CPU with AVX2, BMI2 and POPCNT. Included by
// driver/isa/avx512.h after the compiler's <immintrin.h>, never by the
// shipped build.
#pragma once

#include <stdint.h>

#define SIMDE_X86_AVX512F_ENABLE_NATIVE_ALIASES
#define SIMDE_X86_AVX512BW_ENABLE_NATIVE_ALIASES
#define SIMDE_X86_AVX512VL_ENABLE_NATIVE_ALIASES
#define SIMDE_X86_AVX512VBMI_ENABLE_NATIVE_ALIASES
#define SIMDE_X86_AVX512VBMI2_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

namespace vga13::isa_model {

// What the level's code is built for in this build, and the helpers below
// with it, so that vectors pass between them as the target passes them.
#define VGA13_MODEL_TARGET "avx2,bmi,bmi2,popcnt"
#define VGA13_MODEL_INLINE __attribute__((target(VGA13_MODEL_TARGET), always_inline)) inline

template <int N, typename Mask>
VGA13_MODEL_INLINE void maskedStore(void* p, Mask m, const void* v) {
  for (int i = 0; i < N; ++i)
    if ((m >> i) & 1) static_cast<uint8_t*>(p)[i] = static_cast<const uint8_t*>(v)[i];
}

VGA13_MODEL_INLINE __m512i maskzLoad512(uint64_t m, const void* p) {
  uint8_t b[64] = {};
  for (int i = 0; i < 64; ++i)
    if ((m >> i) & 1) b[i] = static_cast<const uint8_t*>(p)[i];
  __m512i v;
  __builtin_memcpy(&v, b, 64);
  return v;
}

VGA13_MODEL_INLINE void maskStore512(void* p, uint64_t m, __m512i v) { maskedStore<64>(p, m, &v); }
VGA13_MODEL_INLINE void maskStore256(void* p, uint32_t m, __m256i v) { maskedStore<32>(p, m, &v); }
VGA13_MODEL_INLINE void maskStore128(void* p, uint16_t m, __m128i v) { maskedStore<16>(p, m, &v); }

VGA13_MODEL_INLINE uint32_t equal256(__m256i a, __m256i b) {
  uint8_t x[32], y[32];
  __builtin_memcpy(x, &a, 32);
  __builtin_memcpy(y, &b, 32);
  uint32_t m = 0;
  for (int i = 0; i < 32; ++i) m |= uint32_t(x[i] == y[i]) << i;
  return m;
}

// VBMI2's byte expand: the selected bytes take a's bytes in order, from its
// first; the others are 0.
VGA13_MODEL_INLINE __m512i maskzExpand512(uint64_t m, __m512i a) {
  uint8_t in[64], out[64] = {};
  __builtin_memcpy(in, &a, 64);
  for (int i = 0, k = 0; i < 64; ++i)
    if ((m >> i) & 1) out[i] = in[k++];
  __m512i v;
  __builtin_memcpy(&v, out, 64);
  return v;
}

}  // namespace vga13::isa_model

// (Some of these are macros in clang's headers.)
#undef _mm512_maskz_loadu_epi8
#undef _mm512_mask_storeu_epi8
#undef _mm256_mask_storeu_epi8
#undef _mm_mask_storeu_epi8
#undef _mm256_cmpeq_epi8_mask
#undef _mm512_maskz_expand_epi8
#define _mm512_maskz_loadu_epi8(m, p)    ::vga13::isa_model::maskzLoad512((m), (p))
#define _mm512_mask_storeu_epi8(p, m, v) ::vga13::isa_model::maskStore512((p), (m), (v))
#define _mm256_mask_storeu_epi8(p, m, v) ::vga13::isa_model::maskStore256((p), (m), (v))
#define _mm_mask_storeu_epi8(p, m, v)    ::vga13::isa_model::maskStore128((p), (m), (v))
#define _mm256_cmpeq_epi8_mask(a, b)     ::vga13::isa_model::equal256((a), (b))
#define _mm512_maskz_expand_epi8(m, a)   ::vga13::isa_model::maskzExpand512((m), (a))

// The avx2 level's operations: 32-byte moves, compares and byte shuffles
// (AVX2 with BMI1/2), from the compiler's intrinsics. Functions between
// VGA13_AVX2_BEGIN and VGA13_AVX2_END are built for the level and run only
// when the call's level is avx2 or above (driver/frame/isa.h).
#pragma once

#if defined(VGA13_REAL16)
#error "the instruction-set levels belong to the host build"
#endif

#include <stdint.h>

#include "driver/isa/sse2.h"

#if defined(VGA13_ISA_X86) && defined(__x86_64__)
#define VGA13_ISA_AVX2 1
#include <immintrin.h>

#if defined(__clang__)
#define VGA13_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2,bmi,bmi2,popcnt\"))), apply_to = function)")
#define VGA13_AVX2_END _Pragma("clang attribute pop")
#else
#define VGA13_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi,bmi2,popcnt\")")
#define VGA13_AVX2_END   _Pragma("GCC pop_options")
#endif

namespace vga13::drv::avx2 {

VGA13_AVX2_BEGIN

inline __m256i ld256(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void st256(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// A bit for every 0 byte among p[0..31], bit i for p[i].
inline uint32_t zeroMask32(const uint8_t* p) {
  return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(ld256(p), _mm256_setzero_si256())));
}

// The 32 bytes of v in reverse order.
inline __m256i reverse32(__m256i v) {
  const __m256i r = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                     7, 6, 5, 4, 3, 2, 1, 0);
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, r), 0x4E);
}

// sse2::copy for k of 1..64 bytes: 32 or more as two 32-byte pieces, the
// second overlapping the first.
template <bool Reversed>
inline void copy64(uint8_t* dst, const uint8_t* src, uint32_t k) {
  if (k < 32) {
    sse2::copy<Reversed>(dst, src, k);
    return;
  }
  const __m256i a = ld256(src), b = ld256(src + k - 32);
  if constexpr (Reversed) {
    st256(dst - 31, reverse32(a));
    st256(dst - k + 1, reverse32(b));
  } else {
    st256(dst, a);
    st256(dst + k - 32, b);
  }
}

// A 256-byte table prepared for lookups 32 bytes at a time: its 16 rows of
// 16 bytes, each broadcast to both lanes. A lookup shuffles every row by the
// bytes themselves (the byte shuffle reads an index's low nibble and answers
// 0 where its top bit is set): rows 0..7 answer only the bytes below 128,
// rows 8..15, shuffled by the bytes with their top bit flipped, only the
// others, so row h's answers ORed with row h + 8's are the right half's.
// Blends by bits 4, 5 and 6 (each first shifted to the top of its byte)
// then pick among the eight: 16 shuffles, 8 ORs, 7 blends and 4 operations
// for the flipped bytes and the blend masks.
struct alignas(32) Lut256 {
  __m256i rows[16];
};

inline void prepareLut(const uint8_t* table, Lut256& lut) {
  for (int h = 0; h < 16; ++h)
    lut.rows[h] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * h)));
}

inline __m256i lookup(const Lut256& lut, __m256i x) {
  const __m256i flipped = _mm256_xor_si256(x, _mm256_set1_epi8(char(0x80)));
  const __m256i b4 = _mm256_slli_epi16(x, 3), b5 = _mm256_slli_epi16(x, 2), b6 = _mm256_slli_epi16(x, 1);
  // The rows are read from memory at every lookup: held in registers
  // across a loop that needs its own, they were copied to the stack and
  // back at every step.
  auto row = [&](int h, __m256i index) {
    __m256i r;
    asm("vmovdqa %1, %0" : "=x"(r) : "m"(lut.rows[h]));
    return _mm256_shuffle_epi8(r, index);
  };
  auto half = [&](int h) { return _mm256_or_si256(row(h, x), row(h + 8, flipped)); };
  auto pair = [&](int h) { return _mm256_blendv_epi8(half(h), half(h + 1), b4); };
  auto quad = [&](int h) { return _mm256_blendv_epi8(pair(h), pair(h + 2), b5); };
  return _mm256_blendv_epi8(quad(0), quad(4), b6);
}

// The ripple of 32 page bytes from at on, drawn rightwards: each byte where
// clear is not set (an opaque pixel) becomes the byte (phase + k) mod 8
// places right of it, k counting the opaque bytes before it (their rank,
// from a running sum of the opaque bytes within each 16-byte lane and the
// low lane's total carried into the high one); every byte is read before
// any is written, as a draw from left to right finds them. Reads at[0 ..
// 48), which the caller keeps inside the page. phase then counts on as the
// pixel store's does.
inline __m256i ripple32(const uint8_t* at, __m256i clear, uint32_t& phase) {
  const __m256i ones = _mm256_andnot_si256(clear, _mm256_set1_epi8(1));
  __m256i sum = _mm256_add_epi8(ones, _mm256_slli_si256(ones, 1));
  sum = _mm256_add_epi8(sum, _mm256_slli_si256(sum, 2));
  sum = _mm256_add_epi8(sum, _mm256_slli_si256(sum, 4));
  sum = _mm256_add_epi8(sum, _mm256_slli_si256(sum, 8));
  const __m256i lowTotal = _mm256_shuffle_epi8(sum, _mm256_set1_epi8(15));
  sum = _mm256_add_epi8(sum, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
  const __m256i rank = _mm256_sub_epi8(sum, ones);
  const __m256i step = _mm256_and_si256(_mm256_add_epi8(rank, _mm256_set1_epi8(char(phase & 7))), _mm256_set1_epi8(7));
  // Each byte's source within its lane's 32 bytes from the lane's start.
  const __m256i lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 8,
                                        9, 10, 11, 12, 13, 14, 15);
  const __m256i from = _mm256_add_epi8(lane, step);
  const __m256i near = _mm256_shuffle_epi8(ld256(at), _mm256_adds_epu8(from, _mm256_set1_epi8(0x70)));
  const __m256i far = _mm256_shuffle_epi8(ld256(at + 16), _mm256_sub_epi8(from, _mm256_set1_epi8(16)));
  const uint32_t count = 32 - uint32_t(__builtin_popcount(uint32_t(_mm256_movemask_epi8(clear))));
  if (count) phase = ((phase + count - 1) & 7) + 1;
  return _mm256_or_si256(near, far);
}

VGA13_AVX2_END

}  // namespace vga13::drv::avx2

#endif

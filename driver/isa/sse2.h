// The sse2 level's moves, which every x86-64 CPU has: unaligned 8- and
// 4-byte loads and stores, 16-byte copies, and a bit mask of the 0 bytes
// among 32. They take plain pointers that the caller has already proved to
// lie inside the segment; the 16-bit build never includes this.
#pragma once

#if defined(VGA13_REAL16)
#error "the instruction-set levels belong to the host build"
#endif

#include <stdint.h>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define VGA13_ISA_X86 1  // the levels above portable are built
#include <emmintrin.h>
#elif defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(__SSE2__)
// WebAssembly with SIMD: emscripten's SSE2 header maps the sse2 level's
// intrinsics onto 128-bit WebAssembly SIMD.
#define VGA13_ISA_X86  1
#define VGA13_ISA_WASM 1  // the sse2 level alone
#include <emmintrin.h>
#endif

#if defined(VGA13_ISA_X86) && !defined(VGA13_ISA_WASM)
#define VGA13_ISA_SSSE3 1  // the ssse3 level's routines are built (x86 only)
// Every function between these two (lambdas too) is built for the level.
#if defined(__clang__)
#define VGA13_SSSE3_BEGIN _Pragma("clang attribute push(__attribute__((target(\"ssse3\"))), apply_to = function)")
#define VGA13_SSSE3_END   _Pragma("clang attribute pop")
#else
#define VGA13_SSSE3_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"ssse3\")")
#define VGA13_SSSE3_END   _Pragma("GCC pop_options")
#endif
#endif

#if defined(VGA13_ISA_X86)

namespace vga13::drv::sse2 {

inline uint64_t ld64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}
inline uint32_t ld32(const uint8_t* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
inline void st64(uint8_t* p, uint64_t v) { __builtin_memcpy(p, &v, 8); }
inline void st32(uint8_t* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }

inline __m128i ld128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void st128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// A bit for every 0 byte among p[0..31], bit i for p[i].
inline uint32_t zeroMask32(const uint8_t* p) {
  const __m128i z = _mm_setzero_si128();
  const uint32_t lo = uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(ld128(p), z)));
  const uint32_t hi = uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(ld128(p + 16), z)));
  return lo | hi << 16;
}

// Copies k > 0 bytes from src to dst, upwards (dst[i] = src[i]) or, with
// Reversed, downwards from dst (dst[-i] = src[i]), in pieces of 16, 8, 4 or
// fewer bytes, the last piece overlapping the one before it. The areas must
// not overlap.
template <bool Reversed>
inline void copy(uint8_t* dst, const uint8_t* src, uint32_t k) {
  if (k >= 16) {
    auto piece = [&](uint32_t i) {
      if constexpr (Reversed) {
        // Two byte-swapped halves, each in the other's place: cheaper than
        // a reversing shuffle without SSSE3.
        uint64_t lo = ld64(src + i), hi = ld64(src + i + 8);
        st64(dst - i - 7, __builtin_bswap64(lo));
        st64(dst - i - 15, __builtin_bswap64(hi));
      } else {
        st128(dst + i, ld128(src + i));
      }
    };
    for (uint32_t i = 0; i + 16 < k; i += 16) piece(i);
    piece(k - 16);
  } else if (k >= 8) {
    uint64_t a = ld64(src), b = ld64(src + k - 8);
    if constexpr (Reversed) {
      st64(dst - 7, __builtin_bswap64(a));
      st64(dst - k + 1, __builtin_bswap64(b));
    } else {
      st64(dst, a);
      st64(dst + k - 8, b);
    }
  } else if (k >= 4) {
    uint32_t a = ld32(src), b = ld32(src + k - 4);
    if constexpr (Reversed) {
      st32(dst - 3, __builtin_bswap32(a));
      st32(dst - k + 1, __builtin_bswap32(b));
    } else {
      st32(dst, a);
      st32(dst + k - 4, b);
    }
  } else {
    // 1 to 3 bytes: the first, the middle and the last, some of them twice.
    uint8_t a = src[0], b = src[k / 2], c = src[k - 1];
    if constexpr (Reversed) {
      dst[0] = a;
      dst[-int32_t(k / 2)] = b;
      dst[-int32_t(k - 1)] = c;
    } else {
      dst[0] = a;
      dst[k / 2] = b;
      dst[k - 1] = c;
    }
  }
}

}  // namespace vga13::drv::sse2

#endif

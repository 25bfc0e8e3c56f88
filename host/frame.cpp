#include "host/frame.h"

#include <bit>
#include <cstring>
#include <string>

#include "driver/isa/avx512.h"
#include "host/isa.h"

namespace vga13 {
namespace {

constexpr unsigned kWidth = 320, kHeight = 200, kAspectHeight = 240;

constexpr auto kIntensity = [] {
  std::array<uint8_t, 64> t{};
  for (unsigned v = 0; v < 64; ++v) t[v] = scaleIntensity(uint8_t(v));
  return t;
}();

// Which palette component (0 red, 1 green, 2 blue) each of a pixel's first
// three bytes in memory holds; the fourth is alpha. (Only the x86-64 build
// has a routine that uses it.)
[[maybe_unused]] std::array<unsigned, 3> componentOrder(PixelFormat format) {
  if (format == PixelFormat::Rgba) return {0, 1, 2};
  if (format == PixelFormat::Argb8888 && std::endian::native == std::endian::big) return {0, 1, 2};  // A R G B
  return {2, 1, 0};
}

// The 32-bit pixel of each colour, as it lies in memory in the format.
void buildLookup(const std::array<uint8_t, 768>& palette, PixelFormat format, uint32_t (&lut)[256]) {
  for (unsigned i = 0; i < 256; ++i) {
    const uint32_t r = kIntensity[palette[3 * i] & 63], g = kIntensity[palette[3 * i + 1] & 63],
                   b = kIntensity[palette[3 * i + 2] & 63];
    if (format == PixelFormat::Argb8888) {
      lut[i] = 0xFF000000u | r << 16 | g << 8 | b;
      continue;
    }
    const uint8_t bytes[4] = {uint8_t(format == PixelFormat::Rgba ? r : b), uint8_t(g),
                              uint8_t(format == PixelFormat::Rgba ? b : r), 255};
    std::memcpy(&lut[i], bytes, 4);
  }
}

inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// One page row to 320 pixels: eight source bytes a load, two pixels a store.
void convertRow(const uint8_t* src, const uint32_t (&lut)[256], uint8_t* out) {
  for (unsigned x = 0; x < kWidth; x += 8) {
    uint64_t s;
    std::memcpy(&s, src + x, 8);
    for (unsigned k = 0; k < 8; k += 2) {
      const uint64_t lo = lut[(s >> (8 * k)) & 0xFF], hi = lut[(s >> (8 * k + 8)) & 0xFF];
      store64(out + 4 * (x + k), std::endian::native == std::endian::little ? lo | hi << 32 : hi | lo << 32);
    }
  }
}

#if defined(VGA13_ISA_AVX512)
#define VGA13_FRAME_AVX512      1
#define VGA13_FRAME_AVX512_CODE VGA13_AVX512_CODE

// The lookup as three 256-byte tables, one for each of a pixel's first three
// bytes in memory (the fourth is alpha, 255), in 64-byte vectors.
struct ChannelTables {
  __m512i t[3][4];
};

VGA13_FRAME_AVX512_CODE void channelTables(const std::array<uint8_t, 768>& palette, PixelFormat format,
                                           ChannelTables& t) {
  const std::array<unsigned, 3> order = componentOrder(format);
  alignas(64) uint8_t bytes[3][256];
  for (unsigned c = 0; c < 3; ++c)
    for (unsigned i = 0; i < 256; ++i) bytes[c][i] = kIntensity[palette[3 * i + order[c]] & 63];
  for (unsigned c = 0; c < 3; ++c)
    for (unsigned q = 0; q < 4; ++q) t.t[c][q] = _mm512_load_si512(bytes[c] + 64 * q);
}

// 64 pixels at a time: each of the three bytes is looked up in its 256-byte
// table by two 128-byte permutes chosen by the index's top bit, then the
// bytes are interleaved with alpha into pixels. The interleave works within
// 16-byte lanes, so the indices are first put where it takes them from:
// position 16L + 4k + j gets pixel 16k + 4L + j, and output vector k then
// holds pixels 16k..16k+15 in order.
VGA13_FRAME_AVX512_CODE void convertRowAvx512(const uint8_t* src, const ChannelTables& t, uint8_t* out) {
  alignas(64) static constexpr auto kOrder = [] {
    std::array<uint8_t, 64> o{};
    for (unsigned l = 0; l < 4; ++l)
      for (unsigned k = 0; k < 4; ++k)
        for (unsigned j = 0; j < 4; ++j) o[16 * l + 4 * k + j] = uint8_t(16 * k + 4 * l + j);
    return o;
  }();
  const __m512i order = _mm512_load_si512(kOrder.data());
  const __m512i alpha = _mm512_set1_epi8(char(0xFF));
  for (unsigned x = 0; x < kWidth; x += 64) {
    // (The zero-masking form: GCC 12's plain one warns of an uninitialised value.)
    const __m512i idx = _mm512_maskz_permutexvar_epi8(~__mmask64(0), order, _mm512_loadu_si512(src + x));
    const __mmask64 high = _mm512_movepi8_mask(idx);
    __m512i c[3];
    for (unsigned k = 0; k < 3; ++k)
      c[k] = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t.t[k][0], idx, t.t[k][1]),
                                    _mm512_permutex2var_epi8(t.t[k][2], idx, t.t[k][3]));
    const __m512i c01lo = _mm512_unpacklo_epi8(c[0], c[1]), c01hi = _mm512_unpackhi_epi8(c[0], c[1]);
    const __m512i c2alo = _mm512_unpacklo_epi8(c[2], alpha), c2ahi = _mm512_unpackhi_epi8(c[2], alpha);
    uint8_t* o = out + 4 * x;
    _mm512_storeu_si512(o, _mm512_unpacklo_epi16(c01lo, c2alo));
    _mm512_storeu_si512(o + 64, _mm512_unpackhi_epi16(c01lo, c2alo));
    _mm512_storeu_si512(o + 128, _mm512_unpacklo_epi16(c01hi, c2ahi));
    _mm512_storeu_si512(o + 192, _mm512_unpackhi_epi16(c01hi, c2ahi));
  }
}
#endif

// The 320 pixels of one converted row, each repeated scale times (scale >= 2).
void widenRow(const uint32_t* row, uint8_t* out, unsigned scale) {
  if (scale == 2) {
    for (unsigned x = 0; x < kWidth; ++x) {
      const uint64_t v = row[x];
      store64(out + 8 * x, v | v << 32);
    }
    return;
  }
  for (unsigned x = 0; x < kWidth; ++x)
    for (unsigned k = 0; k < scale; ++k) store32(out + 4 * (size_t(scale) * x + k), row[x]);
}

}  // namespace

FrameSize frameSize(const FrameFormat& format) {
  if (format.scale < 1 || format.scale > kMaxFrameScale)
    throw FrameError("frame scale " + std::to_string(format.scale) + " is outside 1.." +
                     std::to_string(kMaxFrameScale));
  FrameSize s;
  s.width = kWidth * format.scale;
  s.height = (format.aspect ? kAspectHeight : kHeight) * format.scale;
  const size_t row = size_t(s.width) * 4;
  s.pitch = format.pitch ? format.pitch : row;
  if (s.pitch < row)
    throw FrameError("frame pitch " + std::to_string(s.pitch) + " is below the row's " + std::to_string(row) +
                     " bytes");
  // pitch * (height - 1) + row, refused where it passes what a size_t holds:
  // a buffer of that size cannot exist, and a wrapped size would let a short
  // buffer pass the check below.
  if (__builtin_mul_overflow(s.pitch, size_t(s.height - 1), &s.bytes) || __builtin_add_overflow(s.bytes, row, &s.bytes))
    throw FrameError("frame pitch " + std::to_string(s.pitch) + " is too large: " + std::to_string(s.height) +
                     " rows of it need more than " + std::to_string(SIZE_MAX) + " bytes");
  return s;
}

FrameSize renderFrame(std::span<const uint8_t> page, const std::array<uint8_t, 768>& palette, std::span<uint8_t> out,
                      const FrameFormat& format) {
  if (page.size() != size_t(kWidth) * kHeight)
    throw FrameError("a page is 64000 bytes, not " + std::to_string(page.size()));
  const FrameSize s = frameSize(format);
  if (out.size() < s.bytes)
    throw FrameError("the frame buffer holds " + std::to_string(out.size()) + " bytes; " + std::to_string(s.width) +
                     "x" + std::to_string(s.height) + " pixels at pitch " + std::to_string(s.pitch) + " need " +
                     std::to_string(s.bytes));
  uint32_t lut[256];
#if defined(VGA13_FRAME_AVX512)
  const bool wide = chooseIsa(format.isa) >= Isa::Avx512 && std::endian::native == std::endian::little;
  ChannelTables tables;
  if (wide) channelTables(palette, format.pixels, tables);
  else buildLookup(palette, format.pixels, lut);
#else
  buildLookup(palette, format.pixels, lut);
#endif
  // One page row to 320 pixels at p.
  auto convert = [&](const uint8_t* src, uint8_t* p) {
#if defined(VGA13_FRAME_AVX512)
    if (wide) return convertRowAvx512(src, tables, p);
#endif
    convertRow(src, lut, p);
  };
  const size_t row = size_t(s.width) * 4;
  alignas(64) uint32_t wideRow[kWidth];
  uint8_t* const base = out.data();
  // Output row r shows page row y = floor(r * 200 / rows), rows = 200 or
  // 240 times the scale, kept as y and the remainder r * 200 - y * rows; as
  // rows >= 200, y grows by at most one a row. A row shown again is copied
  // from the one above it.
  const unsigned rows = (format.aspect ? kAspectHeight : kHeight) * format.scale;
  unsigned y = 0, remainder = 0;
  for (unsigned r = 0; r < s.height; ++r) {
    // Within the buffer: r * pitch + row <= s.bytes <= out.size().
    uint8_t* const dst = base + size_t(r) * s.pitch;
    if (r > 0) {
      remainder += kHeight;
      if (remainder < rows) {
        std::memcpy(dst, dst - s.pitch, row);
        continue;
      }
      remainder -= rows;
      ++y;
    }
    const uint8_t* src = page.data() + size_t(kWidth) * y;
    if (format.scale == 1) {
      convert(src, dst);
    } else {
      convert(src, reinterpret_cast<uint8_t*>(wideRow));
      widenRow(wideRow, dst, format.scale);
    }
  }
  return s;
}

}  // namespace vga13

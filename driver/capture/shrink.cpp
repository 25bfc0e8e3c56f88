// ShrinkPackedSprite: a copy of a PackedSprite two thirds its size, keeping
// the first two of every three rows and of every three pixels.
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/sprites/sprite_record.h"
#if !defined(VGA13_REAL16)
#include "driver/isa/avx512.h"
#include "driver/isa/sse2.h"
#endif

namespace vga13::drv {
namespace {

#if defined(VGA13_ISA_X86)
// Two groups of three bytes b0..b5 (the low six bytes of v) become the four
// bytes b0, b1 << 4 | b2 >> 4, b3, b4 << 4 | b5 >> 4.
inline uint32_t pairOfGroups(uint64_t v) {
  return uint32_t((v & 0xFF) | ((v << 4) & 0xF000) | ((v >> 12) & 0x0F00) | ((v >> 8) & 0xFF0000) |
                  ((v >> 4) & 0xF0000000u) | ((v >> 20) & 0x0F000000));
}
#endif

#if defined(VGA13_ISA_AVX512)
using namespace avx512;

// The kept rows of a record that lies clear of its segment's end, 32
// groups a step: two byte permutes put each group's first byte in the low
// byte of a word, and its other two bytes, the second one high, in another
// word, which a shift by 4 turns into the output's second byte. A row's one
// or two bytes beyond its groups follow as in the plain loop.
VGA13_AVX512_CODE void shrinkRowsWide(const uint8_t* in, uint8_t* out, uint8_t height, uint16_t rowBytes,
                                      uint8_t fill) {
  Bytes first, pair;
  Words low, high;
  for (int j = 0; j < 32; ++j) {
    first[2 * j] = first[2 * j + 1] = char(3 * j);
    pair[2 * j] = char(3 * j + 2);
    pair[2 * j + 1] = char(3 * j + 1);
    low[j] = 0x00FF;
    high[j] = short(0xFF00);
  }
  const unsigned groups = rowBytes / 3, rest = rowBytes % 3;
  for (unsigned row = 0; row < height; ++row, in += rowBytes) {
    if (row % 3 == 2) continue;
    const uint8_t* i = in;
    for (unsigned left = groups; left; i += 96, out += 64) {
      const unsigned n = left < 32 ? left : 32;
      const unsigned bytes = 3 * n;
      Bytes a;
      if (n == 32) __builtin_memcpy(&a, i, 64);
      else a = load(i, firstBytes(bytes));
      const Bytes b = load(i + 64, bytes > 64 ? firstBytes(bytes - 64) : 0);
      const Words w = (Words(lookup128(a, first, b)) & low) | ((Words(lookup128(a, pair, b)) << 4) & high);
      if (n == 32) __builtin_memcpy(out, &w, 64);
      else store(out, firstBytes(2 * n), Bytes(w));
      left -= n;
      if (left == 0) {
        i += 3 * n;
        out += 2 * n;
        break;
      }
    }
    if (rest == 1) {
      out[0] = i[0];
      out[1] = fill;
      out += 2;
    } else if (rest == 2) {
      out[0] = uint8_t((i[0] & 0xF0) | (i[1] >> 4));
      out[1] = out[2] = out[3] = fill;
      out += 4;
    }
  }
}
#endif

}  // namespace

// A source of width 0 or height 255 leaves the destination untouched.
uint32_t ShrinkPackedSprite(Env& e, Args a) {
  FarPtr src = a.far(0), dst = a.far(2);
  Source s(e, src.seg);
  Target d(e, dst.seg);
  uint8_t height = s.rd8(uint16_t(src.off + sprite::kHeight));
  uint8_t width = s.rd8(uint16_t(src.off + sprite::kWidth));
  if (width == 0 || height == 255) return 0;

  // Two thirds, rounded up; the height's + 1 is taken in eight bits.
  uint8_t newHeight = uint8_t(2 * uint8_t(height + 1) / 3);
  uint8_t newWidth = uint8_t((2 * width + 2) / 3);
  d.wr8(uint16_t(dst.off + sprite::kType), s.rd8(uint16_t(src.off + sprite::kType)));
  d.wr8(uint16_t(dst.off + sprite::kHeight), newHeight);
  d.wr8(uint16_t(dst.off + sprite::kWidth), newWidth);
  d.wr8(uint16_t(dst.off + sprite::kHeightCopy), newHeight);

  // Fill pixels take the first colour table entry that is transparent.
  uint8_t z = 0;
  for (uint8_t i = 0; i < sprite::kColorTableSize; ++i) {
    if (s.rd8(uint16_t(src.off + sprite::kColorTable + i)) == 0) {
      z = i;
      break;
    }
  }
  uint8_t fill = uint8_t(z * 16 + z);
  for (uint16_t i = 0; i < sprite::kColorTableSize; ++i)
    d.wr8(uint16_t(dst.off + sprite::kColorTable + i), s.rd8(uint16_t(src.off + sprite::kColorTable + i)));

  uint16_t rowBytes = sprite::packedRowBytes(width);
  uint16_t groups = uint16_t(rowBytes / 3), rest = uint16_t(rowBytes % 3);
  uint16_t in = uint16_t(src.off + sprite::kPackedData);
  uint16_t out = uint16_t(dst.off + sprite::kPackedData);
#if defined(VGA13_ISA_X86)
  // Neither record reaches past its segment's end: plain pointers, and two
  // groups at a time from eight bytes read within the row. Reading ahead
  // gives the bytes of the group-by-group order only where no output lands
  // on source bytes still to be read: the destination lies at or behind the
  // source, or past its end (the output never gets ahead of the input).
  const uint32_t inBytes = uint32_t(rowBytes) * height;
  const bool direct = e.isa >= Isa::Sse2 && uint32_t(in) + inBytes <= 0x10000u &&
                      uint32_t(out) + uint32_t(4 * newWidth) * newHeight <= 0x10000u &&
                      (d.at(out) <= s.at(in) || d.at(out) >= s.at(in) + inBytes);
#endif
#if defined(VGA13_ISA_AVX512)
  if (direct && e.isa >= Isa::Avx512) {
    shrinkRowsWide(s.at(in), d.at(out), height, rowBytes, fill);
    return 0;
  }
#endif
  for (uint16_t row = 0; row < height; ++row, in = uint16_t(in + rowBytes)) {
    if (row % 3 == 2) continue;
    uint16_t o = in;
    uint16_t g = 0;
#if defined(VGA13_ISA_X86)
    if (direct) {
      const uint8_t* sp = s.at(o);
      uint8_t* dp = d.at(out);
      for (; 3 * g + 8 <= rowBytes; g = uint16_t(g + 2), sp += 6, dp += 4) {
        uint32_t r = pairOfGroups(sse2::ld64(sp));
        __builtin_memcpy(dp, &r, 4);
      }
      o = uint16_t(o + 3 * g);
      out = uint16_t(out + 2 * g);
    }
#endif
    for (; g < groups; ++g, o = uint16_t(o + 3)) {
      uint8_t b1 = s.rd8(uint16_t(o + 1)), b2 = s.rd8(uint16_t(o + 2));
      d.wr8(out, s.rd8(o));
      d.wr8(uint16_t(out + 1), uint8_t((b1 << 4) | (b2 >> 4)));
      out = uint16_t(out + 2);
    }
    if (rest == 1) {
      d.wr8(out, s.rd8(o));
      d.wr8(uint16_t(out + 1), fill);
      out = uint16_t(out + 2);
    } else if (rest == 2) {
      d.wr8(out, uint8_t((s.rd8(o) & 0xF0) | (s.rd8(uint16_t(o + 1)) >> 4)));
      for (uint16_t i = 1; i <= 3; ++i) d.wr8(uint16_t(out + i), fill);
      out = uint16_t(out + 4);
    }
  }
  return 0;
}

}  // namespace vga13::drv

// Palette services: palettes to the VGA DAC, and shade tables built into the
// RemapTable by nearest-colour search.
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/workspace.h"

namespace vga13::drv {
namespace {

constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kLastIndex = 255;

// Palette bytes by index from the palette's start, wrapping within its
// segment.
struct WrapReader {
  const Source& s;
  uint16_t base;
  uint8_t operator()(uint16_t i) const { return s.rd8(uint16_t(base + i)); }
};

#if !defined(VGA13_REAL16)
// The same where the 768 bytes do not pass the segment's end.
struct PtrReader {
  const uint8_t* p;
  uint8_t operator()(uint16_t i) const { return p[i]; }
};
#endif

// Moves v toward r by floor(d * k / 128) of d = v - r, all in 8 bits: the
// high byte of 2 * d * k, subtracted from v.
inline uint8_t towards(uint8_t v, uint8_t r, uint8_t k) {
  int16_t d = int8_t(uint8_t(v - r));
  int16_t step = int16_t(2 * d * k) >> 8;  // arithmetic: rounds toward minus infinity
  return uint8_t(v - step);
}

inline uint16_t square(uint8_t a, uint8_t b) {
  int16_t d = int8_t(uint8_t(a - b));
  return uint16_t(d * d);
}

// Fills the table at `table` in the driver's segment.
template <class Read>
void buildShades(Self& self, uint16_t table, Read pal, uint8_t ref, uint8_t k) {
  const uint8_t rr = pal(uint16_t(3 * ref)), rg = pal(uint16_t(3 * ref + 1)), rb = pal(uint16_t(3 * ref + 2));
  self.wr8(table, 0);
  for (uint16_t i = 1; i <= kLastIndex; ++i) {
    uint16_t at = uint16_t(3 * i);
    const uint8_t tr = towards(pal(at), rr, k), tg = towards(pal(uint16_t(at + 1)), rg, k),
                  tb = towards(pal(uint16_t(at + 2)), rb, k);
    uint16_t best = 0xFFFF;
    uint8_t bestIndex = ref;
    // Ties go to the higher index; colour i is no candidate for itself
    // unless it is the reference.
    for (uint16_t j = 1, c = 3; j <= kLastIndex; ++j, c = uint16_t(c + 3)) {
      uint16_t dist =
          uint16_t(square(pal(c), tr) + square(pal(uint16_t(c + 1)), tg) + square(pal(uint16_t(c + 2)), tb));
      if (dist <= best && (j != i || j == ref)) {
        best = dist;
        bestIndex = uint8_t(j);
      }
    }
    self.wr8(uint16_t(table + i), bestIndex);
  }
}

}  // namespace

// Indices above 255 are cut to 255; a range that is then empty (first above
// last) sends nothing.
uint32_t SetPalette(Env& e, Args a) {
  FarPtr palette = a.far(0);
  uint16_t first = a.u(2), last = a.u(3);
  if (last > kLastIndex) last = kLastIndex;
  if (first > last) return 0;
  Source pal(e, palette.seg);
  portOut(e, kDacWriteIndex, uint8_t(first));
  uint16_t off = uint16_t(palette.off + 3 * first);
  for (uint16_t n = uint16_t(3 * (last - first + 1)); n; --n, off = uint16_t(off + 1))
    portOut(e, kDacData, pal.rd8(off));
  return 0;
}

// Answers the RemapTable's far pointer on every path. A null palette, or a
// reference index above 255, builds nothing and leaves the copy buffer alone.
uint32_t BuildShadeTable(Env& e, Args a) {
  FarPtr palette = a.far(0), copy = a.far(2);
  uint16_t reference = a.u(4);
  uint8_t k = uint8_t(a.b(5) >> 1);
  Self self(e);
  uint32_t result = remapTableFarPtr(self);
  uint16_t table = uint16_t(result);  // the RemapTable's offset
  if (palette.null() || reference > kLastIndex) return result;
  {
    Source pal(e, palette.seg);
#if !defined(VGA13_REAL16)
    if (uint32_t(palette.off) + 768 <= 0x10000u) {
      buildShades(self, table, PtrReader{pal.at(palette.off)}, uint8_t(reference), k);
    } else
#endif
    {
      buildShades(self, table, WrapReader{pal, palette.off}, uint8_t(reference), k);
    }
  }
  if (!copy.null()) {
    Target out(e, copy.seg);
    for (uint16_t i = 0; i < 256; ++i) out.wr8(uint16_t(copy.off + i), self.rd8(uint16_t(table + i)));
  }
  return result;
}

}  // namespace vga13::drv

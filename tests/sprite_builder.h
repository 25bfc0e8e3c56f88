// Sprite records for tests: encoders from pixel arrays, a plain decoder of
// run-coded records as they lie in host memory, and a reference renderer of
// the driver's sprite store (clip window, remap passes, shadow, ripple).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "machine/address_space.h"

namespace vga13::test {

using Bytes = std::vector<uint8_t>;

// A sprite as colour indices, row-major; colour 0 is transparent.
struct Pixels {
  int w = 0, h = 0;  // w in pixels
  std::vector<uint8_t> c;
  Pixels() = default;
  Pixels(int width, int height) : w(width), h(height), c(size_t(width) * size_t(height), 0) {}
  uint8_t& at(int x, int y) { return c[size_t(y) * size_t(w) + size_t(x)]; }
  uint8_t at(int x, int y) const { return c[size_t(y) * size_t(w) + size_t(x)]; }
};

// A packed sprite: 4-bit values, row-major, and the record's own colour table.
struct Nibbles {
  int units = 0, h = 0;
  std::vector<uint8_t> v;  // units * 8 * h values 0..15
  std::array<uint8_t, 16> table{};
  uint8_t type = 1;
  Nibbles() = default;
  Nibbles(int u, int height) : units(u), h(height), v(size_t(u) * 8 * size_t(height), 0) {}
  uint8_t& at(int x, int y) { return v[size_t(y) * size_t(units) * 8 + size_t(x)]; }
  uint8_t at(int x, int y) const { return v[size_t(y) * size_t(units) * 8 + size_t(x)]; }
};

inline Bytes header(uint8_t type, int height, int units) {
  return {type, uint8_t(height), uint8_t(units), uint8_t(height)};
}

// The writers' encoding: each maximal transparent stretch as counted runs of
// at most 255, every other pixel as a literal.
inline Bytes runRecord(const Pixels& p) {
  Bytes out = header(0, p.h, p.w / 8);
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w;) {
      if (p.at(x, y) != 0) {
        out.push_back(p.at(x, y));
        ++x;
        continue;
      }
      int n = 0;
      while (x < p.w && p.at(x, y) == 0) ++n, ++x;
      for (; n > 255; n -= 255) out.insert(out.end(), {0, 255});
      out.insert(out.end(), {0, uint8_t(n)});
    }
  }
  return out;
}

// A run-coded record from hand-written codes.
inline Bytes runRecord(int height, int units, const Bytes& codes) {
  Bytes out = header(0, height, units);
  out.insert(out.end(), codes.begin(), codes.end());
  return out;
}

inline Bytes packedRecord(const Nibbles& n) {
  Bytes out = header(n.type, n.h, n.units);
  out.insert(out.end(), n.table.begin(), n.table.end());
  for (int y = 0; y < n.h; ++y)
    for (int x = 0; x < n.units * 8; x += 2) out.push_back(uint8_t(n.at(x, y) << 4 | n.at(x + 1, y)));
  return out;
}

// The colours a packed sprite shows through a colour table.
inline Pixels colours(const Nibbles& n, const std::array<uint8_t, 16>& table) {
  Pixels p(n.units * 8, n.h);
  for (size_t i = 0; i < p.c.size(); ++i) p.c[i] = table[n.v[i]];
  return p;
}
inline Pixels colours(const Nibbles& n) { return colours(n, n.table); }

// Writes a record at p; bytes past offset 0xFFFF wrap to offset 0 of the
// same segment.
inline void place(AddressSpace& mem, FarPointer p, const Bytes& record) {
  for (size_t i = 0; i < record.size(); ++i) mem.wr8(p.seg, uint16_t(p.off + i), record[i]);
}

// Decodes a run-coded record where it lies, offsets wrapping within its
// segment. A row ends as soon as its codes reach its width; a run that
// reaches past it loses the excess, and the next row starts at the next code.
// After the 16384th run of 0 pixels nothing more is drawn.
inline Pixels decodeRun(const AddressSpace& mem, FarPointer p) {
  int h = mem.rd8(p.seg, uint16_t(p.off + 1)), w = mem.rd8(p.seg, uint16_t(p.off + 2)) * 8;
  Pixels out(w, h);
  uint16_t at = uint16_t(p.off + 4);
  int emptyRuns = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w;) {
      uint8_t b = mem.rd8(p.seg, at++);
      if (b != 0) {
        out.at(x++, y) = b;
        continue;
      }
      uint8_t n = mem.rd8(p.seg, at++);
      if (n == 0 && ++emptyRuns == 16384) return out;
      x += n;
    }
  }
  return out;
}

// The clip window as the host sets it: column units and rows, right and
// bottom exclusive.
struct Window {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// The driver's sprite settings as the tests expect them to be.
struct SpriteState {
  Window window, saved;
  uint8_t passes = 0, shadow = 0;
  uint16_t phase = 0;
  std::array<uint8_t, 256> remap{};
};

// Draws p with its top-left corner at (x, y) onto the 64,000-byte page at
// page[0..63999]: only pixels inside the window (cut to the page) are
// stored, row by row from the top and left to right, each through the
// sprite store with the settings in s.
inline void renderModel(uint8_t* page, const Pixels& p, int x, int y, SpriteState& s) {
  const int L = std::clamp(s.window.left, 0, 40) * 8, R = std::clamp(s.window.right, 0, 40) * 8;
  const int T = std::clamp(s.window.top, 0, 200), B = std::clamp(s.window.bottom, 0, 200);
  for (int j = 0; j < p.h; ++j) {
    const int py = y + j;
    if (py < T || py >= B) continue;
    for (int i = 0; i < p.w; ++i) {
      const int px = x + i;
      const uint8_t k = p.at(i, j);
      if (k == 0 || px < L || px >= R) continue;
      const int o = py * 320 + px;
      uint8_t c = k;
      if (s.shadow != 0 && s.passes != 0) {
        c = page[o];
      } else if (s.shadow != 0) {
        const int ph = s.phase & 7;
        c = o + ph < 64000 ? page[o + ph] : page[o];
        s.phase = uint16_t(ph + 1);
      }
      for (int n = 0; n < s.passes; ++n) c = s.remap[c];
      page[o] = c;
    }
  }
}

}  // namespace vga13::test

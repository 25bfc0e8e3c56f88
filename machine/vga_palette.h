// The standard VGA palette of the 256-colour mode, as the adapter's BIOS
// loads it: 768 bytes of 6-bit red, green, blue. Freestanding, so that the
// DOS program's scene can send the same colours.
#pragma once

#include <stdint.h>

namespace vga13 {

inline void makeDefaultVgaPalette(uint8_t p[768]) {
  auto set = [&](int i, int r, int g, int b) {
    p[3 * i] = uint8_t(r);
    p[3 * i + 1] = uint8_t(g);
    p[3 * i + 2] = uint8_t(b);
  };
  // The sixteen text colours.
  for (int i = 0; i < 16; ++i) {
    int lo = (i & 8) ? 0x15 : 0;
    int r = ((i & 4) ? 0x2A : 0) + lo, g = ((i & 2) ? 0x2A : 0) + lo, b = ((i & 1) ? 0x2A : 0) + lo;
    if (i == 6) g = 0x15;  // brown
    set(i, r, g, b);
  }
  // Sixteen greys.
  const int grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(16 + i, grey[i], grey[i], grey[i]);
  // Nine hue wheels of 24: three intensities, each at three saturations.
  const int levels[9][5] = {
      {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
      {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
      {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
  int i = 32;
  for (const auto& L : levels) {
    for (int k = 0; k <= 4; ++k) set(i++, L[k], L[0], L[4]);  // blue to magenta
    for (int k = 3; k >= 0; --k) set(i++, L[4], L[0], L[k]);  // magenta to red
    for (int k = 1; k <= 4; ++k) set(i++, L[4], L[k], L[0]);  // red to yellow
    for (int k = 3; k >= 0; --k) set(i++, L[k], L[4], L[0]);  // yellow to green
    for (int k = 1; k <= 4; ++k) set(i++, L[0], L[4], L[k]);  // green to cyan
    for (int k = 3; k >= 1; --k) set(i++, L[0], L[k], L[4]);  // cyan to blue
  }
  for (; i < 256; ++i) set(i, 0, 0, 0);  // 248..255 black
}

}  // namespace vga13

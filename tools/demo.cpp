#include "demo.h"

#include "png.h"

namespace vga13 {

void drawDemo(Host& h) {
  // Work on pair 1 (pages 2 and 3), then copy the result onto page 0 the way
  // a double-buffered host does: CopyPage reads the odd page of a pair.
  h.setCurrentPage(2);
  h.clearPage();

  // Sky: sixteen bands of the default palette's greys and blues.
  for (int band = 0; band < 16; ++band)
    h.fillRect(0, int16_t(band * 6), 319, int16_t(band * 6 + 5), uint16_t(32 + band / 2));
  // Ground, and a rectangle partly off the page (clipped to it).
  h.fillRect(0, 96, 319, 199, 2);
  h.fillRect(-20, 150, 60, 230, 6);

  // The 256 colours of the palette as a 16 x 16 swatch.
  for (int c = 0; c < 256; ++c) {
    int16_t x = int16_t(200 + (c % 16) * 7), y = int16_t(100 + (c / 16) * 6);
    h.fillRect(x, y, int16_t(x + 5), int16_t(y + 4), uint16_t(c));
  }

  // A dotted circle of single pixels.
  for (int i = 0; i < 360; i += 3) {
    static const double kPi = 3.14159265358979;
    double a = i * kPi / 180;
    h.putPixel(int16_t(100 + 40 * __builtin_cos(a)), int16_t(140 + 40 * __builtin_sin(a)), 14);
  }

  // Copied rectangles: the swatch's corner repeated, and a copy cut at the
  // page's left edge.
  h.copyRect(200, 100, 140, 100, 40, 30, 2, 2);
  h.copyRect(200, 130, -20, 60, 60, 30, 2, 2);

  // Present: make pair 1's odd page the same memory as its even page, then
  // copy it onto page 0.
  h.setPage(3, h.page(2));
  h.copyPage(3, 0);
  h.setCurrentPage(0);
}

void renderDemo(const std::string& pngPath, HostOptions options) {
  Host host(options);
  drawDemo(host);
  writePagePng(pngPath, host.pageBytes(0), host.dac().state());
}

}  // namespace vga13

#include "demo.h"

#include "png.h"

namespace vga13 {

void drawDemo(Host& h) {
  // Work on pair 1 (pages 2 and 3), then copy the result onto page 0 the way
  // a double-buffered host does: CopyPage reads the odd page of a pair.
  h.setCurrentPage(2);
  h.clearPage();

  // Background: sixteen bands of sky above the ground.
  for (int band = 0; band < 16; ++band)
    h.fillRect(0, int16_t(band * 6), 319, int16_t(band * 6 + 5), uint16_t(32 + band / 2));
  h.fillRect(0, 96, 319, 199, 2);

  // Pixels and rectangles, in x 0..159, y 40..99: the 256 colours of the
  // palette as a 16 x 16 swatch, a rectangle partly off the page (clipped to
  // it), a dotted circle of single pixels, and a copy of the swatch's corner.
  for (int c = 0; c < 256; ++c) {
    int16_t x = int16_t(4 + (c % 16) * 5), y = int16_t(46 + (c / 16) * 3);
    h.fillRect(x, y, int16_t(x + 4), int16_t(y + 2), uint16_t(c));
  }
  h.fillRect(-20, 92, 30, 130, 6);
  for (int i = 0; i < 360; i += 6) {
    const double a = i * 3.14159265358979 / 180;
    h.putPixel(int16_t(130 + 22 * __builtin_cos(a)), int16_t(70 + 22 * __builtin_sin(a)), 14);
  }
  h.copyRect(4, 46, 88, 78, 30, 18, 2, 2);

  drawDemoSprites(h, 2);
  drawDemoCapture(h, 2);
  drawDemoText(h, 2);
  drawDemoLines(h, 2);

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

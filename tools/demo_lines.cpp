// The demo's lines and blocks, in x 0..159, y 100..199: a fan of lines from
// far outside the page clipped to a window, the window's frame, and column
// blocks moved between the page and memory and within the page.
#include <cmath>
#include <vector>

#include "demo.h"

namespace vga13 {
namespace {

constexpr FarPointer kGrabbed{0x0000, 0xB000};   // a block read from the page
constexpr FarPointer kGradient{0x0000, 0xB400};  // a block made in memory

}  // namespace

void drawDemoLines(Host& h, uint16_t page) {
  h.setCurrentPage(page);
  h.fillRect(0, 100, 159, 199, 0);

  // A fan of 72 lines from (40, 150) to points 20,000 pixels away, clipped to
  // the window x 4..75, y 104..195, in the palette's rainbow (32..55).
  const double kPi = 3.14159265358979;
  h.setLineClip(4, 104, 75, 195);
  for (int i = 0; i < 72; ++i) {
    double a = i * 2 * kPi / 72;
    h.drawLine(40, 150, int16_t(40 + 20000 * std::cos(a)), int16_t(150 + 20000 * std::sin(a)),
               uint16_t(32 + i % 24));
  }
  // The window's frame, drawn with the window back at its load values.
  h.setLineClip(0, 0, 319, 199);
  h.drawLine(3, 103, 76, 103, 15);
  h.drawLine(76, 103, 76, 196, 15);
  h.drawLine(76, 196, 3, 196, 15);
  h.drawLine(3, 196, 3, 103, 15);

  // Blocks: the left half of the framed fan (x 0..39) shown again at x
  // 80..119 with its halves exchanged: the upper half through memory
  // (GetBlock, then PutBlock lower down), the lower half copied up on the
  // page (CopyBlock).
  h.getBlock(0, 100, 5, 48, kGrabbed);                // x 0..39, y 100..147
  h.putBlock(10, 148, 5, 48, kGrabbed);               // to x 80..119, y 148..195
  h.copyBlock(0, 148, 10, 100, 5, 48, page, page);    // y 148..195 to y 100..147

  // A 5-column, 96-row block of diagonal colour bands, made in memory.
  const uint16_t size = h.blockSize(5, 96);
  std::vector<uint8_t> gradient(size);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 40; ++x) gradient[size_t(y) * 40 + size_t(x)] = uint8_t(32 + ((x + y) / 6) % 24);
  h.mem().write(linear(kGradient.seg, kGradient.off), gradient);
  h.putBlock(15, 102, 5, 96, kGradient);  // x 120..159, y 102..197
}

}  // namespace vga13

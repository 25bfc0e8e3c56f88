// Strings in the host's bitmap font: DrawText and the glyph drawer.
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/layout.h"
#include "driver/frame/pages.h"
#include "driver/text/font.h"

namespace vga13::drv {
namespace {

constexpr uint8_t kCarriageReturn = 13;

inline uint8_t currentFontByte(Env& e, uint16_t field) {
  FarPtr f = font::current(e);
  Source font(e, f.seg);
  return font.rd8(uint16_t(f.off + field));
}

// How a glyph's bits reach the page: both colours, or one of them with the
// other transparent.
enum class Ink : uint8_t { Both, Foreground, Background };

// Draws `height` rows of n bitmap bytes each. Every byte but a row's last is
// eight pixels; the last covers the one-bits of `lastMask`, the last byte of
// the width's phase-0 GlyphMaskTable row.
template <Ink K>
void drawRows(const Source& font, uint16_t bitmap, uint16_t n, uint8_t lastMask, uint16_t height, Target::Ptr p,
              uint8_t fg, uint8_t bg) {
  for (uint16_t row = 0; row < height; ++row, p += kPageWidth) {
    Target::Ptr q = p;
    for (uint16_t j = 1; j <= n; ++j, bitmap = uint16_t(bitmap + 1), q += 8) {
      // Read byte by byte, so a bitmap that runs past the end of the font's
      // segment continues at its start.
      uint8_t bits = font.rd8(bitmap);
      uint8_t mask = j < n ? uint8_t(0xFF) : lastMask;
      if constexpr (K == Ink::Both) {
        if (mask == 0xFF) {
          for (uint16_t b = 0; b < 8; ++b) q[b] = (bits & (0x80 >> b)) ? fg : bg;
        } else {
          for (uint16_t b = 0; mask; ++b, mask = uint8_t(mask << 1), bits = uint8_t(bits << 1))
            q[b] = (bits & 0x80) ? fg : bg;
        }
      } else {
        // Only the pixels of one colour are stored, one set bit at a time.
        const uint8_t colour = K == Ink::Foreground ? fg : bg;
        unsigned on = (K == Ink::Foreground ? bits : uint8_t(~bits)) & mask;
        for (; on; on &= on - 1) q[7 - __builtin_ctz(on)] = colour;
      }
    }
  }
}

// Draws glyph `code` with its top-left pixel at (x, y) on the drawing page,
// or nothing when it does not fit the page whole or its width is not 1..24.
// Colour 0 leaves its pixels as they are.
void DrawGlyph(Env& e, uint16_t code, uint16_t x, uint16_t y, uint8_t fg, uint8_t bg) {
  uint16_t pageSeg = currentEvenPage(e);
  if (pageSeg == 0) return;  // no such page
  FarPtr f = font::current(e);
  Source font(e, f.seg);
  uint16_t bitmap = uint16_t(f.off + font.rd16(uint16_t(f.off + font::kGlyphTable + 2 * code)));
  uint16_t width = font.rd8(uint16_t(f.off + font::kWidth));
  uint16_t height = font.rd8(uint16_t(f.off + font::kHeight));
  if (x >= kPageWidth || uint16_t(x + width) > kPageWidth) return;
  if (y >= kPageHeight || uint16_t(y + height) > kPageHeight) return;
  if (uint16_t(width - 1) >= font::kMaxWidth) return;
  if (fg == 0 && bg == 0) return;  // nothing would be stored
  uint16_t n = font::rowBytes(width);
  uint8_t lastMask;
  {
    Self self(e);
    uint16_t maskRow = self.rd16(uint16_t(layout::kGlyphMaskTable + 2 * (width - 1)));
    lastMask = self.rd8(uint16_t(maskRow + n - 1));
  }
  uint16_t dst = uint16_t(rowOffset(e, y) + x);
  Target page(e, pageSeg);
  Target::Ptr p = page.at(dst);  // the whole glyph lies inside the page
  if (fg == 0) drawRows<Ink::Background>(font, bitmap, n, lastMask, height, p, fg, bg);
  else if (bg == 0) drawRows<Ink::Foreground>(font, bitmap, n, lastMask, height, p, fg, bg);
  else drawRows<Ink::Both>(font, bitmap, n, lastMask, height, p, fg, bg);
}

}  // namespace

// Bytes are taken up to the terminating 0, and at most once each: a string
// with no 0 in the whole of its segment ends when its reading comes round to
// its first byte again. A carriage return that takes y off the page ends the
// call, since nothing below the page can be drawn.
uint32_t DrawText(Env& e, Args a) {
  FarPtr text = a.far(0);
  int16_t sx = a.i(2), sy = a.i(3);
  uint8_t fg = a.b(4), bg = a.b(5);
  uint16_t lineHeight = currentFontByte(e, font::kHeight);
  if (sx < 0) sx = 0;
  if (sx >= int16_t(kPageWidth)) return 0;
  if (sy < 0) sy = 0;
  if (sy >= int16_t(kPageHeight)) return 0;
  const uint16_t margin = uint16_t(sx);
  uint16_t x = margin, y = uint16_t(sy);
  uint16_t off = text.off;
  do {
    uint8_t b;
    {
      Source s(e, text.seg);
      b = s.rd8(off);
    }
    if (b == 0) return 0;
    if (b == kCarriageReturn) {
      x = margin;
      y = uint16_t(y + lineHeight);
      if (y >= kPageHeight) return 0;
      continue;
    }
    uint16_t width = currentFontByte(e, font::kWidth);
    if (uint16_t(x + width) > kPageWidth) {
      x = margin;
      y = uint16_t(y + lineHeight);
    }
    if (y >= kPageHeight) return 0;
    DrawGlyph(e, uint16_t(b & 0x7F), x, y, fg, bg);
    x = uint16_t(x + width);
  } while ((off = uint16_t(off + 1)) != text.off);
  return 0;
}

}  // namespace vga13::drv

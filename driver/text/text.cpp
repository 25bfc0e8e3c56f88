// Strings in the host's bitmap font: DrawText and the glyph drawer.
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/layout.h"
#include "driver/frame/pages.h"
#include "driver/text/font.h"
#if !defined(VGA13_REAL16)
#include "driver/text/glyph_rows_avx512.h"
#include "driver/text/glyph_rows_sse2.h"
#endif

namespace vga13::drv {
namespace {

constexpr uint8_t kCarriageReturn = 13;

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

#if defined(VGA13_REAL16)
// Rows one byte wide in one ink, the 16-bit build's common case: ones (or
// with Flip, zeros) among the mask's bits are found with bsf, lowest first,
// and the pixel 7 - bit of the row gets the colour. GS holds the font's
// segment and FS the page's; the bitmap's offset wraps within its segment.
template <uint8_t Flip>
inline void narrowRows(uint16_t bitmap, uint16_t dst, uint16_t height, uint8_t mask, uint8_t colour) {
  uint32_t at = dst;
  uint16_t ink = uint16_t(colour | (mask << 8));  // AL: the colour, AH: the mask
  asm volatile(
      "1:\n\t"
      "movzbl %%gs:(%%si), %%ebx\n\t"
      "incw %%si\n\t"
      "xorb %[flip], %%bl\n\t"
      "andb %%ah, %%bl\n\t"
      "2:\n\t"
      "bsfl %%ebx, %%ecx\n\t"
      "jz 3f\n\t"
      "btrl %%ecx, %%ebx\n\t"
      "negl %%ecx\n\t"
      "movb %%al, %%fs:7(%%edi,%%ecx)\n\t"
      "jmp 2b\n\t"
      "3:\n\t"
      "addl $320, %%edi\n\t"
      "decw %%dx\n\t"
      "jnz 1b"
      : "+S"(bitmap), "+D"(at), "+d"(height)
      : "a"(ink), [flip] "i"(Flip)
      : "bx", "cx", "memory", "cc");
}
#endif

// What every glyph of one DrawText call shares, read once at its start: the
// font (its header and the way to it), the drawing page, the last byte's
// mask and the ink. The glyph bitmaps, the string and the row starts are
// read as each glyph is drawn.
struct GlyphSetup {
  FarPtr font;
  uint16_t width, height;
  uint16_t n = 0;  // bitmap bytes a row
  uint8_t lastMask = 0;
  uint16_t pageSeg;  // 0: no glyph is drawn
  uint8_t fg, bg;
};

// Draws glyph `code` with its top-left pixel at page offset dst; the caller
// has checked that it fits the page whole. Colour 0 leaves its pixels as
// they are.
void drawGlyph(Env& e, const GlyphSetup& g, uint16_t code, uint16_t dst) {
  Source font(e, g.font.seg);
  uint16_t bitmap = uint16_t(g.font.off + font.rd16(uint16_t(g.font.off + font::kGlyphTable + 2 * code)));
  Target page(e, g.pageSeg);
#if defined(VGA13_REAL16)
  if (g.n == 1 && (g.fg == 0 || g.bg == 0) && g.height != 0) {
    if (g.fg == 0) narrowRows<0xFF>(bitmap, dst, g.height, g.lastMask, g.bg);
    else narrowRows<0>(bitmap, dst, g.height, g.lastMask, g.fg);
    return;
  }
#endif
  Target::Ptr p = page.at(dst);
#if defined(VGA13_ISA_AVX512)
  if (g.n == 1 && e.isa >= Isa::Avx512) {
    const uint8_t* base = font.at(0);
    if (g.fg == 0) at_avx512::narrowGlyphRows<false, true>(base, bitmap, g.lastMask, g.height, p, g.fg, g.bg);
    else if (g.bg == 0) at_avx512::narrowGlyphRows<true, false>(base, bitmap, g.lastMask, g.height, p, g.fg, g.bg);
    else at_avx512::narrowGlyphRows<true, true>(base, bitmap, g.lastMask, g.height, p, g.fg, g.bg);
    return;
  }
#endif
#if defined(VGA13_ISA_X86)
  // Every row's eight bytes inside the page.
  if (g.n == 1 && e.isa >= Isa::Sse2 && uint32_t(dst) + uint32_t(g.height - 1) * kPageWidth + 8 <= kPageBytes) {
    const uint8_t* base = font.at(0);
    if (g.fg == 0) at_sse2::narrowGlyphRows<false, true>(base, bitmap, g.lastMask, g.height, p, g.fg, g.bg);
    else if (g.bg == 0) at_sse2::narrowGlyphRows<true, false>(base, bitmap, g.lastMask, g.height, p, g.fg, g.bg);
    else at_sse2::narrowGlyphRows<true, true>(base, bitmap, g.lastMask, g.height, p, g.fg, g.bg);
    return;
  }
#endif
  if (g.fg == 0) drawRows<Ink::Background>(font, bitmap, g.n, g.lastMask, g.height, p, g.fg, g.bg);
  else if (g.bg == 0) drawRows<Ink::Foreground>(font, bitmap, g.n, g.lastMask, g.height, p, g.fg, g.bg);
  else drawRows<Ink::Both>(font, bitmap, g.n, g.lastMask, g.height, p, g.fg, g.bg);
}

}  // namespace

// Bytes are taken up to the terminating 0, and at most once each: a string
// with no 0 in the whole of its segment ends when its reading comes round to
// its first byte again. A carriage return that takes y off the page ends the
// call, since nothing below the page can be drawn. A glyph is drawn only
// where it fits the page whole, for widths 1..24, and not when both
// colours are 0.
uint32_t DrawText(Env& e, Args a) {
  FarPtr text = a.far(0);
  int16_t sx = a.i(2), sy = a.i(3);
  GlyphSetup g;
  g.fg = a.b(4);
  g.bg = a.b(5);
  g.font = font::current(e);
  {
    Source font(e, g.font.seg);
    g.height = font.rd8(uint16_t(g.font.off + font::kHeight));
    g.width = font.rd8(uint16_t(g.font.off + font::kWidth));
  }
  if (sx < 0) sx = 0;
  if (sx >= int16_t(kPageWidth)) return 0;
  if (sy < 0) sy = 0;
  if (sy >= int16_t(kPageHeight)) return 0;
  g.pageSeg = currentEvenPage(e);
  if (uint16_t(g.width - 1) >= font::kMaxWidth || (g.fg == 0 && g.bg == 0)) g.pageSeg = 0;
  if (g.pageSeg != 0) {
    g.n = font::rowBytes(g.width);
    Self self(e);
    uint16_t maskRow = self.rd16(uint16_t(layout::kGlyphMaskTable + 2 * (g.width - 1)));
    g.lastMask = self.rd8(uint16_t(maskRow + g.n - 1));
  }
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
      y = uint16_t(y + g.height);
      if (y >= kPageHeight) return 0;
      continue;
    }
    if (uint16_t(x + g.width) > kPageWidth) {
      x = margin;
      y = uint16_t(y + g.height);
    }
    if (y >= kPageHeight) return 0;
    if (g.pageSeg != 0 && uint16_t(x + g.width) <= kPageWidth && uint16_t(y + g.height) <= kPageHeight)
      drawGlyph(e, g, uint16_t(b & 0x7F), uint16_t(rowOffset(e, y) + x));
    x = uint16_t(x + g.width);
  } while ((off = uint16_t(off + 1)) != text.off);
  return 0;
}

}  // namespace vga13::drv

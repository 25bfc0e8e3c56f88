// DrawText through the driver's binary interface. Each call is checked
// against a model that follows the text layout rules pixel by pixel, over
// all of memory, so stray stores and misplaced glyphs both show up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver/frame/layout.h"
#include "host/memory_map.h"
#include "tests/fixture.h"

namespace vga13::test {
namespace {

// The font and the strings lie in script memory, away from pages and driver.
constexpr uint16_t kFontSeg = 0xA000;
constexpr uint16_t kTextSeg = 0xB000;

// A fixed-pitch font as the host lays it out: 128 offset words from offset
// 2, height and width at 0x102 and 0x103, bitmaps behind. Every code gets
// its own bitmap of random bits, bits beyond the width included.
struct FontSpec {
  unsigned width, height;
  uint16_t off = 0x0100;       // where the font starts in its segment
  uint16_t bitmapRel = 0x104;  // where glyph 0's bitmap starts, from the font
};

class Text : public DriverTest {
 protected:
  static constexpr uint16_t kCurrent = 0x23;  // draws on PageTable word 2
  static constexpr unsigned kDrawWord = 2;

  void SetUp() override {
    DriverTest::SetUp();
    if (IsSkipped()) return;
    std::mt19937 rng(7);
    const uint32_t from = linear(map::kFirstPageSegment, 0);
    for (uint8_t& b : host->mem().range(from, AddressSpace::size() - from)) b = uint8_t(rng());
    host->setCurrentPage(kCurrent);
  }

  // Writes a font; returns where it starts.
  FarPointer makeFont(const FontSpec& f, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    AddressSpace& m = host->mem();
    unsigned bytes = f.height * ((f.width + 7) / 8);
    if (f.width == 0) bytes = f.height;
    for (unsigned k = 0; k < 128; ++k) {
      uint16_t rel = uint16_t(f.bitmapRel + k * bytes);
      m.wr8(kFontSeg, uint16_t(f.off + 2 + 2 * k), uint8_t(rel));
      m.wr8(kFontSeg, uint16_t(f.off + 3 + 2 * k), uint8_t(rel >> 8));
      for (unsigned i = 0; i < bytes; ++i) m.wr8(kFontSeg, uint16_t(f.off + rel + i), uint8_t(rng()));
    }
    m.wr8(kFontSeg, uint16_t(f.off + 0x102), uint8_t(f.height));
    m.wr8(kFontSeg, uint16_t(f.off + 0x103), uint8_t(f.width));
    FarPointer p{f.off, kFontSeg};
    host->setFont(p);
    return p;
  }

  FarPointer putText(const std::string& s, uint16_t off = 0x0200) {
    for (size_t i = 0; i <= s.size(); ++i)
      host->mem().wr8(kTextSeg, uint16_t(off + i), i < s.size() ? uint8_t(s[i]) : 0);
    return {off, kTextSeg};
  }

  static uint8_t at(const MachineState& m, uint16_t seg, uint16_t off) { return m[linear(seg, off)]; }
  static uint16_t word(const MachineState& m, uint16_t seg, uint16_t off) {
    return uint16_t(at(m, seg, off) | at(m, seg, uint16_t(off + 1)) << 8);
  }
  static FarPointer farAt(const MachineState& m, FarPointer p) {
    return {word(m, p.seg, p.off), word(m, p.seg, uint16_t(p.off + 2))};
  }

  // The model of DrawText, reading font and string from the model's memory.
  void model(MachineState& m, FarPointer text, int x, int y, uint16_t fgWord, uint16_t bgWord) const {
    const FarPointer fontRef = host->hostSlot(slotIndex(Slot::FontRef));
    auto font = [&] { return farAt(m, fontRef); };
    auto fontByte = [&](unsigned field) {
      FarPointer f = font();
      return at(m, f.seg, uint16_t(f.off + field));
    };
    const uint8_t fg = uint8_t(fgWord), bg = uint8_t(bgWord);
    const unsigned lineHeight = fontByte(0x102);
    if (int16_t(x) < 0) x = 0;
    if (x >= 320) return;
    if (int16_t(y) < 0) y = 0;
    if (y >= 200) return;
    const unsigned margin = unsigned(x);
    unsigned cx = margin, cy = unsigned(y);
    const uint32_t pageBase = linear(host->page(kDrawWord), 0);
    for (uint32_t i = 0; i < 0x10000; ++i) {
      uint8_t b = at(m, text.seg, uint16_t(text.off + i));
      if (b == 0) return;
      if (b == 13) {
        cx = margin;
        cy += lineHeight;
        if (cy >= 200) return;
        continue;
      }
      unsigned w = fontByte(0x103);
      if (cx + w > 320) {
        cx = margin;
        cy += lineHeight;
      }
      if (cy >= 200) return;
      unsigned k = b & 0x7F, h = fontByte(0x102);
      if (cx + w <= 320 && cy + h <= 200 && w >= 1 && w <= 24) {
        FarPointer f = font();
        uint16_t bitmap = uint16_t(f.off + word(m, f.seg, uint16_t(f.off + 2 + 2 * k)));
        unsigned n = (w + 7) / 8;
        for (unsigned r = 0; r < h; ++r)
          for (unsigned px = 0; px < w; ++px) {
            uint8_t byte = at(m, f.seg, uint16_t(bitmap + r * n + px / 8));
            bool set = (byte >> (7 - px % 8)) & 1;
            uint8_t c = set ? fg : bg;
            if (c) m[pageBase + 320 * (cy + r) + cx + px] = c;
          }
      }
      cx += w;
    }
  }

  // Calls DrawText with garbage in the registers.
  void drawText(FarPointer text, int x, int y, uint16_t fg, uint16_t bg) {
    call<Slot::DrawText>({text.off, text.seg, U(x), U(y), fg, bg});
  }

  // Pixels of the drawing page by their place on it.
  std::string describe(uint32_t a) const override {
    const uint32_t pageBase = linear(host->page(kDrawWord), 0);
    if (a < pageBase || a >= pageBase + 64000) return {};
    char buf[40];
    std::snprintf(buf, sizeof buf, "(%u, %u)", (a - pageBase) % 320, (a - pageBase) / 320);
    return buf;
  }

  // Draws and compares with the model.
  void check(FarPointer text, int x, int y, uint16_t fg, uint16_t bg) {
    MachineState expected = snapshot();
    model(expected, text, x, y, fg, bg);
    drawText(text, x, y, fg, bg);
    expectMemory(expected);
  }

  // Whether the 8x8 cell at (x, y) of the drawing page changed from `before`.
  bool cellChanged(const MachineState& before, int x, int y, int w = 8, int h = 8) {
    const uint32_t base = linear(host->page(kDrawWord), 0);
    auto now = host->mem().range(0, AddressSpace::size());
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (now[base + 320 * (y + r) + x + c] != before[base + 320 * (y + r) + x + c]) return true;
    return false;
  }
};
VGA13_ALL_CPUS(Text);

struct Case {
  const char* what;
  std::string text;
  int x, y;
};

std::string name(const Case& c) {
  return std::string(c.what) + ": at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
}

// Placement, clamping, wrapping and line breaks in an 8x8 font.
TEST_P(Text, StringsArePlacedClampedWrappedAndBrokenIntoLines) {
  makeFont({8, 8});
  const Case cases[] = {
      {"a short string", "Hello", 10, 20},
      {"the empty string", "", 10, 20},
      {"x at the right edge", "Hello", 320, 20},
      {"x far right", "Hello", 32767, 20},
      {"y at the bottom", "Hello", 10, 200},
      {"negative x taken as 0", "Hi\rthere", -5, 30},
      {"x of -32768", "Hi", -32768, 30},
      {"negative y taken as 0", "Hi", 40, -7},
      {"last glyph against the right edge", "AB", 304, 50},
      {"one more pixel wraps", "ABC", 305, 50},
      {"a long line wraps at its margin", std::string(100, 'W'), 17, 3},
      {"the margin leaves no room", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 315, 0},
      {"the bottom line ends at row 199", "ABCD", 0, 192},
      {"a line below row 199 draws nothing", "ABCD\rEF", 0, 195},
      {"a wrap off the page ends the call", std::string(80, 'M'), 100, 190},
      {"carriage returns", "AB\rCD\r\r\rE\r", 20, 10},
      {"a carriage return off the page", "AB\r\r\rCD", 20, 176},
      {"0x8D, 0x80, 0xC1 and line feed are glyphs", "\x8D\x80\xC1\n\x7F", 60, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name(c));
    check(putText(c.text), c.x, c.y, 0x0F, 0x01);
  }
}

// Hand-checked positions, so that the model is not the only judge.
TEST_P(Text, GlyphsLandWhereTheLayoutPutsThem) {
  makeFont({8, 8});
  MachineState before = snapshot();
  drawText(putText("AB\rCDE"), 304, 50, 0x0F, 0x01);
  EXPECT_TRUE(cellChanged(before, 304, 50)) << "A";
  EXPECT_TRUE(cellChanged(before, 312, 50)) << "B against the right edge";
  EXPECT_TRUE(cellChanged(before, 304, 58)) << "C after the carriage return";
  EXPECT_TRUE(cellChanged(before, 312, 58)) << "D";
  EXPECT_TRUE(cellChanged(before, 304, 66)) << "E wrapped to the margin";
  EXPECT_FALSE(cellChanged(before, 0, 58)) << "nothing at the page's left edge";

  before = snapshot();
  drawText(putText("ABCD"), 0, 193, 0x0F, 0x01);
  EXPECT_FALSE(cellChanged(before, 0, 192, 32, 8)) << "a glyph reaching row 200 is skipped";
}

// Widths 1..24 are drawn with ceil(width / 8) bytes a row and no bit beyond
// the width; widths 0 and 25 draw nothing yet advance and wrap.
TEST_P(Text, EveryWidthDrawsExactlyItsBits) {
  for (unsigned w : {1u, 7u, 8u, 9u, 16u, 17u, 23u, 24u, 25u, 0u, 255u}) {
    for (unsigned h : {1u, 8u, 13u}) {
      SCOPED_TRACE("width " + std::to_string(w) + ", height " + std::to_string(h));
      makeFont({w, h}, w * 31 + h);
      check(putText("Wide glyphs\rover three lines of text that wrap"), 3, 5, 0x2C, 0x71);
    }
  }
}

// Colour 0 leaves its pixels alone; only the low byte of a colour counts.
TEST_P(Text, ColourZeroIsTransparent) {
  makeFont({9, 10});
  struct Colours {
    uint16_t fg, bg;
  };
  for (Colours c : {Colours{0x0F, 0}, Colours{0, 0x0F}, Colours{0, 0}, Colours{0xAB05, 0x1200}, Colours{0x100, 0x37},
                    Colours{0xFF, 0xFF}}) {
    SCOPED_TRACE("colours " + std::to_string(c.fg) + ", " + std::to_string(c.bg));
    check(putText("Colours\rand more"), 30, 40, c.fg, c.bg);
  }
}

// Glyphs 8 wide in one ink (the other colour 0) take a path of their own,
// and the font may lie anywhere in its segment for it as for the others.
TEST_P(Text, OneInkGlyphsFromAFontAnywhereInItsSegment) {
  for (uint16_t off : {uint16_t(0x0000), uint16_t(0x0100), uint16_t(0x5246), uint16_t(0xFE00)}) {
    SCOPED_TRACE("font at offset " + std::to_string(off));
    makeFont({8, 8, off});
    check(putText("One ink\rand more lines"), 280, 20, 0x5A, 0);
    check(putText("the other"), 3, 190, 0, 0x33);
  }
}

// A font of height 0 draws nothing and its lines advance by 0, so text
// wraps onto the same row again and again.
TEST_P(Text, HeightZeroDrawsNothing) {
  makeFont({8, 0});
  MachineState before = snapshot();
  check(putText(std::string(120, 'x') + "\r\r" + std::string(50, 'y')), 0, 0, 0x0F, 0x01);
  EXPECT_FALSE(cellChanged(before, 0, 0, 320, 8));
}

// Fonts and strings are read within their own segments: a glyph bitmap, a
// glyph table or a string that runs past offset 0xFFFF continues at 0.
TEST_P(Text, FontsAndStringsWrapWithinTheirSegments) {
  struct Where {
    const char* what;
    uint16_t fontOff, bitmapRel, textOff;
  };
  const Where cases[] = {
      {"bitmaps past the segment's end", 0x2000, 0xDF00, 0x0200},
      {"font header across the end", 0xFF80, 0x0180, 0x0200},
      {"offsets whose sum wraps", 0x8000, 0xF000, 0x0200},
      {"string across the end", 0x0100, 0x0104, 0xFFFB},
  };
  for (const Where& c : cases) {
    SCOPED_TRACE(c.what);
    makeFont({12, 9, c.fontOff, c.bitmapRel}, c.fontOff + c.bitmapRel);
    check(putText("Wrapped text", c.textOff), 11, 22, 0x0F, 0x01);
  }
}

// The font is found through FontRef at every call: changing the host's font
// pointer between calls changes the font.
TEST_P(Text, TheHostsFontPointerIsFollowedAtEveryCall) {
  makeFont({8, 8, 0x0100});
  FarPointer wide = makeFont({16, 12, 0x4000}, 99);
  check(putText("wide"), 0, 0, 0x0F, 0x01);
  host->setFont({0x0100, kFontSeg});
  check(putText("narrow"), 0, 100, 0x0F, 0x01);
  host->setFont(wide);
  host->setCurrentPage(6);  // the drawing page follows the current page too
  MachineState before = snapshot();
  drawText(putText("page 6"), 0, 0, 0x0F, 0x01);
  const uint32_t page6 = linear(host->page(6), 0);
  auto now = host->mem().range(page6, 64000);
  EXPECT_NE(0, std::memcmp(now.data(), &before[page6], 64000)) << "nothing drawn on page 6";
}

// A string with no 0 anywhere in its segment ends after one pass over it,
// even where nothing moves the position on (width 0, or height 0).
TEST_P(Text, AStringWithoutTerminatorEndsAfterItsWholeSegment) {
  for (FontSpec f : {FontSpec{0, 8}, FontSpec{8, 0}}) {
    SCOPED_TRACE("width " + std::to_string(f.width) + ", height " + std::to_string(f.height));
    makeFont(f);
    host->mem().fill(linear(kTextSeg, 0), 0x10000, 'A');
    check({0x1234, kTextSeg}, 5, 5, 0x0F, 0x01);
    host->mem().fill(linear(kTextSeg, 0), 0x10000, 13);
    check({0x1234, kTextSeg}, 5, 5, 0x0F, 0x01);
  }
}

// The glyph masks the driver carries: for each width w and phase p a row of
// ((w + 6) / 8) + 1 bytes with w one-bits starting p bits below the top.
TEST_P(Text, GlyphMaskTableHoldsEveryWidthAndPhase) {
  const uint16_t seg = host->driverSegment();
  AddressSpace& m = host->mem();
  for (unsigned w = 1; w <= 24; ++w) {
    uint16_t row = m.rd16(seg, uint16_t(layout::kGlyphMaskTable + 2 * (w - 1)));
    unsigned len = (w + 6) / 8 + 1;
    for (unsigned p = 0; p < 8; ++p)
      for (unsigned i = 0; i < len; ++i) {
        uint8_t expected = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
          if (8 * i + bit >= p && 8 * i + bit < p + w) expected |= uint8_t(0x80 >> bit);
        ASSERT_EQ(m.rd8(seg, uint16_t(row + p * len + i)), expected) << "width " << w << " phase " << p;
      }
  }
  auto row = [&](unsigned w, unsigned p, unsigned i) {
    uint16_t r = m.rd16(seg, uint16_t(layout::kGlyphMaskTable + 2 * (w - 1)));
    return m.rd8(seg, uint16_t(r + p * ((w + 6) / 8 + 1) + i));
  };
  EXPECT_EQ(row(1, 0, 0), 0x80);
  EXPECT_EQ(row(2, 7, 0), 0x01);
  EXPECT_EQ(row(2, 7, 1), 0x80);
  EXPECT_EQ(row(9, 0, 1), 0x80);
  EXPECT_EQ(row(24, 0, 2), 0xFF);
  EXPECT_EQ(row(24, 0, 3), 0x00);
}

}  // namespace
}  // namespace vga13::test

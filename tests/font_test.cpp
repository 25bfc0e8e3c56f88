// Font conversion (PSF 1 and 2, BDF, gzip-compressed files) into the driver's
// font layout, its errors, Debian's console fonts, and the script's palette
// command.
#include "tools/font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/temp_dir.h"
#include "tools/demo/demo_fonts.h"
#include "tools/script.h"
#include "tools/status.h"

namespace vga13 {
namespace {

using Bytes = std::vector<uint8_t>;

uint16_t word(const Bytes& f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }

// Row r of code k's bitmap in a converted font.
Bytes glyphRows(const DriverFont& f, unsigned k) {
  size_t n = (f.width + 7) / 8, at = word(f.bytes, 2 + 2 * k);
  return Bytes(f.bytes.begin() + long(at), f.bytes.begin() + long(at + f.height * n));
}

void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A PSF1 font of 256 8x4 glyphs, glyph g's rows all g; optionally a Unicode
// table that gives glyph 255 - c the code point c for c < 128.
Bytes psf1(bool table) {
  Bytes b = {0x36, 0x04, uint8_t(table ? 2 : 0), 4};
  for (unsigned g = 0; g < 256; ++g) b.insert(b.end(), 4, uint8_t(g));
  if (table)
    for (unsigned g = 0; g < 256; ++g) {
      unsigned c = 255 - g;
      if (c < 128 && c != 'B') b.insert(b.end(), {uint8_t(c), 0});
      if (c == 'A') b.insert(b.end(), {0xFE, 0xFF, 'B', 0});  // a sequence: not a code of its own
      b.insert(b.end(), {0xFF, 0xFF});
    }
  return b;
}

// A PSF2 font of `count` glyphs of width 12, height 3, every bit set.
Bytes psf2(unsigned count, bool table) {
  Bytes b = {0x72, 0xB5, 0x4A, 0x86};
  for (uint32_t v : {0u, 32u, table ? 1u : 0u, count, 6u, 3u, 12u}) put32(b, v);
  for (unsigned g = 0; g < count; ++g) b.insert(b.end(), 6, 0xFF);
  if (table)
    for (unsigned g = 0; g < count; ++g) {
      if (g == 1) b.insert(b.end(), {0xC3, 0xA9});  // U+00E9 first, then 'x'
      if (g == 1) b.push_back('x');
      if (g == 2) b.insert(b.end(), {0xFE, 'y', 0xCC, 0x81});  // only a sequence
      b.push_back(0xFF);
    }
  return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  while (n--) out += s;
  return out;
}

TEST(FontConversion, Psf1WithoutTableTakesGlyphKForCodeK) {
  DriverFont f = convertFont(psf1(false), "t.psf");
  EXPECT_EQ(f.width, 8u);
  EXPECT_EQ(f.height, 4u);
  EXPECT_EQ(f.mapped, 128u);
  EXPECT_EQ(f.bytes[0x102], 4);
  EXPECT_EQ(f.bytes[0x103], 8);
  EXPECT_EQ(f.bytes.size(), 0x104u + 128 * 4);
  for (unsigned k = 0; k < 128; ++k) EXPECT_EQ(glyphRows(f, k), Bytes(4, uint8_t(k))) << k;
}

TEST(FontConversion, Psf1UnicodeTableChoosesTheGlyphs) {
  DriverFont f = convertFont(psf1(true), "t.psf");
  EXPECT_EQ(glyphRows(f, 'A'), Bytes(4, uint8_t(255 - 'A')));
  EXPECT_EQ(glyphRows(f, 0), Bytes(4, 255));
  EXPECT_EQ(glyphRows(f, 'B'), Bytes(4, 0)) << "a code named only in a sequence gets a blank glyph";
  EXPECT_EQ(f.mapped, 127u);
}

TEST(FontConversion, Psf2RowsAreCutToTheWidthAndEqualBitmapsShared) {
  DriverFont f = convertFont(psf2(3, false), "t.psf2");
  EXPECT_EQ(f.width, 12u);
  EXPECT_EQ(f.height, 3u);
  EXPECT_EQ(f.mapped, 3u);
  EXPECT_EQ(glyphRows(f, 2), (Bytes{0xFF, 0xF0, 0xFF, 0xF0, 0xFF, 0xF0}));
  EXPECT_EQ(glyphRows(f, 3), Bytes(6, 0));
  EXPECT_EQ(word(f.bytes, 2), word(f.bytes, 4)) << "equal glyphs share one bitmap";
  EXPECT_EQ(f.bitmaps, 2u);
  EXPECT_EQ(f.bytes.size(), 0x104u + 2 * 6);

  DriverFont t = convertFont(psf2(3, true), "t.psf2");
  EXPECT_EQ(t.mapped, 1u) << "only 'x' is a code 0..127 named on its own";
  EXPECT_NE(glyphRows(t, 'x'), Bytes(6, 0));
  EXPECT_EQ(glyphRows(t, 'y'), Bytes(6, 0));
}

// A BDF font of the given glyphs, its FONTBOUNDINGBOX far wider and higher
// than they are (as a font with glyphs for many scripts has).
std::string bdfOf(const std::string& glyphs, const std::string& head = "") {
  return head + "STARTFONT 2.1\nFONT t\nSIZE 8 75 75\nFONTBOUNDINGBOX 40 50 -10 -20\nCHARS 1\n" + glyphs + "ENDFONT\n";
}

TEST(FontConversion, BdfCellComesFromTheGlyphsOfCodes0To127) {
  // A comment and a blank line before STARTFONT, as BDF readers take them.
  const std::string bdf = bdfOf(
      "STARTCHAR A\nENCODING 65\nDWIDTH 6 0\nBBX 5 7 0 0\nBITMAP\n20\n50\n88\nF8\n88\n88\n88\nENDCHAR\n"
      "STARTCHAR g\nENCODING 103\nDWIDTH 6 0\nBBX 4 5 1 -2\nBITMAP\n70\n90\n70\n10\nE0\nENDCHAR\n"
      "STARTCHAR wide\nENCODING 200\nDWIDTH 40 0\nBBX 40 50 -10 -20\nBITMAP\n" +
          repeat("FFFFFFFFFF\n", 50) +
          "ENDCHAR\nSTARTCHAR none\nENCODING -1\nDWIDTH 6 0\nBBX 0 0 0 0\nBITMAP\nENDCHAR\n",
      "COMMENT made by hand\n\n");
  DriverFont f = convertFont(text(bdf), "t.bdf");
  EXPECT_EQ(f.width, 6u) << "the advance of codes 0..127, not the FONTBOUNDINGBOX's 40";
  EXPECT_EQ(f.height, 9u) << "7 rows above the baseline, 2 below";
  EXPECT_EQ(f.mapped, 2u);
  EXPECT_EQ(f.glyphs, 4u);
  EXPECT_EQ(f.outside, 2u);
  EXPECT_EQ(glyphRows(f, 'A'), (Bytes{0x20, 0x50, 0x88, 0xF8, 0x88, 0x88, 0x88, 0, 0}));
  EXPECT_EQ(glyphRows(f, 'g'), (Bytes{0, 0, 0, 0, 0x38, 0x48, 0x38, 0x08, 0x70}));
}

// The cell of one glyph 'A': from the origin, or the BBX where it starts
// left of it, to the advance, or the BBX where it reaches past it.
TEST(FontConversion, BdfCellHoldsEveryGlyphsAdvanceAndBox) {
  struct Case {
    const char* what;
    std::string head, glyph;  // the lines before the glyphs; the glyph's after ENCODING
    unsigned width, height;
    Bytes rows;
  };
  const Case cases[] = {
      {"advance wider than the box", "", "DWIDTH 6 0\nBBX 4 2 1 0\nBITMAP\nF0\n90\n", 6, 2, {0x78, 0x48}},
      {"box past the advance", "", "DWIDTH 4 0\nBBX 6 1 0 0\nBITMAP\nFC\n", 6, 1, {0xFC}},
      {"box left of the origin", "", "DWIDTH 4 0\nBBX 3 1 -2 0\nBITMAP\nE0\n", 6, 1, {0xE0}},
      {"box above the baseline", "", "DWIDTH 4 0\nBBX 4 1 0 3\nBITMAP\nF0\n", 4, 1, {0xF0}},
      {"the font's DWIDTH", "DWIDTH 7 0\n", "BBX 2 1 0 0\nBITMAP\nC0\n", 7, 1, {0xC0}},
      {"no DWIDTH: the box", "", "BBX 3 1 1 0\nBITMAP\nE0\n", 4, 1, {0x70}},
      {"bits past the box width cleared", "", "DWIDTH 12 0\nBBX 10 1 0 0\nBITMAP\nFFFF\n", 12, 1, {0xFF, 0xC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bdf = "STARTFONT 2.1\nFONTBOUNDINGBOX 40 50 -10 -20\n" + c.head + "STARTCHAR A\nENCODING 65\n" +
                            c.glyph + "ENDCHAR\nENDFONT\n";
    DriverFont f = convertFont(text(bdf), "t.bdf");
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(glyphRows(f, 'A'), c.rows);
    EXPECT_EQ(f.outside, 0u);
  }
}

TEST(FontConversion, MalformedFontsAreRejectedSayingWhy) {
  Bytes psf2bad = psf2(2, false);
  psf2bad[20] = 7;  // glyph size
  Bytes psf2wide = psf2(2, false);
  psf2wide[28] = 25;
  psf2wide[20] = 12;
  Bytes psf2version = psf2(1, false);
  psf2version[4] = 1;
  Bytes psf1short = psf1(false);
  psf1short.resize(600);
  Bytes psf1table = psf1(true);
  psf1table.resize(psf1table.size() - 1);
  Bytes psf2utf = psf2(3, true);
  psf2utf[32 + 18] = 0xC3;  // glyph 0's entry: a lead byte then the terminator
  Bytes psf1zero = psf1(false);
  psf1zero[3] = 0;
  Bytes psf2cut = psf2(1, false);
  psf2cut.resize(20);
  Bytes psf2none = psf2(2, false);  // a table giving no glyph a code below 128
  psf2none[12] = 1;
  psf2none.insert(psf2none.end(), {0xC3, 0xA9, 0xFF, 0xFF});
  auto bdf = [](const std::string& box, const std::string& glyph) {
    return text("STARTFONT 2.1\nFONTBOUNDINGBOX " + box + "\nSTARTCHAR g\n" + glyph + "ENDFONT\n");
  };
  struct Case {
    Bytes data;
    const char* says;
  };
  const Case cases[] = {
      {{}, "empty"},
      {text("hello"), "not a PSF (version 1 or 2) or BDF font"},
      {psf1short, "file ends inside the glyph data"},
      {psf1table, "Unicode table ends inside the entry of glyph 255"},
      {psf1zero, "glyph height is 0"},
      {psf2bad, "glyph size 7 does not match height 3 and width 12"},
      {psf2wide, "glyph width 25 is not 1..24"},
      {psf2version, "unknown PSF2 version 1"},
      {psf2cut, "file ends inside the PSF2 header"},
      {psf2utf, "bad UTF-8 in the Unicode table at byte 50"},
      {bdf("8 -1 0 0", ""), "line 2: FONTBOUNDINGBOX height -1 is not 0..32767"},
      {bdf("8 8 0 0", "ENCODING 87\nDWIDTH 30 0\nBBX 4 1 0 0\nBITMAP\nF0\nENDCHAR\n"),
       "the glyphs of codes 0..127 need a cell 30 pixels wide: glyph 'g' (code 87, line 3) reaches 30 pixels right "
       "of the origin; the driver draws glyphs 1..24 wide"},
      {bdf("8 8 0 0", "ENCODING 87\nDWIDTH 20 0\nBBX 4 1 -5 0\nBITMAP\nF0\nENDCHAR\n"),
       "need a cell 25 pixels wide: glyph 'g' (code 87, line 3) reaches 20 pixels right of the origin, glyph 'g' "
       "(code 87, line 3) starts 5 pixels left of it"},
      {bdf("8 8 0 0", "ENCODING 65\nBBX 1 256 0 -6\nBITMAP\n" + repeat("80\n", 256) + "ENDCHAR\n"),
       "need a cell 256 rows high: glyph 'g' (code 65, line 3) reaches 250 rows above the baseline, glyph 'g' "
       "(code 65, line 3) 6 below it; the driver draws glyphs up to 255 high"},
      {bdf("8 8 0 0",
           "ENCODING 300\nBBX 8 1 0 0\nBITMAP\nFF\nENDCHAR\nSTARTCHAR h\nENCODING -1\nBBX 0 0 0 "
           "0\nBITMAP\nENDCHAR\n"),
       "no glyph for a code in 0..127 (2 glyphs, all with other codes)"},
      {text("STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nENDFONT\n"), "no glyph for a code in 0..127 (0 glyphs"},
      {bdf("8 8 0 0", "ENCODING 32\nDWIDTH 8 0\nBBX 0 0 0 0\nBITMAP\nENDCHAR\n"),
       "the glyphs of codes 0..127 are all empty (BBX width or height 0)"},
      {psf2none, "no glyph for a code in 0..127: the Unicode table lists none of U+0000..U+007F for its 2 glyphs"},
      {text("COMMENT no font follows\nhello\n"), "not a PSF (version 1 or 2) or BDF font"},
      {bdf("8 8 0 0", "ENCODING 65\nBBX 8 1 0 0\nBITMAP\nFF\nFF\nENDCHAR\n"),
       "line 8: glyph 'g' has more bitmap rows than its BBX height 1"},
      {bdf("8 8 0 0", "ENCODING 65\nBBX 8 3 0 0\nBITMAP\nFF\nFF\nENDCHAR\n"),
       "line 9: glyph 'g' has 2 bitmap rows, its BBX height is 3"},
      {bdf("8 8 0 0", "ENCODING 65\nBBX 8 2 0 0\nBITMAP\nFF\nXY\nENDCHAR\n"),
       "line 8: glyph 'g': bitmap row 1 is not 2 hex digits"},
      {bdf("8 8 0 0", "BBX 8 2 0 0\nBITMAP\n"), "line 5: glyph 'g' has no ENCODING"},
      {bdf("8 8 0 x", ""), "line 2: bad number 'x'"},
      // Sizes and offsets whose sums would pass the int range and slip a
      // glyph past the box check: refused where they are read.
      {bdf("8 16 0 -4", "ENCODING 65\nBBX 16 1 2147483640 0\nBITMAP\nFFFF\nENDCHAR\n"),
       "line 5: BBX x offset 2147483640 is not -32768..32767"},
      {bdf("8 16 0 -4", "ENCODING 65\nBBX 8 1 -2147483648 0\nBITMAP\nFF\nENDCHAR\n"),
       "line 5: BBX x offset -2147483648 is not -32768..32767"},
      {bdf("8 16 0 -4", "ENCODING 65\nBBX 8 1 0 2147483647\nBITMAP\nFF\nENDCHAR\n"),
       "line 5: BBX y offset 2147483647 is not -32768..32767"},
      {bdf("8 16 0 -4", "ENCODING 65\nBBX 8 40000 0 0\nBITMAP\nFF\nENDCHAR\n"),
       "line 5: BBX height 40000 is not 0..32767"},
      {bdf("8 16 0 -4", "ENCODING 65\nBBX -1 1 0 0\nBITMAP\nFF\nENDCHAR\n"), "line 5: BBX width -1 is not 0..32767"},
      {bdf("8 16 2147483647 -4", "ENCODING 65\nBBX 8 1 -2 0\nBITMAP\nFF\nENDCHAR\n"),
       "line 2: FONTBOUNDINGBOX x offset 2147483647 is not -32768..32767"},
      {bdf("8 16 0 2147483647", "ENCODING 65\nBBX 8 1 0 -2147483647\nBITMAP\nFF\nENDCHAR\n"),
       "line 2: FONTBOUNDINGBOX y offset 2147483647 is not -32768..32767"},
      {bdf("8 16 0 99999999999", ""), "line 2: FONTBOUNDINGBOX y offset 99999999999 is not -32768..32767"},
      {text("STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\n"), "file ends without ENDFONT"},
      {text("STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nSTARTCHAR g\nENCODING 65\nBBX 8 2 0 0\nBITMAP\nFF\n"),
       "file ends inside the bitmap of glyph 'g'"},
  };
  for (const Case& c : cases) {
    try {
      convertFont(c.data, "bad.font");
      ADD_FAILURE() << "accepted; expected: " << c.says;
    } catch (const FontError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what() << "\nexpected: " << c.says;
      EXPECT_EQ(std::string(e.what()).rfind("bad.font: ", 0), 0u) << e.what();
    }
  }
}

TEST(FontConversion, FilesAreReadPlainOrGzipCompressed) {
  test::TempDir dir;
  Bytes font = psf2(3, false);
  std::filesystem::path gz = dir.path() / "f.psf.gz";
  gzFile out = gzopen(gz.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzwrite(out, font.data(), unsigned(font.size()));
  gzclose(out);
  EXPECT_EQ(convertFontFile(gz.string()).bytes, convertFont(font, "x").bytes);
  EXPECT_EQ(convertFontFile(dir.write("f.psf", std::string(font.begin(), font.end())).string()).bytes,
            convertFont(font, "x").bytes);

  // A compressed file cut short (in its trailer or its data), or with a
  // wrong CRC or length; a missing file.
  std::string packed;
  {
    std::ifstream in(gz, std::ios::binary);
    packed.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto flipped = [&](size_t fromEnd) {
    std::string s = packed;
    s[s.size() - fromEnd] ^= 1;
    return s;
  };
  const std::string early = "the compressed data ends early (cut short, or without its CRC and length trailer)";
  struct Case {
    const char* file;
    std::string bytes;
    std::string says;
  };
  const Case cases[] = {
      {"no-length.gz", packed.substr(0, packed.size() - 4), early},
      {"no-trailer.gz", packed.substr(0, packed.size() - 8), early},
      {"cut.gz", packed.substr(0, packed.size() - 12), early},
      {"header-only.gz", packed.substr(0, 10), early},
      {"crc.gz", flipped(8), "corrupt compressed data (incorrect data check)"},
      {"length.gz", flipped(4), "corrupt compressed data (incorrect length check)"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(c.file, c.bytes).string();
    try {
      convertFontFile(path);
      ADD_FAILURE() << c.file << " was accepted";
    } catch (const FontError& e) {
      EXPECT_EQ(std::string(e.what()), path + ": " + c.says);
    }
  }
  try {
    convertFontFile((dir.path() / "none.psf").string());
    ADD_FAILURE() << "a missing file was read";
  } catch (const MissingInput& e) {
    EXPECT_NE(std::string(e.what()).find("cannot read"), std::string::npos) << e.what();
  }
}

// Debian's console fonts (console-setup-linux): the demo's fonts are exactly
// their conversions, and fonts of the other sizes convert too.
TEST(FontConversion, DebianConsoleFonts) {
  if (!std::filesystem::exists(kDemoFont8x8Source)) GTEST_SKIP() << "console-setup-linux is not installed";
  auto same = [](const DriverFont& f, std::span<const uint8_t> shipped) {
    return f.bytes == Bytes(shipped.begin(), shipped.end());
  };
  EXPECT_TRUE(same(convertFontFile(kDemoFont8x8Source), demoFont8x8()));
  EXPECT_TRUE(same(convertFontFile(kDemoFont8x16Source), demoFont8x16()));
  DriverFont big = convertFontFile("/usr/share/consolefonts/Lat15-Terminus24x12.psf.gz");
  EXPECT_EQ(big.width, 12u);
  EXPECT_EQ(big.height, 24u);
  EXPECT_EQ(big.mapped, 95u) << "the printable ASCII characters";
  EXPECT_EQ(big.glyphs, 256u);
  EXPECT_EQ(big.outside, 161u);
  EXPECT_NE(glyphRows(big, 'A'), Bytes(48, 0));
}

// A TrueType font made a BDF by otf2bdf: DejaVu Sans Mono at 24 points,
// whose FONTBOUNDINGBOX covers its thousands of glyphs, converts at the
// advance of its ASCII glyphs, in a cell lower than that box.
TEST(FontConversion, AMonospacedTrueTypeFontTakesItsAdvance) {
  const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!std::filesystem::exists(ttf) || std::system("command -v otf2bdf >/dev/null") != 0)
    GTEST_SKIP() << "otf2bdf or fonts-dejavu-core is not installed";
  test::TempDir dir;
  struct Case {
    unsigned dpi, advance;
  };
  for (const Case& c : {Case{72, 14}, Case{100, 20}}) {
    SCOPED_TRACE(c.dpi);
    const std::string bdf = (dir / "f.bdf").string();
    std::filesystem::remove(bdf);
    // otf2bdf's exit status is not its success: the file tells.
    (void)!std::system(("otf2bdf -p 24 -r " + std::to_string(c.dpi) + " -o '" + bdf + "' " + ttf).c_str());
    ASSERT_TRUE(std::filesystem::exists(bdf));
    std::ifstream in(bdf);
    unsigned boxW = 0, boxH = 0;
    for (std::string word; in >> word && word != "FONTBOUNDINGBOX";) {
    }
    in >> boxW >> boxH;
    const DriverFont f = convertFontFile(bdf);
    EXPECT_EQ(f.width, c.advance);
    EXPECT_GT(boxW, 24u) << "too wide for the driver, were the box to decide";
    EXPECT_LT(f.height, boxH);
    EXPECT_EQ(f.mapped, 95u);
    EXPECT_EQ(f.outside, f.glyphs - 95);
    EXPECT_NE(glyphRows(f, 'H'), glyphRows(f, ' '));
  }
}

// xfonts-base's fonts, made BDF by pcf2bdf: a Unicode font of every script
// converts at its ASCII cell (ClearlyU's box is 40x30), and a font of
// Chinese glyphs only, blank for codes 0..127, is refused.
TEST(FontConversion, XFontsBaseFontsMadeBdf) {
  const std::filesystem::path misc = "/usr/share/fonts/X11/misc";
  if (!std::filesystem::exists(misc / "cu12.pcf.gz") || std::system("command -v pcf2bdf >/dev/null") != 0)
    GTEST_SKIP() << "pcf2bdf or xfonts-base is not installed";
  test::TempDir dir;
  struct Case {
    const char* font;
    unsigned width, height;
    const char* refused;
  };
  const Case cases[] = {
      {"6x13", 6, 13, nullptr},
      {"10x20-ISO8859-1", 10, 20, nullptr},
      {"cu12", 17, 17, nullptr},
      {"gb16st", 0, 0, "no glyph for a code in 0..127 (7614 glyphs, all with other codes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const std::string bdf = (dir / (std::string(c.font) + ".bdf")).string();
    const std::string pcf = (dir / "f.pcf").string();
    ASSERT_EQ(std::system(("zcat '" + (misc / (std::string(c.font) + ".pcf.gz")).string() + "' >'" + pcf +
                           "' && pcf2bdf -o '" + bdf + "' '" + pcf + "'")
                              .c_str()),
              0);
    try {
      const DriverFont f = convertFontFile(bdf);
      EXPECT_EQ(c.refused, nullptr) << "converted";
      EXPECT_EQ(f.width, c.width);
      EXPECT_EQ(f.height, c.height);
    } catch (const FontError& e) {
      ASSERT_NE(c.refused, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()), bdf + ": " + c.refused);
    }
  }
}

// A converted font drawn by the driver shows its glyph bits.
TEST(FontConversion, TheDriverDrawsAConvertedFont) {
  Host host;
  DriverFont f = convertFont(psf2(3, true), "t.psf2");
  host.mem().write(linear(0xA000, 0), f.bytes);
  host.setFont({0, 0xA000});
  host.mem().write(linear(0xB000, 0), Bytes{'x', 'y', 0});
  host.setCurrentPage(0);
  host.clearPage();
  host.drawText({0, 0xB000}, 10, 20, 7, 0);
  auto page = host.pageBytes(0);
  for (int y = 19; y < 24; ++y)
    for (int x = 9; x < 35; ++x)
      EXPECT_EQ(page[size_t(320 * y + x)], (y >= 20 && y < 23 && x >= 10 && x < 22) ? 7 : 0) << x << ", " << y;
}

// `palette FILE` puts the palette at DFD0:0000 and sends all of it to the DAC.
TEST(ScriptPalette, LoadsThePaletteAndSendsIt) {
  Host host;
  test::TempDir dir;
  std::string pal(768, '\0');
  for (size_t i = 0; i < pal.size(); ++i) pal[i] = char(i * 7 % 64);
  dir.write("p.pal", pal);
  dir.write("short.pal", pal.substr(1));
  std::ostringstream out;
  runScriptFile(host, dir.write("ok.vs", "palette p.pal\n"), out);
  for (size_t i = 0; i < 768; ++i) {
    ASSERT_EQ(host.dac().state()[i], uint8_t(pal[i])) << i;
    ASSERT_EQ(host.mem().rd8(0xDFD0, uint16_t(i)), uint8_t(pal[i])) << i;
  }
  EXPECT_EQ(host.dac().log().size(), 769u);
  try {
    runScriptFile(host, dir.write("bad.vs", "palette short.pal\n"), out);
    ADD_FAILURE() << "a short palette was taken";
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.vs:1: '" + (dir / "short.pal").string() +
                                         "': not a palette vga13 knows (767 bytes): expected"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace vga13

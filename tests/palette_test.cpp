// Palettes: the 6-bit and 8-bit rounding, every format written and read
// back, how a .pal file's format is told from its content, the palettes of
// indexed images, malformed files refused naming the line or byte, the
// swatch `palette show` writes, and the script's `palette` command.
#include "tools/palette.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "machine/dac.h"
#include "tests/temp_dir.h"
#include "tools/image.h"
#include "tools/png.h"
#include "tools/script.h"
#include "tools/status.h"

namespace vga13 {
namespace {

using Bytes = std::vector<uint8_t>;

// n colours, each channel different and most above 63 (so that 8-bit values
// show as 8-bit).
Palette sample(size_t n) {
  Palette p;
  for (size_t i = 0; i < n; ++i) {
    p.rgb.push_back(uint8_t(255 - i));
    p.rgb.push_back(uint8_t(i * 37 + 64));
    p.rgb.push_back(uint8_t(i * 101 % 256));
  }
  return p;
}

// The palette as the DAC's 6 bits give it back.
Palette quantized(Palette p) {
  for (uint8_t& v : p.rgb) v = to8(to6(v));
  return p;
}

// The palette followed by black up to 256 colours.
Palette padded(Palette p) {
  p.rgb.resize(768, 0);
  return p;
}

// Runs f, which must throw E; returns its message.
template <typename E, typename F>
std::string failure(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  ADD_FAILURE() << "nothing thrown";
  return "";
}

TEST(PaletteRounding, SixBitRoundTripsExactlyAndEightBitRoundsToNearest) {
  for (unsigned v = 0; v < 64; ++v) {
    EXPECT_EQ(to6(to8(uint8_t(v))), v) << v;
    EXPECT_EQ(to8(uint8_t(v)), std::lround(v * 255.0 / 63)) << v;
    // The PNG writer scales the DAC's colours the same way.
    EXPECT_EQ(to8(uint8_t(v)), scaleIntensity(uint8_t(v))) << v;
  }
  for (unsigned v = 0; v < 256; ++v) {
    const double exact = v * 63.0 / 255;
    EXPECT_LE(std::abs(to6(uint8_t(v)) - exact), 0.5) << v;
  }
  // Where the rounding decides: 2*63/255 = 0.49, 3*63/255 = 0.74; 32 gives 129.52.
  EXPECT_EQ(to6(2), 0);
  EXPECT_EQ(to6(3), 1);
  EXPECT_EQ(to6(255), 63);
  EXPECT_EQ(to8(32), 130);
  EXPECT_EQ(to8(63), 255);
}

TEST(PaletteRounding, DefaultPaletteIsTheDacsAndToDacGivesSixBits) {
  const Palette def = defaultPalette();
  ASSERT_EQ(def.size(), 256u);
  const Bytes dac = toDac(def);
  EXPECT_EQ(dac, Bytes(defaultVgaPalette().begin(), defaultVgaPalette().end()));
  EXPECT_EQ(toDac(sample(5)).size(), 15u);
}

// Every writable format, written and read back: by its name, and by the
// file's name or content. Raw vga, rgb always hold 256 colours (the rest
// black); the others keep a short palette's size. vga keeps 6 bits.
TEST(PaletteFormats, EveryFormatReadsBackWhatWasWritten) {
  struct Case {
    PaletteFormat format;
    const char* file;  // the format follows from its extension or content
    bool keepsSize;
    bool sixBit;
  };
  const Case cases[] = {
      {PaletteFormat::Vga, "p.vga", false, true},  {PaletteFormat::Rgb, "p.rgb", false, false},
      {PaletteFormat::Jasc, "p.pal", true, false}, {PaletteFormat::Gpl, "p.gpl", true, false},
      {PaletteFormat::Act, "p.act", true, false},  {PaletteFormat::Riff, "riff.pal", true, false},
      {PaletteFormat::Png, "p.png", true, false},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    for (size_t n : {size_t(1), size_t(16), size_t(256)}) {
      SCOPED_TRACE(std::string(c.file) + ", " + std::to_string(n) + " colours");
      const Palette p = sample(n);
      const std::string path = (dir / c.file).string();
      writePalette(path, p, c.format);
      Palette expected = c.sixBit ? quantized(p) : p;
      if (!c.keepsSize) expected = padded(expected);
      EXPECT_EQ(writtenColours(c.format, p), expected.size());
      EXPECT_EQ(readPalette(path, c.format).rgb, expected.rgb);
      EXPECT_EQ(readPalette(path).rgb, expected.rgb);
    }
  }
  // A 6-bit palette passes through every format unchanged.
  Palette six;
  for (unsigned i = 0; i < 768; ++i) six.rgb.push_back(to8(uint8_t(i * 11 % 64)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (dir / c.file).string();
    writePalette(path, six, c.format);
    EXPECT_EQ(readPalette(path, c.format).rgb, six.rgb);
  }
}

TEST(PaletteFormats, WrittenFilesHaveTheirFormatsLayout) {
  test::TempDir dir;
  Palette p;
  p.rgb = {255, 0, 128, 1, 2, 3};
  writePalette((dir / "a.pal").string(), p);
  EXPECT_EQ(dir.read("a.pal"), (Bytes{'J', 'A',  'S',  'C',  '-',  'P',  'A', 'L', '\r', '\n', '0', '1', '0',
                                      '0', '\r', '\n', '2',  '\r', '\n', '2', '5', '5',  ' ',  '0', ' ', '1',
                                      '2', '8',  '\r', '\n', '1',  ' ',  '2', ' ', '3',  '\r', '\n'}));
  writePalette((dir / "a.gpl").string(), p);
  const Bytes gpl = dir.read("a.gpl");
  EXPECT_EQ(std::string(gpl.begin(), gpl.end()), "GIMP Palette\nName: a\nColumns: 16\n#\n255   0 128\n  1   2   3\n");
  // act: 256 colours, then the count (big-endian) and no transparent colour.
  writePalette((dir / "a.act").string(), p);
  const Bytes act = dir.read("a.act");
  ASSERT_EQ(act.size(), 772u);
  EXPECT_EQ(Bytes(act.begin(), act.begin() + 7), (Bytes{255, 0, 128, 1, 2, 3, 0}));
  EXPECT_EQ(Bytes(act.begin() + 768, act.end()), (Bytes{0, 2, 0xFF, 0xFF}));
  writePalette((dir / "full.act").string(), sample(256));
  EXPECT_EQ(dir.read("full.act").size(), 768u);
  // A name without a known extension is vga: 6-bit values, then black.
  writePalette((dir / "a.bin").string(), p);
  const Bytes vga = dir.read("a.bin");
  ASSERT_EQ(vga.size(), 768u);
  EXPECT_EQ(Bytes(vga.begin(), vga.begin() + 7), (Bytes{63, 0, 32, 0, 0, 1, 0}));
  EXPECT_EQ(Bytes(vga.begin() + 6, vga.end()), Bytes(762, 0));
  writePalette((dir / "a.riff").string(), p, PaletteFormat::Riff);
  EXPECT_EQ(dir.read("a.riff"), (Bytes{'R', 'I', 'F', 'F', 24, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a',
                                       12,  0,   0,   0,   0,  3, 2, 0, 255, 0,   128, 0,   1,   2,   3,   0}));
}

TEST(PaletteFormats, ImagesAndReadOnlyFormatsAreNotWritten) {
  test::TempDir dir;
  for (const char* name : {"a.bmp", "a.GIF", "a.pcx", "a.lbm", "a.iff"})
    EXPECT_THROW(writePalette((dir / name).string(), sample(4)), UsageError) << name;
  EXPECT_THROW(writePalette((dir / "a.pal").string(), sample(4), PaletteFormat::Image), UsageError);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.pal"));
  EXPECT_EQ(paletteFormatForWriting("x.bmp", PaletteFormat::Gpl), PaletteFormat::Gpl);
  EXPECT_EQ(paletteFormatForWriting("X.PAL"), PaletteFormat::Jasc);
  EXPECT_EQ(paletteFormatForWriting("x"), PaletteFormat::Vga);
  for (const std::string& name : paletteFormatNames()) EXPECT_EQ(paletteFormatName(*paletteFormatNamed(name)), name);
  EXPECT_FALSE(paletteFormatNamed("JASC"));
}

// A .pal (or any name without a format's extension) is told by its content.
TEST(PaletteFormats, ContentTellsThePalFormat) {
  test::TempDir dir;
  Bytes six(768), eight(768);
  for (size_t i = 0; i < 768; ++i) {
    six[i] = uint8_t(i % 64);
    eight[i] = uint8_t(i % 64);
  }
  eight[767] = 64;
  struct Case {
    const char* name;
    Bytes bytes;
    Bytes colours;  // the first two
    size_t size;
  };
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const Case cases[] = {
      {"jasc.pal", text("JASC-PAL\n0100\n2\n1 2 3\n4 5 6\n"), {1, 2, 3, 4, 5, 6}, 2},
      {"crlf-bom.pal", text("\xEF\xBB\xBFJASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n4\t5 6  \r\n\r\n"), {1, 2, 3, 4, 5, 6}, 2},
      {"gimp.pal", text("GIMP Palette\nName: x\n#\n1 2 3 one\n 4  5  6\ttwo words\n"), {1, 2, 3, 4, 5, 6}, 2},
      {"riff",
       {'R', 'I', 'F', 'F', 24, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a',
        12,  0,   0,   0,   0,  3, 2, 0, 1,   2,   3,   0,   4,   5,   6,   9},
       {1, 2, 3, 4, 5, 6},
       2},
      {"six.pal", six, {0, 4, 8, 12, 16, 20}, 256},
      {"eight.pal", eight, {0, 1, 2, 3, 4, 5}, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Palette p = readPalette(dir.write(c.name, c.bytes).string());
    ASSERT_EQ(p.size(), c.size);
    EXPECT_EQ(Bytes(p.rgb.begin(), p.rgb.begin() + 6), c.colours);
  }
}

// Writes an 8-bit BMP with the given colours (SDL writes as many palette
// entries as the surface's palette has), or a 24-bit one without palette.
void saveBmp(const std::string& path, const Palette* palette) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 2, palette ? 8 : 24,
                                                  palette ? SDL_PIXELFORMAT_INDEX8 : SDL_PIXELFORMAT_RGB24);
  ASSERT_NE(s, nullptr) << SDL_GetError();
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> owned(s, SDL_FreeSurface);
  if (palette) {
    SDL_Palette* pal = SDL_AllocPalette(int(palette->size()));
    for (size_t i = 0; i < palette->size(); ++i)
      pal->colors[i] = {palette->rgb[3 * i], palette->rgb[3 * i + 1], palette->rgb[3 * i + 2], 255};
    SDL_SetSurfacePalette(s, pal);
    SDL_FreePalette(pal);
  }
  ASSERT_EQ(SDL_SaveBMP(s, path.c_str()), 0) << SDL_GetError();
}

// The palettes of indexed images. The GIF and PCX fixtures were made by
// ImageMagick from a 16x2 image whose column x has the colour
// (17x, 255 - 17x, 40x mod 256), so pixel x's index names that colour.
TEST(PaletteImages, IndexedImagesGiveTheirPalettes) {
  for (const char* file : {"tests/data/palette16.gif", "tests/data/palette16.pcx"}) {
    SCOPED_TRACE(file);
    const Palette p = readPalette(file);
    EXPECT_EQ(p.size(), std::string(file).ends_with(".gif") ? 16u : 256u);
    const Image img = readImage(file);
    for (unsigned x = 0; x < 16; ++x) {
      const size_t i = img.pixels[x];
      ASSERT_LT(i, p.size());
      EXPECT_EQ((Bytes{p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]}),
                (Bytes{uint8_t(17 * x), uint8_t(255 - 17 * x), uint8_t(40 * x % 256)}))
          << "column " << x;
    }
  }
  test::TempDir dir;
  const Palette p = sample(16);
  saveBmp((dir / "p16.bmp").string(), &p);
  EXPECT_EQ(readPalette((dir / "p16.bmp").string()).rgb, p.rgb);
  // A PNG with 16 entries, read as png or as an image.
  writePalette((dir / "p16.png").string(), p);
  EXPECT_EQ(readPalette((dir / "p16.png").string(), PaletteFormat::Image).rgb, p.rgb);
}

// A malformed file is refused naming the file and the line or byte.
TEST(PaletteErrors, MalformedFilesNameTheLineOrByte) {
  test::TempDir dir;
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  auto raw = [](size_t n, uint8_t v = 0) { return Bytes(n, v); };
  auto act = [](unsigned count) {
    Bytes b(772, 0);
    b[768] = uint8_t(count >> 8);
    b[769] = uint8_t(count);
    return b;
  };
  auto riff = [](uint32_t riffSize, uint16_t version, uint16_t count, size_t colours) {
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a', 0, 0, 0, 0};
    b[4] = uint8_t(riffSize);
    b[16] = uint8_t(4 + 4 * colours);
    b.resize(24 + 4 * colours, 7);
    b[20] = uint8_t(version);
    b[21] = uint8_t(version >> 8);
    b[22] = uint8_t(count);
    b[23] = uint8_t(count >> 8);
    return b;
  };
  Bytes vga64 = raw(768);
  vga64[100] = 64;
  std::string gpl257 = "GIMP Palette\n";
  for (int i = 0; i < 257; ++i) gpl257 += "1 2 3\n";
  std::string jasc257 = "JASC-PAL\n0100\n257\n";
  for (int i = 0; i < 257; ++i) jasc257 += "1 2 3\n";
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<PaletteFormat> format;
    const char* says;  // after "'PATH'"
  };
  const Case cases[] = {
      // JASC-PAL: header, counts, values.
      {"j1.pal", text("JASC-PAL\n0100\n3\n1 2 3\n4 5 6\n"), {}, ":3: the count is 3 but 2 colour lines follow"},
      {"j2.pal", text("JASC-PAL\n0100\n2\n1 2 3\n4 5 6\n7 8 9\n"), {}, ":6: a colour line past the 2 the count"},
      {"j3.pal", text("JASC-PAL\n0100\n0\n"), {}, ":3: the colour count is 0"},
      {"j4.pal", text(jasc257), {}, ":3: colour count 257 is above 256"},
      {"j5.pal", text("JASC-PAL\n0100\n1\n1 256 3\n"), {}, ":4: colour value 256 is above 255"},
      {"j6.pal", text("JASC-PAL\n0100\n1\n1 2 x\n"), {}, ":4: colour value 'x' is not a number"},
      {"j7.pal", text("JASC-PAL\n0100\n1\n1 2\n"), {}, ":4: expected three numbers R G B, found '1 2'"},
      {"j8.pal", text("JASC-PAL\n0200\n1\n1 2 3\n"), {}, ":2: expected 0100, found '0200'"},
      {"j9.pal", text("JASC-PAL\n"), {}, ":2: the file ends before the version line"},
      {"j10.pal", text("JASC-PAL\n0100\n1 2\n"), {}, ":3: expected the colour count, found '1 2'"},
      {"j11.txt", text("GIMP Palette\n"), PaletteFormat::Jasc, ":1: expected JASC-PAL, found 'GIMP Palette'"},
      // GIMP.
      {"g1.gpl", text("GIMP Palette\nName: x\n"), {}, ":2: the file ends without a colour line"},
      {"g2.gpl", text(gpl257), {}, ":258: a 257th colour: a palette holds at most 256"},
      {"g3.gpl", text("GIMP Palette\n1 2 3\n# -\n-1 2 3\n"), {}, ":4: colour value '-1' is not a number"},
      {"g4.gpl", text("GIMP Palette\n1 2 300 red\n"), {}, ":2: colour value 300 is above 255"},
      {"g5.gpl", text("GIMP Palette\n1 2\n"), {}, ":2: expected R G B [name], found '1 2'"},
      {"g6.gpl", text("JASC-PAL\n"), {}, ":1: expected GIMP Palette, found 'JASC-PAL'"},
      {"g7.gpl",
       text("GIMP Palette\n99999999999999999999 0 0\n"),
       {},
       ":2: colour value 99999999999999999999 is above 255"},
      // Raw bytes.
      {"v1.pal", vga64, PaletteFormat::Vga, ": byte 100: value 64 is above 63"},
      {"v2.pal", raw(767), PaletteFormat::Vga, ": byte 767: the file ends early: a vga palette is 768 bytes"},
      {"r1.pal", raw(769), PaletteFormat::Rgb, ": byte 768: the file goes on: an rgb palette is 768 bytes"},
      {"a1.act", raw(700), {}, ": byte 700: the file ends early: an act palette is 768 bytes, or 772"},
      {"a2.act", raw(770), {}, ": byte 770: the file ends early"},
      {"a3.act", raw(773), {}, ": byte 772: the file goes on"},
      {"a4.act", act(0), {}, ": byte 768: the colour count is 0"},
      {"a5.act", act(257), {}, ": byte 768: the colour count 257 is above 256"},
      {"f1.pal", riff(60, 0x300, 2, 2), {}, ": byte 4: the RIFF size 60 passes the file's end"},
      {"f2.pal", riff(24, 0x300, 3, 2), {}, ": byte 22: the count is 3 but the data chunk has room for 2 colours"},
      {"f3.pal", riff(24, 0x301, 2, 2), {}, ": byte 20: version 0301h, expected 0300h"},
      {"f4.pal", riff(24, 0x300, 0, 2), {}, ": byte 22: the colour count is 0"},
      {"f5.pal",
       Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'P', 'A', 'L', ' '},
       {},
       ": byte 12: the RIFF ends without a data chunk"},
      // Neither format nor content known; images without a palette.
      {"n1.pal", raw(772), {}, ": not a palette vga13 knows (772 bytes): expected JASC-PAL"},
      {"n2.pal", Bytes{}, {}, ": not a palette vga13 knows (0 bytes)"},
      {"n3.png", text("JASC-PAL\n"), {}, ": byte 0: not a PNG (no PNG signature)"},
      {"n4.pal", raw(size_t(1) << 21), {}, ": is 2097152 bytes, larger than a palette may be (1 MiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(c.name, c.bytes).string();
    const std::string what = failure<InputError>([&] { readPalette(path, c.format); });
    EXPECT_EQ(what.rfind("'" + path + "'" + c.says, 0), 0u) << what;
  }
  writeRgbPng((dir / "rgb.png").string(), 1, 1, Bytes{1, 2, 3});
  EXPECT_NE(failure<InputError>([&] { readPalette((dir / "rgb.png").string()); }).find("the PNG image has no palette"),
            std::string::npos);
  saveBmp((dir / "rgb.bmp").string(), nullptr);
  EXPECT_NE(failure<InputError>([&] { readPalette((dir / "rgb.bmp").string()); }).find("the BMP image has no palette"),
            std::string::npos);
  std::filesystem::create_directory(dir / "folder.pal");
  EXPECT_EQ(failure<InputError>([&] { readPalette((dir / "folder.pal").string()); }),
            "'" + (dir / "folder.pal").string() + "': is a folder, not a palette");
  EXPECT_THROW(readPalette((dir / "absent.pal").string()), MissingInput);
}

TEST(PaletteSwatch, CellsShowEachColourAndThePngCarriesThePalette) {
  test::TempDir dir;
  struct Case {
    size_t colours;
    unsigned cell;
  };
  for (const Case& c : {Case{256, 16}, Case{16, 3}, Case{1, 1}}) {
    SCOPED_TRACE(c.colours);
    const Palette p = sample(c.colours);
    const std::string path = (dir / "swatch.png").string();
    writePaletteSwatch(path, p, c.cell);
    const IndexedImage img = readIndexedPng(path);
    ASSERT_EQ(img.width, 16 * c.cell);
    ASSERT_EQ(img.height, 16 * c.cell);
    EXPECT_EQ(img.palette, p.rgb);
    for (unsigned y = 0; y < img.height; ++y)
      for (unsigned x = 0; x < img.width; ++x) {
        const unsigned i = y / c.cell * 16 + x / c.cell;
        ASSERT_EQ(img.pixels[y * img.width + x], i < c.colours ? i : 0) << x << ", " << y;
      }
  }
}

// `palette FILE` in a script takes any format: colours 0..N-1 reach the DAC
// as 6 bits, from DFD0:0000, and the rest of the DAC stays as it was.
TEST(PaletteScript, AGimpPaletteSetsItsColours) {
  Host host;
  test::TempDir dir;
  dir.write(
      "sixteen.gpl", std::string("GIMP Palette\nName: s\n") + [] {
        std::string lines;
        for (int i = 0; i < 16; ++i)
          lines +=
              std::to_string(i * 17) + " " + std::to_string(255 - i * 16) + " 129\tcolour " + std::to_string(i) + "\n";
        return lines;
      }());
  std::ostringstream out;
  runScriptFile(host, dir.write("p.vs", "palette sixteen.gpl\n"), out);
  const auto& dac = host.dac().state();
  for (unsigned i = 0; i < 16; ++i) {
    const Bytes expected = {to6(uint8_t(i * 17)), to6(uint8_t(255 - i * 16)), to6(129)};
    EXPECT_EQ(Bytes(dac.begin() + 3 * i, dac.begin() + 3 * i + 3), expected) << i;
    for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(host.mem().rd8(0xDFD0, uint16_t(3 * i + k)), expected[k]);
  }
  EXPECT_EQ(Bytes(dac.begin() + 48, dac.end()), Bytes(defaultVgaPalette().begin() + 48, defaultVgaPalette().end()));
  EXPECT_EQ(host.dac().log().size(), 1u + 48u);

  dir.write("bad.gpl", std::string("GIMP Palette\n1 2 3\n1 2 256\n"));
  const std::string what =
      failure<ScriptError>([&] { runScriptFile(host, dir.write("bad.vs", "\npalette bad.gpl\n"), out); });
  EXPECT_EQ(what.rfind((dir / "bad.vs").string() + ":2: '" + (dir / "bad.gpl").string() + "':3: colour value 256", 0),
            0u)
      << what;
}

}  // namespace
}  // namespace vga13

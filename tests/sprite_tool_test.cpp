// The sprite tools: pictures from images (indices kept, RGB mapped to a
// palette, transparency, colour 0), records from pictures (the writers'
// encoding, checked against what the driver draws and what its grabs
// write), records checked against their layout, sheets with their index,
// and the `vga13 sprite` command.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/run_cli.h"
#include "tests/temp_dir.h"
#include "tools/image.h"
#include "tools/png.h"
#include "tools/sprite.h"
#include "tools/status.h"

namespace vga13 {
namespace {

using Bytes = std::vector<uint8_t>;

// A picture whose pixels come from f(x, y).
template <class F>
SpritePicture picture(unsigned w, unsigned h, F f) {
  SpritePicture p(w, h);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) p.at(x, y) = uint8_t(f(x, y));
  return p;
}

SpritePicture paddedTo8(const SpritePicture& p) {
  SpritePicture out((p.width + 7) / 8 * 8, p.height);
  for (unsigned y = 0; y < p.height; ++y)
    for (unsigned x = 0; x < p.width; ++x) out.at(x, y) = p.at(x, y);
  return out;
}

// Draws the record through the driver, and grabs the drawn page area back
// with the driver's own grab of the same encoding.
Bytes grabBack(Host& host, const EncodedSprite& e, SpriteKind kind) {
  host.setPage(1, host.page(0));  // the grabs read the odd page of the pair
  const FarPointer p = kind == SpriteKind::Run ? host.grabRunSprite(0, 0, uint16_t(e.width / 8), uint16_t(e.height))
                                               : host.grabPackedSprite(0, 0, uint16_t(e.width / 8), uint16_t(e.height));
  Bytes out(e.bytes.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = host.mem().rd8(p.seg, uint16_t(p.off + i));
  return out;
}

struct RoundTrip {
  const char* name;
  SpritePicture picture;
};

std::vector<RoundTrip> roundTrips() {
  return {
      {"one pixel", picture(1, 1, [](unsigned, unsigned) { return 9; })},
      {"width 13 with holes",
       picture(13, 7, [](unsigned x, unsigned y) { return (x + y) % 4 == 0 ? 0 : 1 + (x * 7 + y) % 14; })},
      {"width 8, all transparent but one",
       picture(8, 3, [](unsigned x, unsigned y) { return x == 7 && y == 1 ? 255 : 0; })},
      {"255 rows", picture(21, 255, [](unsigned x, unsigned y) { return (x * y) % 5 ? 0 : 3 + (y % 12); })},
      {"wider and taller than a page, long transparent stretches",
       picture(636, 201, [](unsigned x, unsigned y) { return x == y || x == 635 - y || y == 200 ? 1 + (x % 15) : 0; })},
      {"2040 wide, a row of nothing",
       picture(2040, 3, [](unsigned x, unsigned y) { return y == 1         ? 0
                                                            : x % 600 == 0 ? 4
                                                            : x > 1500     ? 7
                                                                           : 0; })},
  };
}

class SpriteRoundTrip : public ::testing::TestWithParam<SpriteKind> {};

// Every record decodes through the driver to exactly the picture (padded
// with transparent pixels to whole columns), and where the driver's grab
// can take the drawn area, it writes the same bytes.
TEST_P(SpriteRoundTrip, DrawsThePictureAndMatchesTheDriversGrab) {
  const Palette pal = defaultPalette();
  for (const RoundTrip& t : roundTrips()) {
    SCOPED_TRACE(t.name);
    EncodeOptions o;
    o.kind = GetParam();
    const EncodedSprite e = encodeSprite(t.picture, pal, o);
    const SpritePicture want = paddedTo8(t.picture);
    EXPECT_EQ(e.width, want.width);
    EXPECT_EQ(e.opaque, want.opaque());
    Host host;
    EXPECT_TRUE(drawSprite(host, e.bytes) == want);
    EXPECT_EQ(host.arena().blocksInUse(), 0u);
    EXPECT_TRUE(decodeSpriteLayout(e.bytes) == want);
    const SpriteRecordInfo info = checkSprite(e.bytes);
    EXPECT_EQ(info.size, e.bytes.size());
    EXPECT_EQ(info.opaque, e.opaque);
    if (e.width <= 320 && e.height <= 200) EXPECT_EQ(grabBack(host, e, o.kind), e.bytes);
  }
}

TEST_P(SpriteRoundTrip, TheEmulatedDriverFileDrawsTheSame) {
  const SpritePicture p = roundTrips()[4].picture;
  EncodeOptions o;
  o.kind = GetParam();
  const EncodedSprite e = encodeSprite(p, defaultPalette(), o);
  HostOptions ho;
  ho.cpu = CpuKind::Real16;
  ho.strict = true;
  Host host(ho);
  EXPECT_TRUE(drawSprite(host, e.bytes) == paddedTo8(p));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpriteRoundTrip, ::testing::Values(SpriteKind::Run, SpriteKind::Packed),
                         [](const auto& info) { return std::string(spriteKindName(info.param)); });

TEST(SpriteEncode, RunSpritesSplitTransparentStretchesAt255) {
  // 2040 pixels: one opaque, then 2039 transparent = 7 runs of 255 and 254.
  const EncodedSprite e =
      encodeSprite(picture(2040, 1, [](unsigned x, unsigned) { return x == 0 ? 5 : 0; }), defaultPalette(), {});
  Bytes want = {0, 1, 255, 1, 5};
  for (int i = 0; i < 7; ++i) want.insert(want.end(), {0, 255});
  want.insert(want.end(), {0, 254});
  EXPECT_EQ(e.bytes, want);
  // A row of colours 3, 0, 0, 7 padded to one column.
  EXPECT_EQ(encodeSprite(picture(4, 1, [](unsigned x, unsigned) { return x == 0   ? 3
                                                                         : x == 3 ? 7
                                                                                  : 0; }),
                         defaultPalette(), {})
                .bytes,
            (Bytes{0, 1, 1, 1, 3, 0, 2, 7, 0, 4}));
}

TEST(SpriteEncode, PackedTablesTakeColoursInTheOrderMet) {
  EncodeOptions packed{SpriteKind::Packed, false};
  // Opaque everywhere: sixteen colours fit, and no entry is transparent.
  const SpritePicture sixteen = picture(16, 1, [](unsigned x, unsigned) { return 40 + x; });
  const EncodedSprite e = encodeSprite(sixteen, defaultPalette(), packed);
  for (unsigned k = 0; k < 16; ++k) EXPECT_EQ(e.bytes[4 + k], 40 + k);
  EXPECT_EQ(e.bytes[20], 0x01);
  // Transparent met second takes entry 1; unused entries are 0xFF.
  const EncodedSprite f =
      encodeSprite(picture(3, 1, [](unsigned x, unsigned) { return x == 0 ? 9 : 0; }), defaultPalette(), packed);
  EXPECT_EQ(f.bytes, (Bytes{1,   1,   1,   1,   9,   0,   255, 255, 255,  255,  255,  255,
                            255, 255, 255, 255, 255, 255, 255, 255, 0x01, 0x11, 0x11, 0x11}));
  // Sixteen colours and a transparent pixel are one too many.
  try {
    encodeSprite(picture(17, 1, [](unsigned x, unsigned) { return x < 16 ? 40 + x : 0; }), defaultPalette(), packed);
    FAIL() << "16 colours and transparent encoded";
  } catch (const InputError& err) {
    EXPECT_STREQ(err.what(),
                 "the sprite has 16 colours and transparent; a PackedSprite holds at most 15 and transparent "
                 "(--reduce keeps the 15 most used)");
  }
}

TEST(SpriteEncode, ReduceKeepsTheMostUsedAndMapsTheRestToTheNearestKept) {
  // Colours 1..15 each used twice, 16 and 17 once: 16 and 17 go.
  Palette pal;
  pal.rgb.assign(3 * 256, 0);
  for (unsigned i = 1; i < 256; ++i) pal.rgb[3 * i] = uint8_t(i * 10);  // red ramp
  pal.rgb[3 * 17] = 25;                                                 // between 2 (20) and 3 (30): the lower wins
  SpritePicture p(40, 1);
  for (unsigned i = 0; i < 30; ++i) p.pixels[i] = uint8_t(1 + i / 2);
  p.pixels[30] = 16;
  p.pixels[31] = 17;
  EncodeOptions o{SpriteKind::Packed, true};
  const EncodedSprite e = encodeSprite(p, pal, o);
  EXPECT_EQ(e.coloursBefore, 17u);
  EXPECT_EQ(e.coloursAfter, 15u);
  EXPECT_EQ(e.pixelsChanged, 2u);
  SpritePicture want = p;
  want.pixels[30] = 15;  // 160 is nearest 150
  want.pixels[31] = 2;
  Host host;
  EXPECT_TRUE(drawSprite(host, e.bytes) == want);
}

TEST(SpriteEncode, SpritesNoRecordHoldsAreRefusedWithTheReason) {
  struct Case {
    const char* name;
    unsigned w, h;
    SpriteKind kind;
    const char* says;
  };
  const Case cases[] = {
      {"too wide", 2041, 1, SpriteKind::Run,
       "the sprite is 2041 pixels wide; a record holds at most 2040 (255 columns of 8)"},
      {"too high", 8, 256, SpriteKind::Packed, "the sprite is 256 pixels high; a record holds at most 255 rows"},
      {"run codes past a segment", 2040, 40, SpriteKind::Run,
       "the RunSprite of 2040x40 would take 81604 bytes, more than the 65535 a record may have (a PackedSprite of it "
       "takes 40820)"},
      {"packed past a segment", 2040, 65, SpriteKind::Packed,
       "the PackedSprite of 2040x65 would take 66320 bytes, more than the 65535 a record may have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpritePicture p = picture(c.w, c.h, [](unsigned, unsigned) { return 1; });
    try {
      encodeSprite(p, defaultPalette(), {c.kind, false});
      ADD_FAILURE() << "encoded";
    } catch (const InputError& e) {
      EXPECT_STREQ(e.what(), c.says);
    }
  }
}

// --- Pictures from images ---------------------------------------------------

Image indexedImage(unsigned w, unsigned h, Bytes pixels, Bytes palette, Bytes alpha = {}) {
  Image img;
  img.width = w;
  img.height = h;
  img.indexed = true;
  img.pixels = std::move(pixels);
  img.palette = std::move(palette);
  img.alpha = alpha.empty() ? Bytes(img.palette.size() / 3, 255) : alpha;
  img.format = "PNG";
  return img;
}

TEST(SpriteSourceTest, IndexedImagesKeepTheirIndicesAndTheirTransparency) {
  // Entries: 0 red, 1 green, 2 blue (alpha 100), 3 white, 4 green again.
  const Bytes pal = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 255, 0};
  const Image img = indexedImage(5, 1, {0, 1, 2, 3, 4}, pal, {255, 255, 100, 255, 255});
  PictureOptions o;
  EXPECT_EQ(spriteSource(img, o).picture.pixels, (Bytes{0, 1, 0, 3, 4}));
  EXPECT_EQ(spriteSource(img, o).opaqueIndexZero, 1u);  // entry 0 opaque, entry 2 marked: said
  EXPECT_TRUE(spriteSource(img, o).otherTransparent);
  // Index 0 opaque in an image that marks nothing transparent: counted too;
  // an entry 0 the image marks transparent is not.
  const Image plain = indexedImage(4, 1, {0, 1, 0, 0}, Bytes(pal.begin(), pal.begin() + 6));
  EXPECT_EQ(spriteSource(plain, o).picture.pixels, (Bytes{0, 1, 0, 0}));
  EXPECT_EQ(spriteSource(plain, o).opaqueIndexZero, 3u);
  EXPECT_FALSE(spriteSource(plain, o).otherTransparent);
  const Image marked = indexedImage(4, 1, {0, 1, 0, 0}, Bytes(pal.begin(), pal.begin() + 6), {0, 255});
  EXPECT_EQ(spriteSource(marked, o).opaqueIndexZero, 0u);
  o.transparentIndex = 3;
  EXPECT_EQ(spriteSource(img, o).picture.pixels, (Bytes{0, 1, 0, 0, 4}));
  o.transparentIndex.reset();
  o.transparentColour = {0, 255, 0};
  EXPECT_EQ(spriteSource(img, o).picture.pixels, (Bytes{0, 0, 0, 3, 0}));
  o.transparentColour.reset();
  // Red, green, blue, white differ from the VGA default's entries 0..4.
  EXPECT_EQ(spriteSource(img, o).coloursDiffering, 3u);
  // Mapped as RGB: index 0 is an ordinary colour, alpha and the index still
  // make pixels transparent.
  o.mapIndexed = true;
  o.transparentIndex = 4;
  EXPECT_EQ(spriteSource(img, o).picture.pixels, (Bytes{40, 48, 0, 15, 0}));
  o.mapIndexed = false;
  o.transparentIndex = 5;
  try {
    spriteSource(img, o);
    FAIL();
  } catch (const InputError& e) {
    EXPECT_STREQ(e.what(), "--transparent 5: the image's palette has 5 colours (0..4)");
  }
}

TEST(SpriteSourceTest, RgbImagesTakeThePalettesNearestColourButNeverColourZero) {
  Image img;
  img.width = 6;
  img.height = 1;
  img.format = "PNG";
  img.pixels = {
      0,   0,   0,   255,  // black: entry 0 in the VGA palette, and entry 16 too
      170, 0,   0,   255,  // exactly entry 4
      160, 10,  5,   200,  // nearest entry 4
      255, 255, 255, 127,  // alpha below 128: transparent
      85,  255, 85,  255,  // exactly entry 10
      1,   2,   3,   255,  // nearest entry 0 again
  };
  PictureOptions o;
  SpriteSource s = spriteSource(img, o);
  EXPECT_EQ(s.picture.pixels, (Bytes{16, 4, 4, 0, 10, 16}));
  EXPECT_EQ(s.zeroReplaced, (std::map<uint8_t, unsigned long>{{16, 2}}));
  o.transparentColour = {85, 255, 85};
  EXPECT_EQ(spriteSource(img, o).picture.pixels, (Bytes{16, 4, 4, 0, 0, 16}));
  // A palette of its own; ties go to the lower index.
  o.transparentColour.reset();
  o.palette.rgb = {0, 0, 0, 100, 0, 0, 0, 100, 0, 200, 0, 0};
  s = spriteSource(img, o);
  EXPECT_EQ(s.picture.pixels, (Bytes{1, 3, 3, 0, 2, 2}));  // black: 1 and 2 tie
  EXPECT_EQ(s.zeroReplaced, (std::map<uint8_t, unsigned long>{{1, 1}, {2, 1}}));
  EXPECT_EQ(s.colours.rgb, o.palette.rgb);
  o.transparentIndex = 1;
  EXPECT_THROW(spriteSource(img, o), InputError);
}

// The fixture is one 13x7 indexed picture of 16 colours (index 0 around
// it), saved by ImageMagick as PNG, PCX, 4-bit BMP and GIF.
TEST(SpriteSourceTest, PngPcxBmpAndGifOfOnePictureGiveTheSameRecord) {
  Bytes first;
  for (const char* name :
       {"tests/data/sprite.png", "tests/data/sprite.pcx", "tests/data/sprite.bmp", "tests/data/sprite.gif"}) {
    SCOPED_TRACE(name);
    const Image img = readImage(name);
    EXPECT_TRUE(img.indexed);
    const SpriteSource s = spriteSource(img, {});
    EXPECT_EQ(s.picture.at(5, 0), 1);
    EXPECT_EQ(s.picture.at(6, 0), 4);
    EXPECT_EQ(s.picture.at(0, 0), 0);
    const Bytes rec = encodeSprite(s.picture, s.colours, {SpriteKind::Packed, false}).bytes;
    if (first.empty()) first = rec;
    EXPECT_EQ(rec, first);
  }
}

// --- Records checked against their layout -----------------------------------

TEST(SpriteCheck, MalformedRecordsAreRefusedSayingWhatAndWhere) {
  Bytes manyEmpty = {0, 1, 1, 1};
  for (int i = 0; i < 16384; ++i) manyEmpty.insert(manyEmpty.end(), {0, 0});
  Bytes longRun = {0, 255, 255, 255};  // 255 rows of 2040 literals pass 65,535 bytes
  longRun.resize(70000, 1);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* says;
  };
  const Case cases[] = {
      {"header cut short", {0, 1, 1}, "truncated: the 4-byte header has 3 bytes"},
      {"height 0", {0, 0, 1, 0, 0, 8}, "byte 1: height 0; a record has 1 to 255 rows"},
      {"width 0", {1, 1, 0, 1}, "byte 2: width 0; a record has 1 to 255 columns"},
      {"packed rows missing", Bytes(23, 1), "truncated: the PackedSprite of 8x1 takes 24 bytes, 23 are there"},
      {"packed larger than a segment", {1, 255, 255, 255}, "a PackedSprite of 2040x255 takes 260120 bytes"},
      {"row ends early",
       {0, 2, 1, 2, 1, 2, 3, 0, 5, 4},
       "truncated: row 1 ends after 1 of its 8 pixels, at the data's end (byte 10)"},
      {"run past the row's end",
       {0, 1, 1, 1, 5, 0, 8},
       "row 0: the skip run of 8 at byte 5 passes the row's end by 1 pixels"},
      {"run without its count",
       {0, 1, 1, 1, 5, 5, 5, 5, 5, 5, 5, 0},
       "truncated: the skip run at byte 11 has no count"},
      {"16384 empty runs", manyEmpty, "16384 skip runs of 0 pixels (the last at byte 32770)"},
      {"codes past a segment", longRun, "row 32 passes the 65535 bytes a record may have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      checkSprite(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(std::string("malformed sprite record: ") + c.says, 0), 0u) << e.what();
    }
  }
  // Byte positions count from where the record lies in its file.
  EXPECT_THROW(
      try {
        checkSprite(Bytes{0, 1, 1, 1, 0, 9}, 100);
      } catch (const InputError& e) {
        EXPECT_STREQ(e.what(),
                     "malformed sprite record: row 0: the skip run of 9 at byte 104 passes the row's end by 1 pixels");
        throw;
      },
      InputError);
}

// Random records, well-formed or not (short codes, zero-count runs, runs
// that overshoot, cut ends): every one the check accepts draws through the
// driver as its layout says.
TEST(SpriteCheck, RecordsTheCheckAcceptsDrawAsTheirLayoutSays) {
  std::mt19937 rng(1234);
  auto pick = [&](unsigned n) { return unsigned(rng() % n); };
  Host host;
  unsigned accepted = 0;
  for (int t = 0; t < 400; ++t) {
    const unsigned h = 1 + pick(4), w = 1 + pick(3);
    Bytes rec = {uint8_t(pick(3)), uint8_t(h), uint8_t(w), uint8_t(pick(256))};
    if (rec[0] != 0) {
      rec.resize(20 + h * w * 4);
      for (size_t i = 4; i < rec.size(); ++i) rec[i] = uint8_t(pick(4) ? pick(256) : 0);
    } else {
      for (unsigned row = 0; row < h; ++row) {
        for (unsigned x = 0; x < w * 8;) {
          if (pick(3)) {
            rec.push_back(uint8_t(1 + pick(255))), ++x;
          } else {
            const unsigned n = pick(8) ? pick(w * 8 - x + 1) : pick(w * 8 + 4);
            rec.insert(rec.end(), {0, uint8_t(n)});
            x += n;
          }
        }
      }
    }
    if (pick(8) == 0) rec.resize(pick(unsigned(rec.size())));
    SCOPED_TRACE(::testing::PrintToString(rec));
    SpriteRecordInfo info;
    try {
      info = checkSprite(rec);
    } catch (const InputError&) {
      continue;
    }
    ++accepted;
    const SpritePicture want = decodeSpriteLayout(rec);
    EXPECT_EQ(info.opaque, want.opaque());
    EXPECT_TRUE(drawSprite(host, rec) == want);
  }
  EXPECT_GT(accepted, 200u);
}

TEST(SpriteCheck, ReadersTakeAnyNonZeroTypeAsPackedAndIgnoreTheHeightCopy) {
  Bytes rec = {2, 1, 1, 9, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x10, 0x00, 0x11};
  const SpriteRecordInfo i = checkSprite(rec);
  EXPECT_EQ(i.kind, SpriteKind::Packed);
  EXPECT_EQ(i.opaque, 4u);
  EXPECT_EQ(i.entriesUsed, 0b11);
  Host host;
  EXPECT_TRUE(drawSprite(host, rec) ==
              picture(8, 1, [](unsigned x, unsigned) { return x == 1 || x == 2 || x >= 6 ? 7 : 0; }));
}

// --- Sheets -------------------------------------------------------------------

TEST(SpriteSheet, CellsBecomeAlignedRecordsThatDecodeToTheCells) {
  // 3 x 2 cells of 12x10; cell 4 is empty.
  const SpritePicture sheet = picture(36, 20, [](unsigned x, unsigned y) {
    const unsigned cell = (y / 10) * 3 + x / 12;
    return cell == 4 || (x + y) % 3 == 0 ? 0 : 1 + cell * 2 + (x % 2);
  });
  for (SpriteKind kind : {SpriteKind::Run, SpriteKind::Packed}) {
    SCOPED_TRACE(spriteKindName(kind));
    unsigned long calls = 0;
    const Sheet s = encodeSheet(sheet, defaultPalette(), 12, 10, {kind, false}, false, [&](size_t done, size_t total) {
      EXPECT_EQ(total, 6u);
      calls = done;
    });
    EXPECT_EQ(calls, 6u);
    ASSERT_EQ(s.cells.size(), 6u);
    Host host;
    for (const SheetCell& c : s.cells) {
      SCOPED_TRACE(c.number);
      EXPECT_EQ(c.column, c.number % 3);
      EXPECT_EQ(c.row, c.number / 3);
      EXPECT_EQ(c.empty, c.number == 4);
      if (c.empty) continue;
      EXPECT_EQ(c.offset % kSheetAlign, 0u);
      const SpritePicture want = paddedTo8(sheet.cut(c.column * 12, c.row * 10, 12, 10));
      EXPECT_EQ(c.opaque, want.opaque());
      EXPECT_TRUE(drawSprite(host, std::span(s.bytes).subspan(c.offset, c.size)) == want);
    }
    // The index reads back as written.
    test::TempDir dir;
    dir.write("s.idx", sheetIndexText(s, "sheet.png"));
    const std::vector<SheetCell> back = readSheetIndex((dir / "s.idx").string());
    ASSERT_EQ(back.size(), s.cells.size());
    for (size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i].number, s.cells[i].number);
      EXPECT_EQ(back[i].empty, s.cells[i].empty);
      EXPECT_EQ(back[i].offset, s.cells[i].offset);
      EXPECT_EQ(back[i].size, s.cells[i].size);
    }
  }
  // Kept, an empty cell is a record that draws nothing.
  const Sheet kept = encodeSheet(sheet, defaultPalette(), 12, 10, {}, true);
  EXPECT_FALSE(kept.cells[4].empty);
  EXPECT_EQ(kept.cells[4].opaque, 0u);
  EXPECT_THROW(encodeSheet(sheet, defaultPalette(), 10, 10, {}, false), InputError);
}

TEST(SpriteSheet, MalformedIndexLinesAreNamed) {
  test::TempDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"# c\n0 0 0 0 20 3\n1 0 0 16 20\n", ":3: expected 6 fields (cell column row offset bytes opaque), found 5"},
      {"0 0 0 x 20 3\n", ":1: offset 'x' is not a number"},
      {"0 0 0 - 4 0\n", ":1: an empty cell ('-') has 0 bytes"},
      {"0 0 0 0 6 0\n4294967296 0 0 16 6 0\n", ":2: cell 4294967296 is above 4294967295"},
      {"0 99999999999 0 0 6 0\n", ":1: column 99999999999 is above 4294967295"},
  };
  for (const auto& [text, says] : cases) {
    dir.write("i.idx", std::string(text));
    try {
      readSheetIndex((dir / "i.idx").string());
      ADD_FAILURE() << text;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), (dir / "i.idx").string() + says);
    }
  }
  // A UTF-8 byte order mark, as some editors save text, is not part of the first line.
  dir.write("i.idx", std::string("\xEF\xBB\xBF") + "0 0 0 0 6 0\n4294967295 1 0 16 6 0\n");
  const std::vector<SheetCell> cells = readSheetIndex((dir / "i.idx").string());
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].number, 0u);
  EXPECT_EQ(cells[1].number, 4294967295u);
}

// A sheet's cell count is checked before any cell is converted: 65,536 cells
// pass, one more row of them does not.
TEST(SpriteSheet, CellsPastTheLimitAreRefusedBeforeAnyIsEncoded) {
  EXPECT_NO_THROW(checkSheetSize(256, 256, 1, 1));
  EXPECT_NO_THROW(checkSheetSize(16384, 16384, 64, 64));
  for (const auto& [w, h, cw, ch] : {std::array{256u, 257u, 1u, 1u}, std::array{16384u, 16384u, 1u, 1u}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    try {
      checkSheetSize(w, h, cw, ch);
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find("more than a sheet may have (65536)"), std::string::npos) << e.what();
    }
  }
  test::TempDir dir;
  writeIndexedPng((dir / "big.png").string(), 256, 257, Bytes(256 * 257, 1), defaultPalette().rgb);
  const test::Outcome o = test::runCli(dir, "sprite encode big.png s.spr --run --grid 1x1");
  EXPECT_EQ(o.status, 65);
  EXPECT_EQ(o.err, "vga13: the image is 256x257: 256x257 = 65792 cells of 1x1, more than a sheet may have (65536)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "s.spr"));
}

// --- The command ----------------------------------------------------------------

using test::Outcome;
using test::runCli;

// A 16-bit greyscale PNG, which the image reader refuses.
void write16BitPng(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 2, 1, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  uint8_t row[4] = {0, 1, 2, 3};
  png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

std::vector<uint8_t> vgaRgb() { return defaultPalette().rgb; }

TEST(SpriteCli, EncodeDecodeAndInfoRoundTrip) {
  test::TempDir dir;
  // 20x3: colours 1..19 with transparent index 0 holes.
  const SpritePicture p = picture(20, 3, [](unsigned x, unsigned y) { return (x + y) % 5 ? x : 0; });
  writeIndexedPng((dir / "a.png").string(), 20, 3, p.pixels, vgaRgb());
  Outcome o = runCli(dir, "sprite encode a.png a.spr --run");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "wrote a.spr: RunSprite 24x3, 46 opaque pixels, 82 bytes\n");
  EXPECT_EQ(o.err,
            "vga13: 14 pixels of index 0 (#000000) are transparent: index 0 always is in a sprite, though the image "
            "marks nothing transparent (--map maps every colour to the palette, keeping them opaque)\n"
            "vga13: the image is 20 pixels wide: padded on the right with 4 transparent pixels to 24\n");
  o = runCli(dir, "sprite decode a.spr b.png");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "wrote b.png: RunSprite 24x3, 46 opaque pixels\n");
  const IndexedImage back = readIndexedPng((dir / "b.png").string());
  EXPECT_EQ(back.pixels, paddedTo8(p).pixels);
  EXPECT_EQ(back.palette, vgaRgb());
  EXPECT_EQ(readImage((dir / "b.png").string()).alpha[0], 0);  // tRNS: colour 0 transparent
  o = runCli(dir, "sprite info a.spr");
  EXPECT_EQ(o.out, "a.spr: RunSprite, 24x3 pixels (3 columns of 8, 3 rows), 46 opaque pixels, 82 bytes\n");

  // Too many colours for a PackedSprite, then reduced.
  o = runCli(dir, "sprite encode a.png p.spr --packed");
  EXPECT_EQ(o.status, 65);
  EXPECT_NE(o.err.find("the sprite has 19 colours and transparent"), std::string::npos) << o.err;
  o = runCli(dir, "sprite encode a.png p.spr --packed --reduce");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("vga13: --reduce: 19 colours to 15, "), std::string::npos) << o.err;
  o = runCli(dir, "sprite info p.spr");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.rfind("p.spr: PackedSprite, 24x3 pixels (3 columns of 8, 3 rows), 46 opaque pixels, 56 bytes\n", 0),
            0u)
      << o.out;
  EXPECT_NE(o.out.find("\ncolour table: "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("(transparent)"), std::string::npos) << o.out;

  // The emulated driver file decodes to the same picture.
  o = runCli(dir, "sprite decode --cpu real16 p.spr c.png");
  EXPECT_EQ(o.status, 0) << o.err;
  o = runCli(dir, "sprite decode p.spr d.png");
  EXPECT_EQ(dir.read("c.png"), dir.read("d.png"));
}

TEST(SpriteCli, OpaqueBlackIsDrawnAsAnotherBlackAndSaidSo) {
  test::TempDir dir;
  const uint8_t rgb[] = {0, 0, 0, 255, 255, 255, 0, 0, 0};
  writeRgbPng((dir / "k.png").string(), 3, 1, rgb);
  Outcome o = runCli(dir, "sprite encode k.png k.spr --run");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err,
            "vga13: 2 opaque pixels are nearest to colour 0 (#000000), which is transparent in a sprite: drawn as "
            "colour 16 (#000000)\n"
            "vga13: the image is 3 pixels wide: padded on the right with 5 transparent pixels to 8\n");
  EXPECT_EQ(dir.read("k.spr"), (Bytes{0, 1, 1, 1, 16, 15, 16, 0, 5}));
  o = runCli(dir, "sprite encode k.png k2.spr --run --transparent '#FFFFFF'");
  EXPECT_EQ(dir.read("k2.spr"), (Bytes{0, 1, 1, 1, 16, 0, 1, 16, 0, 5}));
  // A palette of its own (6-bit, 768 bytes): 1 white, every other entry
  // black, so black takes entry 2; decode writes the same palette.
  Bytes vga(768, 0);
  vga[3] = vga[4] = vga[5] = 63;
  dir.write("p.vga", vga);
  o = runCli(dir, "sprite encode k.png k3.spr --run --palette p.vga");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.read("k3.spr"), (Bytes{0, 1, 1, 1, 2, 1, 2, 0, 5}));
  EXPECT_NE(o.err.find("drawn as colour 2 (#000000)"), std::string::npos) << o.err;
  o = runCli(dir, "sprite decode k3.spr k3.png --palette p.vga");
  EXPECT_EQ(o.status, 0) << o.err;
  const IndexedImage back = readIndexedPng((dir / "k3.png").string());
  EXPECT_EQ(back.pixels, (Bytes{2, 1, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(back.palette.begin(), back.palette.begin() + 6), (Bytes{0, 0, 0, 255, 255, 255}));
}

TEST(SpriteCli, SheetsWriteAnIndexAndDecodeByCell) {
  test::TempDir dir;
  // 4 x 1 cells of 8x8: cell 2 empty.
  const SpritePicture p = picture(32, 8, [](unsigned x, unsigned y) {
    return x / 8 == 2 ? 0 : (x + y) % 3 ? 1 + x / 8 : 0;
  });
  writeIndexedPng((dir / "s.png").string(), 32, 8, p.pixels, vgaRgb());
  Outcome o = runCli(dir, "sprite encode s.png s.spr --packed --grid 8x8");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "wrote s.spr: 3 PackedSprite records of 8x8 from 4 cells (4x1, 1 empty without a record), 180 bytes\n"
            "wrote s.spr.idx: 4 cells\n");
  const Bytes idx = dir.read("s.spr.idx");
  const std::string text(idx.begin(), idx.end());
  EXPECT_NE(text.find("\n0 0 0 0 52 43\n1 1 0 64 52 42\n2 2 0 - 0 0\n3 3 0 128 52 43\n"), std::string::npos) << text;
  for (unsigned cell : {0u, 1u, 3u}) {
    o = runCli(dir, "sprite decode s.spr c.png --cell " + std::to_string(cell));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readIndexedPng((dir / "c.png").string()).pixels, p.cut(cell * 8, 0, 8, 8).pixels);
  }
  o = runCli(dir, "sprite info s.spr --offset 64");
  EXPECT_EQ(o.out.rfind("s.spr at byte 64: PackedSprite, 8x8 pixels", 0), 0u) << o.out;
  o = runCli(dir, "sprite info s.spr");
  EXPECT_NE(o.out.find("128 bytes follow the record"), std::string::npos) << o.out;
}

TEST(SpriteCli, BadInputsAndOptionsAreRefused) {
  test::TempDir dir;
  const SpritePicture p = picture(8, 2, [](unsigned x, unsigned) { return x; });
  writeIndexedPng((dir / "a.png").string(), 8, 2, p.pixels, vgaRgb());
  writeIndexedPng((dir / "small.png").string(), 8, 2, Bytes(16, 3), Bytes(12, 7));
  writeIndexedPng((dir / "wide.png").string(), 2041, 1, Bytes(2041, 1), vgaRgb());
  writeIndexedPng((dir / "high.png").string(), 8, 256, Bytes(8 * 256, 1), vgaRgb());
  write16BitPng((dir / "deep.png").string());
  dir.write("text.png", std::string("not an image at all"));
  dir.write("empty.png", Bytes{});
  Bytes cut = dir.read("a.png");
  cut.resize(cut.size() - 20);
  dir.write("cut.png", cut);
  dir.write("bad.spr", Bytes{0, 1, 1, 1, 0, 9});
  dir.write("ok.spr", Bytes{0, 1, 1, 1, 0, 8});
  dir.write("ok.spr.idx", std::string("0 0 0 0 6 0\n1 1 0 - 0 0\n2 2 0 0 7 0\n"));
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"sprite encode a.png o.spr", 64, "vga13 sprite encode: give --run or --packed"},
      {"sprite encode a.png o.spr --run --packed", 64, "vga13 sprite encode: --run excludes --packed"},
      {"sprite encode a.png o.spr --run --reduce", 64, "vga13 sprite encode: --reduce requires --packed"},
      {"sprite encode a.png o.spr --run --transparent red", 64,
       "vga13 sprite encode: --transparent: 'red' is neither an index (0..255) nor a colour (#RRGGBB)"},
      {"sprite encode a.png o.spr --run --grid 8x0", 64,
       "vga13 sprite encode: --grid: '8x0' is not WxH with a width of 1..2040 and a height of 1..255 pixels"},
      {"sprite decode ok.spr o.png --offset 0 --cell 0", 64, "vga13 sprite decode: --offset excludes --cell"},
      {"sprite encode nothere.png o.spr --run", 66, "vga13: cannot read 'nothere.png' (No such file or directory)\n"},
      {"sprite encode text.png o.spr --run", 65, "vga13: 'text.png': not an image vga13 reads"},
      {"sprite encode empty.png o.spr --run", 65, "vga13: 'empty.png': the file is empty\n"},
      {"sprite encode cut.png o.spr --run", 65, "vga13: 'cut.png': damaged or truncated PNG"},
      {"sprite encode deep.png o.spr --run", 65, "vga13: 'deep.png': the PNG has 16 bits a channel; save it with 8\n"},
      {"sprite encode wide.png o.spr --run", 65,
       "vga13: the sprite is 2041 pixels wide; a record holds at most 2040 (255 columns of 8)\n"},
      {"sprite encode high.png o.spr --packed", 65,
       "vga13: the sprite is 256 pixels high; a record holds at most 255 rows\n"},
      {"sprite encode a.png o.spr --run --transparent 256", 64,
       "vga13 sprite encode: --transparent: '256' is neither an index (0..255) nor a colour (#RRGGBB)"},
      {"sprite encode small.png o.spr --run --transparent 4", 65,
       "vga13: --transparent 4: the image's palette has 4 colours (0..3)\n"},
      {"sprite encode a.png o.spr --run --grid 16x2", 65, "vga13: the image is 8x2, smaller than one 16x2 cell\n"},
      {"sprite decode bad.spr o.png", 65,
       "vga13: 'bad.spr': malformed sprite record: row 0: the skip run of 9 at byte 4 passes the row's end by 1 "
       "pixels\n"},
      {"sprite info ok.spr --offset 6", 65, "vga13: 'ok.spr' has 6 bytes; no record starts at byte 6\n"},
      {"sprite info ok.spr --cell 1", 65, "vga13: cell 1 is empty: the sheet has no record for it\n"},
      {"sprite info ok.spr --cell 2", 65,
       "vga13: the index says cell 2 has 7 bytes at 0, the record there has 6: the index is not this file's\n"},
      {"sprite info ok.spr --cell 5", 65, "vga13: 'ok.spr.idx' lists no cell 5 (3 cells)\n"},
      {"sprite encode a.png o.spr --run --grid ''", 64, "vga13 sprite encode: --grid: '' is not WxH"},
      {"sprite encode a.png o.spr --run --transparent ''", 64,
       "vga13 sprite encode: --transparent: '' is neither an index (0..255) nor a colour (#RRGGBB)"},
      {"sprite info ok.spr --offset -1", 64,
       "vga13 sprite info: --offset: '-1' is not a byte offset (0..18446744073709551615)"},
      {"sprite info ok.spr --offset 18446744073709551616", 64,
       "vga13 sprite info: --offset: '18446744073709551616' is not a byte offset"},
      {"sprite info ok.spr --offset 18446744073709551615", 65,
       "vga13: 'ok.spr' has 6 bytes; no record starts at byte 18446744073709551615\n"},
      {"sprite info ok.spr --cell 0 --index .", 65, "vga13: '.': is a folder, not a sheet index\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = runCli(dir, c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err.rfind(c.says, 0), 0u) << o.err;
    EXPECT_EQ(o.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "o.spr"));
  EXPECT_FALSE(std::filesystem::exists(dir / "o.png"));
}

}  // namespace
}  // namespace vga13

// Sprite records from pictures and back: images become sprite colours
// (indexed images keep their indices, RGB ones are mapped to a palette),
// colours become RunSprite or PackedSprite records, whole sheets become
// records one after another with an index, and records are checked against
// their layout and drawn back through the driver.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/image.h"
#include "tools/palette.h"

namespace vga13 {

enum class SpriteKind { Run, Packed };

// "RunSprite" or "PackedSprite".
const char* spriteKindName(SpriteKind kind);

constexpr unsigned kMaxSpriteColumns = 255;  // 8 pixels each: 2,040 pixels
constexpr unsigned kMaxSpriteRows = 255;
constexpr size_t kMaxSpriteBytes = 65535;  // a record lies within one segment
constexpr size_t kSheetAlign = 16;         // sheet records start at multiples of this

// A picture as sprite colours: one byte a pixel, row-major; 0 is transparent.
struct SpritePicture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> pixels;

  SpritePicture() = default;
  SpritePicture(unsigned w, unsigned h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
  uint8_t& at(unsigned x, unsigned y) { return pixels[size_t(y) * width + x]; }
  uint8_t at(unsigned x, unsigned y) const { return pixels[size_t(y) * width + x]; }
  unsigned long opaque() const;
  // The cell of w x h pixels whose top-left corner is (x, y); it must lie
  // inside the picture.
  SpritePicture cut(unsigned x, unsigned y, unsigned w, unsigned h) const;
  bool operator==(const SpritePicture&) const = default;
};

// How an image's pixels become sprite colours.
struct PictureOptions {
  // RGB images are mapped to its nearest colours; default: the VGA default.
  Palette palette = defaultPalette();
  // An index of an indexed image, or a colour, that is transparent too.
  std::optional<unsigned> transparentIndex;
  std::optional<std::array<uint8_t, 3>> transparentColour;
  // Map an indexed image's colours as an RGB image's (its index 0 then an
  // ordinary colour) instead of keeping its indices.
  bool mapIndexed = false;
};

// A picture made from an image, with the colours its indices stand for (the
// image's own palette when indexed, the given one otherwise) and what the
// conversion had to decide.
struct SpriteSource {
  SpritePicture picture;
  Palette colours;
  // Opaque RGB pixels whose nearest colour is 0, which a sprite cannot draw:
  // each became its nearest other colour. Pixels by the colour they became.
  std::map<uint8_t, unsigned long> zeroReplaced;
  // Pixels of index 0 in an indexed image whose entry 0 is opaque (no alpha
  // below 128): they are transparent all the same. otherTransparent: some
  // other entry is transparent (by its alpha or the given index or colour).
  unsigned long opaqueIndexZero = 0;
  bool otherTransparent = false;
  // Indices kept: the opaque colours used whose colour in the image differs
  // from the palette's (as the DAC shows them, 6 bits a channel).
  unsigned coloursDiffering = 0;
};

// Converts an image: in an indexed image index 0, every entry whose alpha
// is below 128 and the given index or colour are transparent, the other
// indices are kept; an RGB image's pixels (or with mapIndexed an indexed
// image's) of alpha below 128 or of the given colour are transparent, the
// others take the palette's nearest colour (squared RGB distance, ties to
// the lower index), and those nearest to colour 0 the nearest of the others.
// Throws InputError for options that do not fit the image.
SpriteSource spriteSource(const Image& image, const PictureOptions& options);

struct EncodeOptions {
  SpriteKind kind = SpriteKind::Run;
  // PackedSprite with more colours than its table holds: keep the most used
  // and draw the others as their nearest kept colour.
  bool reduce = false;
};

struct EncodedSprite {
  std::vector<uint8_t> bytes;
  unsigned width = 0, height = 0;  // pixels; the width padded to a multiple of 8
  unsigned long opaque = 0;
  // With reduce: the colours the picture had, and the pixels that changed
  // colour (0 when nothing had to be reduced).
  unsigned coloursBefore = 0, coloursAfter = 0;
  unsigned long pixelsChanged = 0;
};

// Encodes the picture, padded on the right with transparent pixels to a
// multiple of 8: a RunSprite as literals and each maximal transparent
// stretch of a row as runs of 255 and one of the rest; a PackedSprite with
// the colour table the driver's grab writes (colours in the order first
// met, rows top down and left to right, transparent taking its entry as
// colour 0; unused entries 0xFF). colours gives the RGB of each index for
// reduce. Throws InputError when no record can hold the picture, or it has
// too many colours for a PackedSprite without reduce.
EncodedSprite encodeSprite(const SpritePicture& picture, const Palette& colours, const EncodeOptions& options);

// A record as its layout describes it.
struct SpriteRecordInfo {
  uint8_t type = 0;
  SpriteKind kind = SpriteKind::Run;
  unsigned height = 0, columns = 0, heightCopy = 0;
  size_t size = 0;  // bytes of the record
  unsigned long opaque = 0;
  std::array<uint8_t, 16> table{};  // PackedSprite: the colour table
  uint16_t entriesUsed = 0;         // PackedSprite: bit k set when a pixel has value k
  unsigned emptyRuns = 0;           // RunSprite: skip runs of 0 pixels
};

// Checks the record that starts at bytes[0] against its layout, so that no
// drawer reads past it: a header with height and width 1..255, a
// PackedSprite's rows all there, a RunSprite's rows each covering exactly
// its width with codes inside the bytes, fewer than 16,384 empty runs (the
// driver stops drawing at that many), and the whole within 65,535 bytes.
// Throws InputError saying what is wrong at which byte, counting from base.
SpriteRecordInfo checkSprite(std::span<const uint8_t> bytes, size_t base = 0);

// The colours a checked record shows, read from its layout alone.
SpritePicture decodeSpriteLayout(std::span<const uint8_t> bytes);

// Draws the record (checked first, then placed in the host's far memory
// for the call and released) through the driver's DrawSprite on page 0 of
// the host, with the sprite clip window set to the whole page, in tiles of
// a page where it is larger, and returns the colours drawn: what the driver
// draws on a page cleared to 0.
SpritePicture drawSprite(Host& host, std::span<const uint8_t> record);

// A sprite sheet: the picture cut into cells, one record each.
struct SheetCell {
  unsigned number = 0, column = 0, row = 0;
  bool empty = false;  // no opaque pixel and no record
  size_t offset = 0, size = 0;
  unsigned long opaque = 0;
};

struct Sheet {
  SpriteKind kind = SpriteKind::Run;
  unsigned cellWidth = 0, cellHeight = 0, columns = 0, rows = 0;
  std::vector<uint8_t> bytes;  // the records, each at a multiple of kSheetAlign
  std::vector<SheetCell> cells;
  unsigned reducedCells = 0;
  unsigned long pixelsChanged = 0;
};

// The most cells a sheet may have: as many records as the driver's memory
// could hold at once (1 MiB of 16-byte paragraphs, a record taking one at
// least), which keeps a sheet's cells and index within a few megabytes.
constexpr size_t kMaxSheetCells = 65536;

// Checks, before anything is converted, that a picture of width x height
// is a whole number of cellWidth x cellHeight cells, at most
// kMaxSheetCells of them. Throws InputError saying what does not fit.
void checkSheetSize(unsigned width, unsigned height, unsigned cellWidth, unsigned cellHeight);

// Cuts the picture into cells of cellWidth x cellHeight, numbered row by
// row from the top-left, and encodes each. An empty cell gets no record
// unless keepEmpty. The picture must be a whole number of cells. progress
// is told the cells done. Throws InputError for a picture checkSheetSize
// refuses, for records that together pass what a file of records may hold
// (the sprite record limit, files.h), and naming the cell that cannot be
// encoded.
Sheet encodeSheet(const SpritePicture& picture, const Palette& colours, unsigned cellWidth, unsigned cellHeight,
                  const EncodeOptions& options, bool keepEmpty,
                  const std::function<void(size_t done, size_t total)>& progress = {});

// The sheet's index as text: comment lines starting with '#', then a line
// a cell: "NUMBER COLUMN ROW OFFSET BYTES OPAQUE", OFFSET '-' and BYTES 0
// for an empty cell without a record.
std::string sheetIndexText(const Sheet& sheet, const std::string& imageName);

// Reads an index; throws MissingInput, or InputError naming the line.
std::vector<SheetCell> readSheetIndex(const std::string& path);

}  // namespace vga13

// vga13 sprite encode|decode|info: sprite records from images and sheets,
// and back to PNG through the driver.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "tools/commands.h"
#include "tools/files.h"
#include "tools/image.h"
#include "tools/palette.h"
#include "tools/png.h"
#include "tools/progress.h"
#include "tools/sprite.h"
#include "tools/status.h"

namespace vga13::cli {
namespace {

// Gives colour i as "#RRGGBB" for the notes. An index past the palette's end keeps the initial
// "#000000": with 16 entries (48 bytes), i = 15 needs byte 47 and is read, i = 16 needs byte 50
// and is not. The buffer holds exactly seven characters and the terminator.
std::string hexColour(const Palette& p, unsigned i) {
  char s[8] = "#000000";
  if (3 * i + 2 < p.rgb.size())
    std::snprintf(s, sizeof s, "#%02X%02X%02X", p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]);
  return s;
}

// Notes go to std::cerr, so they stay out of redirected output. std::cout is flushed first to keep
// the order of messages when both streams share a terminal.
void note(const std::string& what) {
  std::cout.flush();
  std::cerr << "vga13: " << what << "\n";
}

// "INDEX" (0..255) or "#RRGGBB".
void parseTransparent(const std::string& v, PictureOptions& o) {
  // The cast matters: std::isxdigit is undefined for a negative char, which a non-ASCII byte in
  // the argument can be.
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (v.size() == 7 && v[0] == '#' && std::all_of(v.begin() + 1, v.end(), hex)) {
    const unsigned long rgb = std::stoul(v.substr(1), nullptr, 16);
    // Each narrowing to uint8_t drops the bits above the wanted byte: "#FF8000" is 0xFF8000 and
    // gives 255, 128, 0.
    o.transparentColour = std::array<uint8_t, 3>{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    return;
  }
  // The length test comes before std::stoul, so the number cannot overflow. "007" is index 7;
  // "256" passes the digit test, fails the range and falls through to the refusal below. One call
  // sets either the index or the colour, not both.
  if (!v.empty() && v.size() <= 3 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      std::stoul(v) <= 255) {
    o.transparentIndex = unsigned(std::stoul(v));
    return;
  }
  throw UsageError("--transparent: '" + v + "' is neither an index (0..255) nor a colour (#RRGGBB)");
}

// "WxH", each side within what a record holds.
std::pair<unsigned, unsigned> parseGrid(const std::string& v) {
  const size_t x = v.find_first_of("xX");
  // Returns 0 for anything unusable: empty, over five characters, a non-digit or too large. Since
  // 0 is no valid side either, one test below refuses every case. In "16x16x2" the second part is
  // "16x2", which fails on its x.
  auto side = [&](const std::string& s, unsigned most) -> unsigned {
    if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return 0;
    const unsigned n = unsigned(std::stoul(s));
    return n <= most ? n : 0;
  };
  // A missing x has to be caught before the text is split. With x at npos, x + 1 wraps to 0 and
  // both substrings would be the whole text, so "16" would be taken as 16x16.
  const unsigned w = x == std::string::npos ? 0 : side(v.substr(0, x), kMaxSpriteColumns * 8);
  const unsigned h = x == std::string::npos ? 0 : side(v.substr(x + 1), kMaxSpriteRows);
  if (w == 0 || h == 0)
    throw UsageError("--grid: '" + v + "' is not WxH with a width of 1..2040 and a height of 1..255 pixels");
  return {w, h};
}

std::vector<uint8_t> readRecordFile(const std::string& path) {
  std::vector<uint8_t> bytes = readInput(path, InputKind::SpriteRecord);
  if (bytes.empty()) throw InputError("'" + path + "': the file is empty");
  return bytes;
}

// A byte offset: decimal digits, at most 2^64 - 1.
size_t parseOffset(const std::string& v) {
  size_t n = 0;
  bool ok = !v.empty() && v.size() <= 20;
  for (char c : v) {
    // Tests whether n * 10 + digit would pass SIZE_MAX without computing it, since size_t would
    // silently wrap. With a 64-bit size_t and n = 1844674407370955161, the digit 5 gives exactly
    // the maximum and is accepted, while 6 makes the limit 1844674407370955160 and is refused.
    if (c < '0' || c > '9' || n > (SIZE_MAX - size_t(c - '0')) / 10) {
      ok = false;
      break;
    }
    n = n * 10 + size_t(c - '0');
  }
  if (!ok) throw UsageError("--offset: '" + v + "' is not a byte offset (0.." + std::to_string(SIZE_MAX) + ")");
  return n;
}

// Where to find a record in a file: at an offset, or a sheet's cell.
struct RecordChoice {
  // The options let at most one of offset and cell be set; with neither, the record is taken at
  // byte 0. They are optionals because 0 is a meaningful value for both. An empty index stands for
  // the input's path with ".idx" added.
  std::optional<size_t> offset;
  std::optional<unsigned> cell;
  std::string index;
};

// The options and the lambda keep references into c, so c must outlive the parsing of the command
// line. The callers pass a member of the shared Args that their callback holds.
void addRecordChoice(CLI::App& cmd, RecordChoice& c) {
  CLI::Option* offset = cmd.add_option_function<std::string>(
                               "--offset", [&c](const std::string& v) { c.offset = parseOffset(v); },
                               "the record starts at byte N of the file (default 0)")
                            ->type_name("N");
  CLI::Option* cell =
      cmd.add_option("--cell", c.cell, "the record of sheet cell K, found in the sheet's index")->type_name("K");
  offset->excludes(cell);
  cmd.add_option("--index", c.index, "the sheet's index (default IN.idx)")->type_name("FILE")->needs(cell);
}

// The record is a view into the byte vector given to chooseRecord, not a copy, so that vector must
// stay alive and unchanged while a Chosen is in use.
struct Chosen {
  std::span<const uint8_t> record;
  size_t offset = 0;
  SpriteRecordInfo info;
};

// Finds the record's start from the sheet index, the given offset or 0, has checkSprite validate
// what lies there, then cuts the view to the size it found. Failures are thrown as InputError,
// with the file's path added to those from checkSprite.
Chosen chooseRecord(const std::string& path, const std::vector<uint8_t>& bytes, const RecordChoice& c) {
  Chosen out;
  std::optional<SheetCell> cell;
  if (c.cell) {
    const std::string index = c.index.empty() ? path + ".idx" : c.index;
    const std::vector<SheetCell> cells = readSheetIndex(index);
    // Cells are matched by the number they carry, not by their position in the index.
    auto it = std::find_if(cells.begin(), cells.end(), [&](const SheetCell& s) { return s.number == *c.cell; });
    if (it == cells.end())
      throw InputError("'" + index + "' lists no cell " + std::to_string(*c.cell) + " (" +
                       std::to_string(cells.size()) + " cells)");
    if (it->empty) throw InputError("cell " + std::to_string(*c.cell) + " is empty: the sheet has no record for it");
    // The entry is copied because the vector it lies in ends with this block, and its size is
    // still needed after the record has been checked.
    cell = *it;
    out.offset = it->offset;
  } else if (c.offset) {
    out.offset = *c.offset;
  }
  if (out.offset >= bytes.size())
    throw InputError("'" + path + "' has " + std::to_string(bytes.size()) + " bytes; no record starts at byte " +
                     std::to_string(out.offset));
  // The view first runs to the end of the file, because the record's length is known only once
  // checkSprite has walked it. The offset test above ensures that at least one byte is there.
  out.record = std::span<const uint8_t>(bytes).subspan(out.offset);
  try {
    out.info = checkSprite(out.record, out.offset);
  } catch (const InputError& e) {
    throw InputError("'" + path + "': " + e.what());
  }
  // A wrong index can still point at something that parses as a record. Comparing the sizes
  // catches such a mismatch before the wrong picture is drawn or described.
  if (cell && cell->size != out.info.size)
    throw InputError("the index says cell " + std::to_string(cell->number) + " has " + std::to_string(cell->size) +
                     " bytes at " + std::to_string(cell->offset) + ", the record there has " +
                     std::to_string(out.info.size) + ": the index is not this file's");
  out.record = out.record.first(out.info.size);
  return out;
}

Palette choosePalette(const std::string& path) { return path.empty() ? defaultPalette() : readPalette(path); }

void addEncode(CLI::App& sprite) {
  struct Args {
    std::string in, out, palette, index;
    std::optional<std::string> transparent, grid;
    bool run = false, packed = false, reduce = false, keepEmpty = false, map = false;
  };
  // Shared between the options, which fill it during parsing, and the callback, which reads it
  // after this function has returned.
  auto a = std::make_shared<Args>();
  CLI::App* cmd = sprite.add_subcommand("encode", "encode an image, or a sheet of cells, as sprite records");
  cmd->add_option("IN", a->in, "the image: PNG, PCX, LBM, BMP or GIF")->required();
  cmd->add_option("OUT", a->out, "the record (or, with --grid, the records) to write")->required();
  CLI::Option* run = cmd->add_flag("--run", a->run, "write RunSprite records (any number of colours)");
  CLI::Option* packed =
      cmd->add_flag("--packed", a->packed, "write PackedSprite records (up to 15 colours and transparent)");
  run->excludes(packed);
  cmd->add_option("--palette", a->palette,
                  "the palette the sprite is drawn in (default: the VGA default palette): RGB images, and indexed "
                  "ones with --map, are mapped to it; an indexed image keeps its indices, and a note counts its "
                  "colours that differ from it")
      ->type_name("FILE");
  cmd->add_option("--transparent", a->transparent,
                  "this index of an indexed image, or this colour, is transparent too (colour 0 always is)")
      ->type_name("INDEX|#RRGGBB");
  cmd->add_flag("--map", a->map,
                "map an indexed image's colours to the palette as an RGB image's, instead of keeping its indices");
  cmd->add_flag("--reduce", a->reduce,
                "PackedSprite: keep the 15 most used colours, drawing the others as their nearest kept colour")
      ->needs(packed);
  CLI::Option* grid =
      cmd->add_option("--grid", a->grid, "cut the image into cells of WxH pixels, one record each")->type_name("WxH");
  cmd->add_option("--index", a->index, "with --grid: the index to write (default OUT.idx)")
      ->type_name("FILE")
      ->needs(grid);
  cmd->add_flag("--keep-empty", a->keepEmpty, "with --grid: write a record for empty cells too")->needs(grid);
  cmd->callback([a] {
    // The options exclude each other but neither is marked required, so giving none is caught
    // here.
    if (!a->run && !a->packed) throw UsageError("give --run or --packed");
    PictureOptions po;
    if (a->transparent) parseTransparent(*a->transparent, po);
    po.mapIndexed = a->map;
    std::optional<std::pair<unsigned, unsigned>> cells;
    if (a->grid) cells = parseGrid(*a->grid);
    // Stays empty without --grid; otherwise it is the given name or OUT.idx. The same string is
    // used for the path checks and for the writing, so the file that was checked is the file that
    // is written.
    const std::string index = !cells ? "" : a->index.empty() ? a->out + ".idx" : a->index;
    std::vector<NamedFile> inputs = {{"the image", a->in}};
    if (!a->palette.empty()) inputs.push_back({"--palette", a->palette});
    std::vector<NamedFile> outputs = {{"the output", a->out}};
    if (cells) outputs.push_back({a->index.empty() ? "the index" : "--index", index});
    // The path checks come before any file is decoded: an output that names an input, or the other
    // output, must not replace it. The image is also checked before the palette is read.
    requireDistinct(inputs, outputs);
    for (const NamedFile& o : outputs) checkOutput(o.path);
    checkInput(a->in, InputKind::Image);
    if (!a->palette.empty()) po.palette = readPalette(a->palette);
    const Image image = readImage(a->in);
    // Refused before any cell is converted or encoded.
    if (cells) checkSheetSize(image.width, image.height, cells->first, cells->second);
    const SpriteSource src = spriteSource(image, po);
    // What the conversion decided, said once the records are made.
    std::vector<std::string> notes;
    if (!src.zeroReplaced.empty()) {
      unsigned long n = 0;
      std::string as;
      for (const auto& [c, count] : src.zeroReplaced) {
        // Builds "colour 16 (#RRGGBB) for 12, colour 8 (...) for 3" when several colours stand in
        // for colour 0. With a single one the "for" part is left out, as it would repeat the total
        // that begins the note.
        n += count;
        as += (as.empty() ? "" : ", ") + std::string("colour ") + std::to_string(c) + " (" + hexColour(po.palette, c) +
              ")" + (src.zeroReplaced.size() > 1 ? " for " + std::to_string(count) : "");
      }
      notes.push_back(std::to_string(n) + " opaque pixel" + (n == 1 ? " is" : "s are") + " nearest to colour 0 (" +
                      hexColour(po.palette, 0) + "), which is transparent in a sprite: drawn as " + as);
    }
    if (src.coloursDiffering)
      notes.push_back(std::to_string(src.coloursDiffering) + " of the colours used differ from the " +
                      (a->palette.empty() ? "VGA default palette" : "palette") +
                      "'s: the sprite keeps the image's indices (--map maps its colours instead)");
    if (const unsigned long n = src.opaqueIndexZero)
      notes.push_back(std::to_string(n) + (n == 1 ? " pixel" : " pixels") + " of index 0 (" +
                      hexColour(src.colours, 0) + ") " + (n == 1 ? "is" : "are") +
                      " transparent: index 0 always is in a sprite, though " +
                      (src.otherTransparent ? "other entries are marked" : "the image marks nothing") +
                      " transparent (--map maps every colour to the palette, keeping them opaque)");
    EncodeOptions eo;
    eo.kind = a->packed ? SpriteKind::Packed : SpriteKind::Run;
    eo.reduce = a->reduce;
    const unsigned sideW = cells ? cells->first : image.width;
    // A record's width is a multiple of 8. For a side of 13, 7 - (13 + 7) % 8 gives 3 pixels of
    // padding and (13 + 7) / 8 * 8 gives 16. With --grid each cell is padded, not the whole image.
    if (sideW % 8)
      notes.push_back(std::string(cells ? "cells are " : "the image is ") + std::to_string(sideW) +
                      " pixels wide: padded on the right with " + std::to_string(7 - (sideW + 7) % 8) +
                      " transparent pixels to " + std::to_string((sideW + 7) / 8 * 8));
    const char* kind = spriteKindName(eo.kind);
    if (!cells) {
      const EncodedSprite e = encodeSprite(src.picture, src.colours, eo);
      if (e.pixelsChanged)
        notes.push_back("--reduce: " + std::to_string(e.coloursBefore) + " colours to " +
                        std::to_string(e.coloursAfter) + ", " + std::to_string(e.pixelsChanged) +
                        " pixels changed colour");
      // Printed only after encodeSprite has succeeded, so a refused image gives its error without
      // notes about a conversion that came to nothing.
      for (const std::string& n : notes) note(n);
      writeFile(a->out, e.bytes);
      std::cout << "wrote " << a->out << ": " << kind << " " << e.width << "x" << e.height << ", " << e.opaque
                << " opaque pixels, " << e.bytes.size() << " bytes\n";
      return;
    }
    // Cells across times cells down, the total for the progress display: a 64x48 image cut into
    // 16x16 cells gives 4 * 3 = 12. The cast makes the product a size_t.
    const size_t total = size_t(image.width / cells->first) * (image.height / cells->second);
    Progress progress("cells", total);
    const Sheet sheet = encodeSheet(src.picture, src.colours, cells->first, cells->second, eo, a->keepEmpty,
                                    [&](size_t done, size_t) { progress.update(done); });
    if (sheet.pixelsChanged)
      notes.push_back("--reduce: " + std::to_string(sheet.reducedCells) + " cell" +
                      (sheet.reducedCells == 1 ? "" : "s") + " had too many colours, " +
                      std::to_string(sheet.pixelsChanged) + " pixels changed colour");
    for (const std::string& n : notes) note(n);
    const size_t empty = size_t(std::count_if(sheet.cells.begin(), sheet.cells.end(), [](auto& c) { return c.empty; }));
    // Only the image's file name goes into the index text, without its folder, so the text does
    // not depend on where the image was when it was encoded.
    const std::string text = sheetIndexText(sheet, std::filesystem::path(a->in).filename().string());
    // The records and their index are replaced together, or neither.
    OutputSet written;
    written.add(a->out, sheet.bytes);
    written.add(index, text);
    written.commit();
    std::cout << "wrote " << a->out << ": " << sheet.cells.size() - empty << " " << kind << " records of "
              << (cells->first + 7) / 8 * 8 << "x" << cells->second << " from " << sheet.cells.size() << " cells ("
              << sheet.columns << "x" << sheet.rows << ", " << empty << " empty without a record), "
              << sheet.bytes.size() << " bytes\n";
    std::cout << "wrote " << index << ": " << sheet.cells.size() << " cells\n";
  });
}

void addDecode(CLI::App& sprite) {
  struct Args {
    HostOptions host;
    std::string in, out, palette;
    RecordChoice choice;
  };
  auto a = std::make_shared<Args>();
  CLI::App* cmd = sprite.add_subcommand("decode", "draw a sprite record through the driver into an indexed PNG");
  addHostOptions(*cmd, a->host);
  cmd->add_option("IN", a->in, "the record, or a sheet of records")->required();
  cmd->add_option("OUT", a->out, "the PNG to write (colour 0 transparent)")->required();
  cmd->add_option("--palette", a->palette, "the PNG's palette (default: the VGA default palette)")->type_name("FILE");
  addRecordChoice(*cmd, a->choice);
  cmd->callback([a] {
    checkHostOptions(a->host);
    std::vector<NamedFile> inputs = {{"the record", a->in}};
    if (!a->palette.empty()) inputs.push_back({"--palette", a->palette});
    // This default must stay the same as the one in chooseRecord. Otherwise requireDistinct would
    // compare a different file from the index that is read, and the PNG could overwrite the index.
    if (a->choice.cell) inputs.push_back({"the index", a->choice.index.empty() ? a->in + ".idx" : a->choice.index});
    if (!a->host.driverFile.empty()) inputs.push_back({"--driver", a->host.driverFile});
    requireDistinct(inputs, {{"the output", a->out}});
    checkOutput(a->out);
    Palette palette = choosePalette(a->palette);
    const std::vector<uint8_t> bytes = readRecordFile(a->in);
    const Chosen c = chooseRecord(a->in, bytes, a->choice);
    // The host is built only once the record has been found and checked, so drawSprite gets
    // exactly one validated record, without the bytes that follow it in a sheet.
    Host host(a->host);
    const SpritePicture p = drawSprite(host, c.record);
    const unsigned top = *std::max_element(p.pixels.begin(), p.pixels.end());
    // A PNG pixel must not index past its palette. With 16 entries and a highest index of 20, the
    // note names colours 16..20 and the palette grows to 3 * 21 = 63 bytes, the new ones zero.
    // This is why palette is not const.
    if (top >= palette.size()) {
      note("colours " + std::to_string(palette.size()) + ".." + std::to_string(top) + " are past the palette's " +
           std::to_string(palette.size()) + " entries: written black");
      palette.rgb.resize(3 * (top + 1), 0);
    }
    // One alpha value covers index 0 alone; in a PNG, palette entries without an alpha value are
    // opaque.
    const uint8_t alpha[1] = {0};
    writeIndexedPng(a->out, p.width, p.height, p.pixels, palette.rgb, alpha);
    std::cout << "wrote " << a->out << ": " << spriteKindName(c.info.kind) << " " << p.width << "x" << p.height << ", "
              << p.opaque() << " opaque pixels\n";
  });
}

void addInfo(CLI::App& sprite) {
  struct Args {
    std::string in;
    RecordChoice choice;
  };
  auto a = std::make_shared<Args>();
  CLI::App* cmd = sprite.add_subcommand("info", "check a sprite record and describe it");
  cmd->add_option("IN", a->in, "the record, or a sheet of records")->required();
  addRecordChoice(*cmd, a->choice);
  cmd->callback([a] {
    const std::vector<uint8_t> bytes = readRecordFile(a->in);
    const Chosen c = chooseRecord(a->in, bytes, a->choice);
    const SpriteRecordInfo& i = c.info;
    // The report is collected and printed in one piece at the end, so an error in a later step
    // leaves no half description on std::cout.
    std::ostringstream o;
    o << a->in;
    if (c.offset) o << " at byte " << c.offset;
    o << ": " << spriteKindName(i.kind) << ", " << i.columns * 8 << "x" << i.height << " pixels (" << i.columns
      << " column" << (i.columns == 1 ? "" : "s") << " of 8, " << i.height << " row" << (i.height == 1 ? "" : "s")
      << "), " << i.opaque << " opaque pixels, " << i.size << " bytes\n";
    if (i.kind == SpriteKind::Packed) {
      o << "colour table:";
      for (uint8_t v : i.table) o << ' ' << unsigned(v);
      o << "\nentries used:";
      // Bit k of entriesUsed says that the picture uses table entry k: a value of 5 lists entries
      // 0 and 2. An entry is transparent when its colour in the table is 0, whatever its position.
      for (unsigned k = 0; k < 16; ++k)
        if (i.entriesUsed >> k & 1) o << ' ' << k << (i.table[k] == 0 ? " (transparent)" : "");
      o << "\n";
    }
    if (i.type > 1) o << "type byte " << unsigned(i.type) << ": read as a PackedSprite\n";
    if (i.heightCopy != i.height)
      o << "the height's copy is " << i.heightCopy << ", not " << i.height << " (readers do not look at it)\n";
    if (i.kind == SpriteKind::Run) {
      // Decodes the record and encodes the picture again to see whether the writers would produce
      // the same bytes. The first four bytes are not compared. Passing both ends to std::equal
      // makes records of different lengths unequal instead of reading past the shorter one.
      const EncodedSprite canonical = encodeSprite(decodeSpriteLayout(c.record), {}, {});
      if (!std::equal(canonical.bytes.begin() + 4, canonical.bytes.end(), c.record.begin() + 4, c.record.end()))
        o << "not in the writers' encoding"
          << (i.emptyRuns ? " (" + std::to_string(i.emptyRuns) + " skip runs of 0 pixels)" : std::string())
          << "; theirs of this picture takes " << canonical.bytes.size() << " bytes\n";
    }
    // Shown only when neither option was given, as the record then starts at byte 0 and the size
    // difference is exactly what follows it.
    if (!a->choice.offset && !a->choice.cell && bytes.size() > i.size)
      o << bytes.size() - i.size << " bytes follow the record (a sheet? --offset and --cell choose a record)\n";
    std::cout << o.str();
  });
}

}  // namespace

void addSpriteCommand(CLI::App& app) {
  CLI::App* sprite = app.add_subcommand("sprite", "sprite records from and to images: encode, decode, info");
  // Exactly one subcommand has to follow, so a bare "sprite" is a usage error instead of doing
  // nothing.
  sprite->require_subcommand(1);
  addEncode(*sprite);
  addDecode(*sprite);
  addInfo(*sprite);
}

}  // namespace vga13::cli

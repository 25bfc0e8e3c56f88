#include "tools/sprite.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "tools/files.h"
#include "tools/status.h"

namespace vga13 {
namespace {

constexpr size_t kPackedData = 20;
constexpr unsigned kMaxEmptyRuns = 16384;

std::string str(size_t v) { return std::to_string(v); }

unsigned distance(const Palette& p, unsigned i, const uint8_t* rgb) {
  unsigned d = 0;
  for (unsigned c = 0; c < 3; ++c) {
    const int v = 3 * i + c < p.rgb.size() ? p.rgb[3 * i + c] : 0;
    d += unsigned((v - rgb[c]) * (v - rgb[c]));
  }
  return d;
}

// The nearest of the palette's entries first..size-1, ties to the lower.
unsigned nearest(const Palette& p, unsigned first, const uint8_t* rgb) {
  unsigned best = first, bestD = ~0u;
  for (unsigned i = first; i < p.size(); ++i) {
    const unsigned d = distance(p, i, rgb);
    if (d < bestD) best = i, bestD = d;
  }
  return best;
}

// The picture padded on the right with transparent pixels to whole columns.
SpritePicture padded(const SpritePicture& p) {
  const unsigned w = (p.width + 7) / 8 * 8;
  if (w == p.width) return p;
  SpritePicture out(w, p.height);
  for (unsigned y = 0; y < p.height; ++y)
    std::copy_n(p.pixels.begin() + ptrdiff_t(size_t(y) * p.width), p.width,
                out.pixels.begin() + ptrdiff_t(size_t(y) * w));
  return out;
}

std::vector<uint8_t> header(uint8_t type, const SpritePicture& p) {
  return {type, uint8_t(p.height), uint8_t(p.width / 8), uint8_t(p.height)};
}

std::vector<uint8_t> runCodes(const SpritePicture& p) {
  std::vector<uint8_t> out = header(0, p);
  for (unsigned y = 0; y < p.height; ++y) {
    for (unsigned x = 0; x < p.width;) {
      if (p.at(x, y) != 0) {
        out.push_back(p.at(x, y));
        ++x;
        continue;
      }
      unsigned n = 0;
      while (x < p.width && p.at(x, y) == 0) ++n, ++x;
      for (; n > 255; n -= 255) out.insert(out.end(), {0, 255});
      out.insert(out.end(), {0, uint8_t(n)});
    }
  }
  return out;
}

// Entry k of the table is the k-th colour met in scan order, transparent
// being colour 0; the rest stay 0xFF. Returns the number of colours met.
unsigned packedTable(const SpritePicture& p, std::array<uint8_t, 16>& table, std::array<int, 256>& index) {
  table.fill(0xFF);
  index.fill(-1);
  unsigned k = 0;
  for (uint8_t v : p.pixels) {
    if (index[v] >= 0) continue;
    if (k < 16) table[k] = v;
    index[v] = int(k++);
  }
  return k;
}

// Keeps the `keep` most used opaque colours (ties to the lower colour) and
// draws every other as its nearest kept colour by RGB (ties to the lower).
unsigned long reduceColours(SpritePicture& p, const Palette& colours, unsigned keep) {
  std::array<unsigned long, 256> count{};
  for (uint8_t v : p.pixels) ++count[v];
  std::vector<unsigned> used;
  for (unsigned v = 1; v < 256; ++v)
    if (count[v]) used.push_back(v);
  std::stable_sort(used.begin(), used.end(), [&](unsigned a, unsigned b) { return count[a] > count[b]; });
  std::vector<unsigned> kept(used.begin(), used.begin() + std::min<size_t>(keep, used.size()));
  std::sort(kept.begin(), kept.end());
  std::array<uint8_t, 256> to{};
  for (unsigned v = 0; v < 256; ++v) to[v] = uint8_t(v);
  Palette keptColours;
  for (unsigned v : kept)
    for (unsigned c = 0; c < 3; ++c)
      keptColours.rgb.push_back(3 * v + c < colours.rgb.size() ? colours.rgb[3 * v + c] : 0);
  for (size_t i = keep; i < used.size(); ++i) {
    const unsigned v = used[i];
    uint8_t rgb[3];
    for (unsigned c = 0; c < 3; ++c) rgb[c] = 3 * v + c < colours.rgb.size() ? colours.rgb[3 * v + c] : 0;
    to[v] = uint8_t(kept[nearest(keptColours, 0, rgb)]);
  }
  unsigned long changed = 0;
  for (uint8_t& v : p.pixels)
    if (to[v] != v) v = to[v], ++changed;
  return changed;
}

std::vector<uint8_t> packedBytes(const SpritePicture& p, const std::array<uint8_t, 16>& table,
                                 const std::array<int, 256>& index) {
  std::vector<uint8_t> out = header(1, p);
  out.insert(out.end(), table.begin(), table.end());
  for (size_t i = 0; i < p.pixels.size(); i += 2)
    out.push_back(uint8_t(index[p.pixels[i]] << 4 | index[p.pixels[i + 1]]));
  return out;
}

[[noreturn]] void malformed(const std::string& what) { throw InputError("malformed sprite record: " + what); }

}  // namespace

const char* spriteKindName(SpriteKind kind) { return kind == SpriteKind::Run ? "RunSprite" : "PackedSprite"; }

unsigned long SpritePicture::opaque() const {
  return (unsigned long)std::count_if(pixels.begin(), pixels.end(), [](uint8_t v) { return v != 0; });
}

SpritePicture SpritePicture::cut(unsigned x, unsigned y, unsigned w, unsigned h) const {
  SpritePicture out(w, h);
  for (unsigned j = 0; j < h; ++j)
    std::copy_n(pixels.begin() + ptrdiff_t(size_t(y + j) * width + x), w,
                out.pixels.begin() + ptrdiff_t(size_t(j) * w));
  return out;
}

namespace {

SpriteSource keepIndices(const Image& image, const PictureOptions& options) {
  SpriteSource s;
  s.picture = SpritePicture(image.width, image.height);
  const size_t n = image.colours();
  std::array<bool, 256> clear{};
  bool clearElsewhere = false;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* rgb = &image.palette[3 * i];
    clear[i] = i == 0 || (i < image.alpha.size() && image.alpha[i] < 128) || options.transparentIndex == i ||
               (options.transparentColour && std::equal(rgb, rgb + 3, options.transparentColour->begin()));
    if (i != 0 && clear[i]) clearElsewhere = true;
  }
  const bool zeroOpaque = image.alpha.empty() || image.alpha[0] >= 128;
  std::array<bool, 256> used{};
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint8_t v = image.pixels[i];
    s.picture.pixels[i] = clear[v] ? 0 : v;
    used[v] = true;
    if (v == 0 && zeroOpaque) ++s.opaqueIndexZero;
  }
  s.otherTransparent = clearElsewhere;
  // The same colour on the DAC: equal 6-bit intensities.
  const Palette& pal = options.palette;
  for (size_t v = 0; v < n; ++v) {
    if (!used[v] || clear[v]) continue;
    bool same = v < pal.size();
    for (unsigned c = 0; c < 3 && same; ++c) same = to6(image.palette[3 * v + c]) == to6(pal.rgb[3 * v + c]);
    if (!same) ++s.coloursDiffering;
  }
  s.colours.rgb = image.palette;
  return s;
}

SpriteSource mapColours(const Image& image, const PictureOptions& options) {
  SpriteSource s;
  s.picture = SpritePicture(image.width, image.height);
  const Palette& pal = options.palette;
  if (pal.size() < 2) throw InputError("the palette has no colour but 0, which a sprite cannot draw");
  // Colour by RGB; bit 8 marks a colour that stands in for colour 0.
  std::unordered_map<uint32_t, uint16_t> memo;
  for (size_t i = 0; i < s.picture.pixels.size(); ++i) {
    uint8_t px[4];
    if (image.indexed) {
      const uint8_t v = image.pixels[i];
      std::copy_n(&image.palette[3 * size_t(v)], 3, px);
      px[3] = options.transparentIndex == v ? 0 : v < image.alpha.size() ? image.alpha[v] : 255;
    } else {
      std::copy_n(&image.pixels[4 * i], 4, px);
    }
    if (px[3] < 128 || (options.transparentColour && std::equal(px, px + 3, options.transparentColour->begin())))
      continue;
    const uint32_t key = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    auto it = memo.find(key);
    if (it == memo.end()) {
      unsigned c = nearest(pal, 0, px);
      if (c == 0) c = nearest(pal, 1, px) | 0x100;
      it = memo.emplace(key, uint16_t(c)).first;
    }
    s.picture.pixels[i] = uint8_t(it->second);
    if (it->second & 0x100) ++s.zeroReplaced[uint8_t(it->second)];
  }
  s.colours = pal;
  return s;
}

}  // namespace

SpriteSource spriteSource(const Image& image, const PictureOptions& options) {
  if (options.transparentIndex && !image.indexed)
    throw InputError("--transparent " + str(*options.transparentIndex) + ": an index needs an indexed image; this " +
                     image.format + " is RGB, give a colour (#RRGGBB)");
  const size_t n = image.colours();
  if (options.transparentIndex && *options.transparentIndex >= n)
    throw InputError("--transparent " + str(*options.transparentIndex) + ": the image's palette has " + str(n) +
                     " colours (0.." + str(n - 1) + ")");
  return image.indexed && !options.mapIndexed ? keepIndices(image, options) : mapColours(image, options);
}

EncodedSprite encodeSprite(const SpritePicture& picture, const Palette& colours, const EncodeOptions& options) {
  if (picture.width == 0 || picture.height == 0) throw InputError("the sprite has no pixels");
  if (picture.width > kMaxSpriteColumns * 8)
    throw InputError("the sprite is " + str(picture.width) + " pixels wide; a record holds at most " +
                     str(kMaxSpriteColumns * 8) + " (255 columns of 8)");
  if (picture.height > kMaxSpriteRows)
    throw InputError("the sprite is " + str(picture.height) + " pixels high; a record holds at most " +
                     str(kMaxSpriteRows) + " rows");
  SpritePicture p = padded(picture);
  EncodedSprite e;
  e.width = p.width;
  e.height = p.height;
  if (options.kind == SpriteKind::Run) {
    e.bytes = runCodes(p);
  } else {
    const size_t size = kPackedData + p.pixels.size() / 2;
    if (size > kMaxSpriteBytes)
      throw InputError("the PackedSprite of " + str(p.width) + "x" + str(p.height) + " would take " + str(size) +
                       " bytes, more than the " + str(kMaxSpriteBytes) + " a record may have");
    std::array<uint8_t, 16> table;
    std::array<int, 256> index;
    const unsigned met = packedTable(p, table, index);
    if (met > 16) {
      const bool clear = index[0] >= 0;
      const unsigned keep = clear ? 15 : 16;
      const unsigned opaqueColours = met - (clear ? 1 : 0);
      if (!options.reduce)
        throw InputError("the sprite has " + str(opaqueColours) + " colours" + (clear ? " and transparent" : "") +
                         "; a PackedSprite holds at most " + str(keep) + (clear ? " and transparent" : "") +
                         " (--reduce keeps the " + str(keep) + " most used)");
      e.coloursBefore = opaqueColours;
      e.coloursAfter = keep;
      e.pixelsChanged = reduceColours(p, colours, keep);
      packedTable(p, table, index);
    }
    e.bytes = packedBytes(p, table, index);
  }
  if (e.bytes.size() > kMaxSpriteBytes)
    throw InputError("the " + std::string(spriteKindName(options.kind)) + " of " + str(p.width) + "x" + str(p.height) +
                     " would take " + str(e.bytes.size()) + " bytes, more than the " + str(kMaxSpriteBytes) +
                     " a record may have" +
                     (options.kind == SpriteKind::Run
                          ? " (a PackedSprite of it takes " + str(kPackedData + p.pixels.size() / 2) + ")"
                          : std::string()));
  e.opaque = p.opaque();
  return e;
}

SpriteRecordInfo checkSprite(std::span<const uint8_t> bytes, size_t base) {
  auto at = [&](size_t off) { return "byte " + str(base + off); };
  if (bytes.size() < 4)
    malformed("truncated: the 4-byte header has " + str(bytes.size()) + " byte" + (bytes.size() == 1 ? "" : "s"));
  SpriteRecordInfo info;
  info.type = bytes[0];
  info.kind = info.type == 0 ? SpriteKind::Run : SpriteKind::Packed;
  info.height = bytes[1];
  info.columns = bytes[2];
  info.heightCopy = bytes[3];
  if (info.height == 0) malformed(at(1) + ": height 0; a record has 1 to 255 rows");
  if (info.columns == 0) malformed(at(2) + ": width 0; a record has 1 to 255 columns");
  const unsigned w = info.columns * 8;
  if (info.kind == SpriteKind::Packed) {
    info.size = kPackedData + size_t(info.height) * info.columns * 4;
    if (info.size > kMaxSpriteBytes)
      malformed("a PackedSprite of " + str(w) + "x" + str(info.height) + " takes " + str(info.size) +
                " bytes, more than the " + str(kMaxSpriteBytes) + " a record may have");
    if (bytes.size() < info.size)
      malformed("truncated: the PackedSprite of " + str(w) + "x" + str(info.height) + " takes " + str(info.size) +
                " bytes, " + str(bytes.size()) + " are there");
    std::copy_n(bytes.begin() + 4, 16, info.table.begin());
    for (size_t i = kPackedData; i < info.size; ++i) {
      info.opaque += (info.table[bytes[i] >> 4] != 0) + (info.table[bytes[i] & 15] != 0);
      info.entriesUsed |= uint16_t(1u << (bytes[i] >> 4) | 1u << (bytes[i] & 15));
    }
    return info;
  }
  const size_t end = std::min(bytes.size(), kMaxSpriteBytes);
  size_t p = 4;
  for (unsigned row = 0; row < info.height; ++row) {
    for (unsigned x = 0; x < w;) {
      if (p >= end)
        malformed((bytes.size() > kMaxSpriteBytes
                       ? "row " + str(row) + " passes the " + str(kMaxSpriteBytes) + " bytes a record may have"
                       : "truncated: row " + str(row) + " ends after " + str(x) + " of its " + str(w) +
                             " pixels, at the data's end (" + at(p) + ")"));
      if (bytes[p] != 0) {
        ++info.opaque, ++x, ++p;
        continue;
      }
      if (p + 1 >= end)
        malformed(bytes.size() > kMaxSpriteBytes
                      ? "row " + str(row) + " passes the " + str(kMaxSpriteBytes) + " bytes a record may have"
                      : "truncated: the skip run at " + at(p) + " has no count");
      const unsigned n = bytes[p + 1];
      if (x + n > w)
        malformed("row " + str(row) + ": the skip run of " + str(n) + " at " + at(p) + " passes the row's end by " +
                  str(x + n - w) + " pixels");
      if (n == 0 && ++info.emptyRuns >= kMaxEmptyRuns)
        malformed(str(kMaxEmptyRuns) + " skip runs of 0 pixels (the last at " + at(p) +
                  "); the driver stops drawing at that many");
      x += n;
      p += 2;
    }
  }
  info.size = p;
  return info;
}

SpritePicture decodeSpriteLayout(std::span<const uint8_t> bytes) {
  const SpriteRecordInfo info = checkSprite(bytes);
  SpritePicture out(info.columns * 8, info.height);
  if (info.kind == SpriteKind::Packed) {
    for (size_t i = 0; i < out.pixels.size(); ++i) {
      const uint8_t b = bytes[kPackedData + i / 2];
      out.pixels[i] = info.table[i % 2 ? b & 15 : b >> 4];
    }
    return out;
  }
  size_t p = 4, i = 0;
  while (i < out.pixels.size()) {
    if (bytes[p] != 0) {
      out.pixels[i++] = bytes[p++];
    } else {
      i += bytes[p + 1];
      p += 2;
    }
  }
  return out;
}

SpritePicture drawSprite(Host& host, std::span<const uint8_t> record) {
  const SpriteRecordInfo info = checkSprite(record);
  // At offset 0 of a block of its own in the host's far memory.
  const FarPointer at = host.place(record.first(info.size));
  struct Release {
    Host& host;
    FarPointer at;
    ~Release() { host.release(at); }
  } release{host, at};
  host.setSpriteClip(0, 40, 0, 200);
  std::span<uint8_t> page = host.pageBytes(0);
  SpritePicture out(info.columns * 8, info.height);
  for (unsigned ty = 0; ty < out.height; ty += 200) {
    for (unsigned tx = 0; tx < out.width; tx += 320) {
      std::fill(page.begin(), page.end(), 0);
      host.drawSprite(0, at, int16_t(-int(tx)), int16_t(-int(ty)));
      const unsigned w = std::min(320u, out.width - tx), h = std::min(200u, out.height - ty);
      for (unsigned y = 0; y < h; ++y) std::copy_n(&page[size_t(y) * 320], w, &out.at(tx, ty + y));
    }
  }
  return out;
}

void checkSheetSize(unsigned width, unsigned height, unsigned cellWidth, unsigned cellHeight) {
  if (cellWidth == 0 || cellHeight == 0) throw InputError("a cell has no pixels");
  if (width < cellWidth || height < cellHeight)
    throw InputError("the image is " + str(width) + "x" + str(height) + ", smaller than one " + str(cellWidth) + "x" +
                     str(cellHeight) + " cell");
  if (width % cellWidth || height % cellHeight)
    throw InputError("the image is " + str(width) + "x" + str(height) + ", not a whole number of " + str(cellWidth) +
                     "x" + str(cellHeight) + " cells (" + str(width % cellWidth) + " pixels over on the right, " +
                     str(height % cellHeight) + " at the bottom)");
  const size_t cells = size_t(width / cellWidth) * (height / cellHeight);
  if (cells > kMaxSheetCells)
    throw InputError("the image is " + str(width) + "x" + str(height) + ": " + str(width / cellWidth) + "x" +
                     str(height / cellHeight) + " = " + str(cells) + " cells of " + str(cellWidth) + "x" +
                     str(cellHeight) + ", more than a sheet may have (" + str(kMaxSheetCells) + ")");
}

Sheet encodeSheet(const SpritePicture& picture, const Palette& colours, unsigned cellWidth, unsigned cellHeight,
                  const EncodeOptions& options, bool keepEmpty,
                  const std::function<void(size_t done, size_t total)>& progress) {
  checkSheetSize(picture.width, picture.height, cellWidth, cellHeight);
  Sheet s;
  s.kind = options.kind;
  s.cellWidth = cellWidth;
  s.cellHeight = cellHeight;
  s.columns = picture.width / cellWidth;
  s.rows = picture.height / cellHeight;
  const size_t total = size_t(s.columns) * s.rows;
  s.cells.reserve(total);
  for (unsigned row = 0; row < s.rows; ++row) {
    for (unsigned col = 0; col < s.columns; ++col) {
      SheetCell c;
      c.number = unsigned(s.cells.size());
      c.column = col;
      c.row = row;
      const SpritePicture cell = picture.cut(col * cellWidth, row * cellHeight, cellWidth, cellHeight);
      c.opaque = cell.opaque();
      c.empty = c.opaque == 0 && !keepEmpty;
      if (!c.empty) {
        EncodedSprite e;
        try {
          e = encodeSprite(cell, colours, options);
        } catch (const InputError& err) {
          throw InputError("cell " + str(c.number) + " (column " + str(col) + ", row " + str(row) + "): " + err.what());
        }
        s.bytes.resize((s.bytes.size() + kSheetAlign - 1) / kSheetAlign * kSheetAlign, 0);
        c.offset = s.bytes.size();
        c.size = e.bytes.size();
        c.opaque = e.opaque;
        if (c.offset + e.bytes.size() > inputLimit(InputKind::SpriteRecord))
          throw InputError("cell " + str(c.number) + " (column " + str(col) + ", row " + str(row) +
                           "): the records pass " + str(inputLimit(InputKind::SpriteRecord) >> 20) +
                           " MiB, more than a file of records may hold");
        s.bytes.insert(s.bytes.end(), e.bytes.begin(), e.bytes.end());
        if (e.pixelsChanged) ++s.reducedCells, s.pixelsChanged += e.pixelsChanged;
      }
      s.cells.push_back(c);
      if (progress) progress(s.cells.size(), total);
    }
  }
  return s;
}

std::string sheetIndexText(const Sheet& sheet, const std::string& imageName) {
  std::ostringstream o;
  o << "# vga13 sprite sheet index: " << imageName << ", " << sheet.columns << "x" << sheet.rows << " cells of "
    << sheet.cellWidth << "x" << sheet.cellHeight << " pixels, " << spriteKindName(sheet.kind)
    << " records at multiples of " << kSheetAlign << " bytes\n";
  o << "# cell column row offset bytes opaque (offset - and bytes 0: an empty cell, no record)\n";
  for (const SheetCell& c : sheet.cells) {
    o << c.number << ' ' << c.column << ' ' << c.row << ' ';
    if (c.empty) o << "- 0 0\n";
    else o << c.offset << ' ' << c.size << ' ' << c.opaque << '\n';
  }
  return o.str();
}

std::vector<SheetCell> readSheetIndex(const std::string& path) {
  const std::vector<uint8_t> bytes = readInput(path, InputKind::SheetIndex);
  std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (all.starts_with("\xEF\xBB\xBF")) all.remove_prefix(3);  // a UTF-8 byte order mark
  std::istringstream in{std::string(all)};
  std::vector<SheetCell> cells;
  std::string line;
  for (unsigned n = 1; std::getline(in, line); ++n) {
    auto bad = [&](const std::string& what) -> InputError { return InputError(path + ":" + str(n) + ": " + what); };
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() != 6) throw bad("expected 6 fields (cell column row offset bytes opaque), found " + str(f.size()));
    auto number = [&](const std::string& w, const char* what) -> unsigned long long {
      if (w.empty() || w.size() > 18 ||
          !std::all_of(w.begin(), w.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        throw bad(std::string(what) + " '" + w + "' is not a number");
      return std::stoull(w);
    };
    auto small = [&](const std::string& w, const char* what) -> unsigned {
      const unsigned long long v = number(w, what);
      if (v > 0xFFFFFFFFull) throw bad(std::string(what) + " " + w + " is above 4294967295");
      return unsigned(v);
    };
    SheetCell c;
    c.number = small(f[0], "cell");
    c.column = small(f[1], "column");
    c.row = small(f[2], "row");
    c.empty = f[3] == "-";
    if (!c.empty) c.offset = size_t(number(f[3], "offset"));
    c.size = size_t(number(f[4], "bytes"));
    c.opaque = (unsigned long)number(f[5], "opaque");
    if (c.empty && c.size != 0) throw bad("an empty cell ('-') has 0 bytes");
    cells.push_back(c);
  }
  return cells;
}

}  // namespace vga13

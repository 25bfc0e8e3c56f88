// PSF and BDF readers. No Debian library reads PSF; FreeType reads BDF but
// reports a malformed file only as an invalid format, so both formats, a few
// fixed fields and a line-based text, are read here, where every fault can be
// named. Decompression is zlib's.
#include "tools/font.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "driver/text/font.h"

namespace vga13 {
namespace {

namespace layout = drv::font;

// One glyph: height rows of rowBytes(width) bytes, leftmost pixel in bit 7,
// bits beyond the width clear.
using Bitmap = std::vector<uint8_t>;

[[noreturn]] void fail(const std::string& name, const std::string& what) { throw FontError(name + ": " + what); }

void checkSize(const std::string& name, unsigned width, unsigned height) {
  if (width == 0 || width > layout::kMaxWidth) fail(name, "glyph width " + std::to_string(width) + " is not 1..24");
  if (height == 0) fail(name, "glyph height is 0");
  if (height > 255) fail(name, "glyph height " + std::to_string(height) + " is more than 255");
}

// Lays out codes 0..127; a code without a glyph gets a blank one.
DriverFont layOut(const std::string& name, unsigned width, unsigned height,
                  const std::vector<std::optional<Bitmap>>& codes) {
  const unsigned n = layout::rowBytes(uint16_t(width));
  DriverFont f;
  f.width = width;
  f.height = height;
  f.bytes.assign(layout::kHeaderSize, 0);
  f.bytes[layout::kHeight] = uint8_t(height);
  f.bytes[layout::kWidth] = uint8_t(width);
  std::map<std::string, uint16_t> placed;  // bitmap bytes to where they lie
  const Bitmap blank(size_t(height) * n, 0);
  for (unsigned k = 0; k < layout::kCodes; ++k) {
    const Bitmap& glyph = k < codes.size() && codes[k] ? *codes[k] : blank;
    if (k < codes.size() && codes[k]) ++f.mapped;
    auto [it, isNew] = placed.try_emplace(std::string(glyph.begin(), glyph.end()), uint16_t(f.bytes.size()));
    if (isNew) {
      if (f.bytes.size() + glyph.size() > 0x10000)
        fail(name, "the converted font does not fit in 64 KiB (height " + std::to_string(height) + ")");
      f.bytes.insert(f.bytes.end(), glyph.begin(), glyph.end());
      ++f.bitmaps;
    }
    f.bytes[layout::kGlyphTable + 2 * k] = uint8_t(it->second);
    f.bytes[layout::kGlyphTable + 2 * k + 1] = uint8_t(it->second >> 8);
  }
  return f;
}

uint32_t le32(std::span<const uint8_t> d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// Glyph i of a PSF font's glyph data, with the bits beyond the width cleared.
Bitmap psfGlyph(std::span<const uint8_t> glyphs, unsigned i, unsigned width, unsigned height) {
  const unsigned n = layout::rowBytes(uint16_t(width));
  Bitmap b(glyphs.begin() + size_t(i) * height * n, glyphs.begin() + size_t(i + 1) * height * n);
  const uint8_t lastMask = uint8_t(0xFF00 >> (width - 8 * (n - 1)));
  for (unsigned r = 0; r < height; ++r) b[r * n + n - 1] &= lastMask;
  return b;
}

// Picks each code's glyph: through the Unicode table (code k is the first
// glyph that lists U+k on its own), or glyph k without one.
DriverFont psfCodes(const std::string& name, std::span<const uint8_t> glyphData, unsigned count, unsigned width,
                    unsigned height, const std::vector<std::vector<uint32_t>>* table) {
  std::vector<std::optional<Bitmap>> codes(layout::kCodes);
  if (!table) {
    for (unsigned k = 0; k < layout::kCodes && k < count; ++k) codes[k] = psfGlyph(glyphData, k, width, height);
    return layOut(name, width, height, codes);
  }
  // One pass over the table in glyph order: the first glyph to list a code
  // keeps it.
  for (unsigned g = 0; g < count; ++g)
    for (uint32_t k : (*table)[g])
      if (k < layout::kCodes && !codes[k]) codes[k] = psfGlyph(glyphData, g, width, height);
  return layOut(name, width, height, codes);
}

std::string sizeText(uint64_t need, uint64_t have) {
  return "needs " + std::to_string(need) + " bytes, the file has " + std::to_string(have);
}

DriverFont readPsf1(std::span<const uint8_t> d, const std::string& name) {
  if (d.size() < 4) fail(name, "file ends inside the PSF1 header");
  const uint8_t mode = d[2];
  const unsigned height = d[3], count = (mode & 1) ? 512 : 256;
  checkSize(name, 8, height);
  const size_t glyphEnd = 4 + size_t(count) * height;
  if (d.size() < glyphEnd)
    fail(name, "file ends inside the glyph data (" + std::to_string(count) + " glyphs of " + std::to_string(height) +
                   " bytes " + sizeText(glyphEnd, d.size()) + ")");
  std::span<const uint8_t> glyphs = d.subspan(4, glyphEnd - 4);
  if (!(mode & 6)) return psfCodes(name, glyphs, count, 8, height, nullptr);
  // Unicode table: per glyph, 16-bit code points up to 0xFFFF; from a
  // 0xFFFE on, sequences that this conversion does not use.
  std::vector<std::vector<uint32_t>> table(count);
  size_t at = glyphEnd;
  for (unsigned g = 0; g < count; ++g) {
    bool sequences = false;
    for (;;) {
      if (at + 2 > d.size()) fail(name, "the Unicode table ends inside the entry of glyph " + std::to_string(g));
      uint16_t u = uint16_t(d[at] | d[at + 1] << 8);
      at += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) sequences = true;
      else if (!sequences) table[g].push_back(u);
    }
  }
  return psfCodes(name, glyphs, count, 8, height, &table);
}

DriverFont readPsf2(std::span<const uint8_t> d, const std::string& name) {
  if (d.size() < 32) fail(name, "file ends inside the PSF2 header");
  const uint32_t version = le32(d, 4), headerSize = le32(d, 8), flags = le32(d, 12), count = le32(d, 16),
                 charSize = le32(d, 20), height = le32(d, 24), width = le32(d, 28);
  if (version != 0) fail(name, "unknown PSF2 version " + std::to_string(version));
  if (headerSize < 32) fail(name, "PSF2 header size " + std::to_string(headerSize) + " is less than 32");
  if (count == 0) fail(name, "the font has no glyphs");
  if (count > 0x100000) fail(name, "glyph count " + std::to_string(count) + " is implausible");
  checkSize(name, width, height);
  if (charSize != height * layout::rowBytes(uint16_t(width)))
    fail(name, "glyph size " + std::to_string(charSize) + " does not match height " + std::to_string(height) +
                   " and width " + std::to_string(width));
  // 64-bit: header size and glyph data may come to more than a 32-bit size_t.
  const uint64_t glyphEnd = uint64_t(headerSize) + uint64_t(count) * charSize;
  if (d.size() < glyphEnd)
    fail(name, "file ends inside the glyph data (" + std::to_string(count) + " glyphs of " + std::to_string(charSize) +
                   " bytes " + sizeText(glyphEnd, d.size()) + ")");
  std::span<const uint8_t> glyphs = d.subspan(headerSize, size_t(glyphEnd - headerSize));
  if (!(flags & 1)) return psfCodes(name, glyphs, count, width, height, nullptr);
  // Unicode table: per glyph, UTF-8 characters up to a byte 0xFF; from a
  // byte 0xFE on, sequences that this conversion does not use.
  std::vector<std::vector<uint32_t>> table(count);
  size_t at = size_t(glyphEnd);
  for (uint32_t g = 0; g < count; ++g) {
    bool sequences = false;
    for (;;) {
      if (at >= d.size()) fail(name, "the Unicode table ends inside the entry of glyph " + std::to_string(g));
      uint8_t b = d[at];
      if (b == 0xFF) {
        ++at;
        break;
      }
      if (b == 0xFE) {
        sequences = true;
        ++at;
        continue;
      }
      unsigned len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
      if (len == 0 || at + len > d.size()) fail(name, "bad UTF-8 in the Unicode table at byte " + std::to_string(at));
      uint32_t u = len == 1 ? b : b & (0x7F >> len);
      for (unsigned i = 1; i < len; ++i) {
        if ((d[at + i] & 0xC0) != 0x80) fail(name, "bad UTF-8 in the Unicode table at byte " + std::to_string(at));
        u = u << 6 | (d[at + i] & 0x3F);
      }
      at += len;
      if (!sequences) table[g].push_back(u);
    }
  }
  return psfCodes(name, glyphs, count, width, height, &table);
}

// --- BDF ----------------------------------------------------------------------------

class BdfReader {
 public:
  BdfReader(std::span<const uint8_t> d, const std::string& name) : in_(std::string(d.begin(), d.end())), name_(name) {}

  DriverFont read() {
    std::vector<std::string> w = next();
    if (w.empty() || w[0] != "STARTFONT") bad("expected STARTFONT");
    bool haveBox = false;
    int64_t fbbW = 0, fbbH = 0, fbbX = 0, fbbY = 0;
    std::vector<std::optional<Bitmap>> codes(layout::kCodes);
    for (;;) {
      w = next();
      if (w.empty()) fail(name_, "file ends without ENDFONT");
      if (w[0] == "FONTBOUNDINGBOX") {
        expectWords(w, 5);
        fbbW = ranged(w[1], kOffsets, "FONTBOUNDINGBOX width");
        fbbH = ranged(w[2], kOffsets, "FONTBOUNDINGBOX height");
        fbbX = ranged(w[3], kOffsets, "FONTBOUNDINGBOX x offset");
        fbbY = ranged(w[4], kOffsets, "FONTBOUNDINGBOX y offset");
        if (fbbW <= 0 || fbbW > int64_t(layout::kMaxWidth))
          bad("glyph width " + std::to_string(fbbW) + " is not 1..24");
        if (fbbH <= 0 || fbbH > 255) bad("glyph height " + std::to_string(fbbH) + " is not 1..255");
        haveBox = true;
      } else if (w[0] == "STARTCHAR") {
        if (!haveBox) bad("STARTCHAR before FONTBOUNDINGBOX");
        readChar(w.size() > 1 ? w[1] : "?", codes, fbbW, fbbH, fbbX, fbbY);
      } else if (w[0] == "ENDFONT") {
        break;
      }
    }
    if (!haveBox) fail(name_, "no FONTBOUNDINGBOX");
    return layOut(name_, unsigned(fbbW), unsigned(fbbH), codes);
  }

 private:
  std::vector<std::string> next() {
    std::string line;
    while (std::getline(in_, line)) {
      ++lineNo_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::istringstream s(line);
      std::vector<std::string> w;
      for (std::string x; s >> x;) w.push_back(x);
      if (!w.empty() && w[0] != "COMMENT") return w;
    }
    return {};
  }
  [[noreturn]] void bad(const std::string& what) { fail(name_, "line " + std::to_string(lineNo_) + ": " + what); }
  void expectWords(const std::vector<std::string>& w, size_t n) {
    if (w.size() != n) bad(w[0] + " takes " + std::to_string(n - 1) + " numbers");
  }
  // A decimal number as wide as int64_t holds.
  int64_t number(const std::string& s) {
    const char* from = s.data() + (s.size() > 1 && s[0] == '+' && s[1] != '-' ? 1 : 0);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(from, s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) bad("bad number '" + s + "'");
    return v;
  }
  // Sizes and offsets are kept to these ranges, so that no sum or difference
  // of them comes near the limits of the arithmetic placing a glyph.
  struct Range {
    int64_t lo, hi;
  };
  static constexpr Range kOffsets{-32768, 32767}, kSizes{0, 32767};
  int64_t ranged(const std::string& s, Range r, const std::string& what) {
    const int64_t v = number(s);
    if (v < r.lo || v > r.hi) bad(what + " " + s + " is not " + std::to_string(r.lo) + ".." + std::to_string(r.hi));
    return v;
  }

  // One glyph, from STARTCHAR (already read) to ENDCHAR.
  void readChar(const std::string& charName, std::vector<std::optional<Bitmap>>& codes, int64_t fbbW, int64_t fbbH,
                int64_t fbbX, int64_t fbbY) {
    const std::string what = "glyph '" + charName + "'";
    std::optional<int64_t> encoding;
    bool haveBox = false;
    int64_t w = 0, h = 0, x = 0, y = 0;
    for (;;) {
      std::vector<std::string> words = next();
      if (words.empty()) fail(name_, "file ends inside " + what);
      if (words[0] == "ENCODING") {
        if (words.size() < 2) bad("ENCODING without a number");
        encoding = number(words[1]);
      } else if (words[0] == "BBX") {
        expectWords(words, 5);
        w = ranged(words[1], kSizes, "BBX width");
        h = ranged(words[2], kSizes, "BBX height");
        x = ranged(words[3], kOffsets, "BBX x offset");
        y = ranged(words[4], kOffsets, "BBX y offset");
        haveBox = true;
      } else if (words[0] == "BITMAP") {
        if (!encoding) bad(what + " has no ENCODING");
        if (!haveBox) bad(what + " has no BBX");
        const int64_t col = x - fbbX, top = (fbbH + fbbY) - (y + h);
        if (w > 0 && h > 0 && (col < 0 || col + w > fbbW || top < 0 || top + h > fbbH))
          bad(what + " does not fit in the FONTBOUNDINGBOX");
        const unsigned n = layout::rowBytes(uint16_t(fbbW)), hexDigits = 2 * ((unsigned(w) + 7) / 8);
        Bitmap b(size_t(fbbH) * n, 0);
        for (int64_t r = 0; r < h; ++r) {
          std::vector<std::string> row = next();
          if (row.empty()) fail(name_, "file ends inside the bitmap of " + what);
          if (row[0] == "ENDCHAR")
            bad(what + " has " + std::to_string(r) + " bitmap rows, its BBX height is " + std::to_string(h));
          if (row.size() != 1 || row[0].size() < hexDigits || row[0].size() % 2 ||
              row[0].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            bad(what + ": bitmap row " + std::to_string(r) + " is not " + std::to_string(hexDigits) + " hex digits");
          for (int64_t c = 0; c < w; ++c) {
            int digit = std::stoi(row[0].substr(size_t(c / 4), 1), nullptr, 16);
            if (digit >> (3 - c % 4) & 1) {
              const size_t px = size_t(col + c);
              b[size_t(top + r) * n + px / 8] |= uint8_t(0x80 >> (px % 8));
            }
          }
        }
        std::vector<std::string> end = next();
        if (end.empty() || end[0] != "ENDCHAR")
          bad(what + " has more bitmap rows than its BBX height " + std::to_string(h));
        if (*encoding >= 0 && *encoding < int64_t(layout::kCodes) && !codes[size_t(*encoding)])
          codes[size_t(*encoding)] = std::move(b);
        return;
      } else if (words[0] == "ENDCHAR") {
        bad(what + " has no BITMAP");
      }
    }
  }

  std::istringstream in_;
  std::string name_;
  unsigned lineNo_ = 0;
};

}  // namespace

DriverFont convertFont(std::span<const uint8_t> d, const std::string& name) {
  if (d.size() >= 2 && d[0] == 0x36 && d[1] == 0x04) return readPsf1(d, name);
  if (d.size() >= 4 && le32(d, 0) == 0x864AB572u) return readPsf2(d, name);
  static const std::string kBdf = "STARTFONT";
  if (d.size() >= kBdf.size() && std::equal(kBdf.begin(), kBdf.end(), d.begin())) return BdfReader(d, name).read();
  if (d.empty()) fail(name, "the file is empty");
  fail(name, "not a PSF (version 1 or 2) or BDF font");
}

DriverFont convertFontFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw FontError(path + ": is a folder, not a font file");
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) throw FontError(path + ": cannot open the file");
  // zlib's last error, without the file name it puts in front.
  auto zlibError = [&](int& code) {
    std::string why = gzerror(in, &code);
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
    return why;
  };
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  for (;;) {
    // gzread answers 0, not -1, when the input ends inside a gzip stream
    // (its data or its CRC and length trailer): gzerror tells that end from
    // the true one.
    const int got = gzread(in, buf, sizeof buf);
    if (got > 0) {
      data.insert(data.end(), buf, buf + got);
      if (data.size() > (64u << 20)) {
        gzclose(in);
        throw FontError(path + ": larger than 64 MiB, not a console font");
      }
      continue;
    }
    int code = Z_OK;
    const std::string why = zlibError(code);
    if (code == Z_OK) break;
    gzclose(in);
    if (code == Z_BUF_ERROR)
      throw FontError(path + ": the compressed data ends early (cut short, or without its CRC and length trailer)");
    if (code == Z_DATA_ERROR) throw FontError(path + ": corrupt compressed data (" + why + ")");
    throw FontError(path + ": cannot read the file (" + why + ")");
  }
  if (gzclose(in) != Z_OK) throw FontError(path + ": cannot read the file (closing it failed)");
  return convertFont(data, path);
}

}  // namespace vga13

// BDF fonts. FreeType reads BDF but reports a malformed file only as an
// invalid format; this line-based reader names the line and what is wrong.
//
// Only codes 0..127 are converted, so their glyphs alone decide the cell:
// it spans from the origin (or the leftmost BBX, if one starts left of it)
// to the widest advance (or the rightmost BBX, if one reaches past it), and
// from the highest BBX row to the lowest. The FONTBOUNDINGBOX, which covers
// every glyph of the font, is checked but does not size the cell.
#include <algorithm>
#include <charconv>
#include <sstream>
#include <string>
#include <string_view>

#include "driver/text/font.h"
#include "tools/font_readers.h"

namespace vga13::fontio {
namespace {

// A glyph as the file gives it: its box and its rows, rowBytes(w) bytes each.
struct Glyph {
  std::string name;
  unsigned line = 0;  // of its STARTCHAR
  int64_t code = -1;
  int64_t w = 0, h = 0, x = 0, y = 0;
  std::optional<int64_t> advance;  // DWIDTH's x
  Bitmap rows;
  bool inked() const { return w > 0 && h > 0; }
};

std::string named(const Glyph& g) {
  return "glyph '" + g.name + "' (code " + std::to_string(g.code) + ", line " + std::to_string(g.line) + ")";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

class BdfReader {
 public:
  BdfReader(std::span<const uint8_t> d, const std::string& name) : in_(std::string(d.begin(), d.end())), name_(name) {}

  DriverFont read() {
    std::vector<std::string> w = next();
    if (w.empty() || w[0] != "STARTFONT") bad("expected STARTFONT");
    bool haveBox = false;
    std::optional<int64_t> fontAdvance;  // a DWIDTH line before the glyphs
    std::vector<std::optional<Glyph>> codes(drv::font::kCodes);
    unsigned glyphs = 0, outside = 0;
    for (;;) {
      w = next();
      if (w.empty()) fail(name_, "file ends without ENDFONT");
      if (w[0] == "FONTBOUNDINGBOX") {
        expectWords(w, 5);
        ranged(w[1], kSizes, "FONTBOUNDINGBOX width");
        ranged(w[2], kSizes, "FONTBOUNDINGBOX height");
        ranged(w[3], kOffsets, "FONTBOUNDINGBOX x offset");
        ranged(w[4], kOffsets, "FONTBOUNDINGBOX y offset");
        haveBox = true;
      } else if (w[0] == "DWIDTH") {
        fontAdvance = advance(w);
      } else if (w[0] == "STARTCHAR") {
        if (!haveBox) bad("STARTCHAR before FONTBOUNDINGBOX");
        ++glyphs;
        Glyph g = readChar(w.size() > 1 ? w[1] : "?");
        if (g.code < 0 || g.code >= int64_t(drv::font::kCodes)) ++outside;
        else if (!codes[size_t(g.code)]) codes[size_t(g.code)] = std::move(g);
      } else if (w[0] == "ENDFONT") {
        break;
      }
    }
    if (!haveBox) fail(name_, "no FONTBOUNDINGBOX");
    DriverFont f = place(codes, fontAdvance, glyphs);
    f.glyphs = glyphs;
    f.outside = outside;
    return f;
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
  // DWIDTH's x: the advance to the next glyph's origin.
  int64_t advance(const std::vector<std::string>& w) {
    expectWords(w, 3);
    ranged(w[2], kOffsets, "DWIDTH y");
    return ranged(w[1], kOffsets, "DWIDTH x");
  }

  // One glyph, from STARTCHAR (already read) to ENDCHAR. Only a glyph of a
  // code 0..127 keeps its rows; every glyph is checked.
  Glyph readChar(const std::string& charName) {
    Glyph g;
    g.name = charName;
    g.line = lineNo_;
    const std::string what = "glyph '" + charName + "'";
    std::optional<int64_t> encoding;
    bool haveBox = false;
    for (;;) {
      std::vector<std::string> words = next();
      if (words.empty()) fail(name_, "file ends inside " + what);
      if (words[0] == "ENCODING") {
        if (words.size() < 2) bad("ENCODING without a number");
        encoding = number(words[1]);
      } else if (words[0] == "DWIDTH") {
        g.advance = advance(words);
      } else if (words[0] == "BBX") {
        expectWords(words, 5);
        g.w = ranged(words[1], kSizes, "BBX width");
        g.h = ranged(words[2], kSizes, "BBX height");
        g.x = ranged(words[3], kOffsets, "BBX x offset");
        g.y = ranged(words[4], kOffsets, "BBX y offset");
        haveBox = true;
      } else if (words[0] == "BITMAP") {
        if (!encoding) bad(what + " has no ENCODING");
        if (!haveBox) bad(what + " has no BBX");
        g.code = *encoding;
        const bool keep = g.code >= 0 && g.code < int64_t(drv::font::kCodes);
        const size_t n = size_t(g.w + 7) / 8, hexDigits = 2 * n;
        for (int64_t r = 0; r < g.h; ++r) {
          std::vector<std::string> row = next();
          if (row.empty()) fail(name_, "file ends inside the bitmap of " + what);
          if (row[0] == "ENDCHAR")
            bad(what + " has " + std::to_string(r) + " bitmap rows, its BBX height is " + std::to_string(g.h));
          if (row.size() != 1 || row[0].size() < hexDigits || row[0].size() % 2 ||
              row[0].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            bad(what + ": bitmap row " + std::to_string(r) + " is not " + std::to_string(hexDigits) + " hex digits");
          if (!keep) continue;
          // Grown row by row: a BBX is only as large as the rows that follow it.
          for (size_t i = 0; i < n; ++i)
            g.rows.push_back(uint8_t(hexDigit(row[0][2 * i]) << 4 | hexDigit(row[0][2 * i + 1])));
          if (g.w % 8) g.rows.back() &= uint8_t(0xFF00 >> (g.w % 8));
        }
        std::vector<std::string> end = next();
        if (end.empty() || end[0] != "ENDCHAR")
          bad(what + " has more bitmap rows than its BBX height " + std::to_string(g.h));
        return g;
      } else if (words[0] == "ENDCHAR") {
        bad(what + " has no BITMAP");
      }
    }
  }

  // The cell of codes 0..127, and their glyphs placed in it.
  DriverFont place(const std::vector<std::optional<Glyph>>& codes, std::optional<int64_t> fontAdvance,
                   unsigned glyphs) {
    // The cell holds the origin; leftmost and rightmost are the glyphs that
    // widen it past the origin, highest and lowest those that bound it.
    const Glyph *leftmost = nullptr, *rightmost = nullptr, *highest = nullptr, *lowest = nullptr;
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    bool any = false;
    for (const std::optional<Glyph>& g : codes) {
      if (!g) continue;
      any = true;
      const std::optional<int64_t> adv = g->advance ? g->advance : fontAdvance;
      int64_t reach = adv ? *adv : 0;
      if (g->inked()) {
        reach = std::max(reach, g->x + g->w);
        if (g->x < left) left = g->x, leftmost = &*g;
        if (!highest || g->y + g->h > top) top = g->y + g->h, highest = &*g;
        if (!lowest || g->y < bottom) bottom = g->y, lowest = &*g;
      }
      if (reach > right) right = reach, rightmost = &*g;
    }
    if (!any)
      fail(name_, "no glyph for a code in 0..127 (" + std::to_string(glyphs) +
                      (glyphs == 1 ? " glyph, with another code)" : " glyphs, all with other codes)"));
    if (!highest) fail(name_, "the glyphs of codes 0..127 are all empty (BBX width or height 0)");
    const int64_t width = right - left, height = top - bottom;
    auto side = [](int64_t v, const char* more, const char* less) {
      return std::to_string(v < 0 ? -v : v) + (v < 0 ? less : more);
    };
    if (width > int64_t(drv::font::kMaxWidth)) {
      std::string why;
      if (rightmost) why = named(*rightmost) + " reaches " + std::to_string(right) + " pixels right of the origin";
      if (leftmost)
        why += (why.empty() ? "" : ", ") + named(*leftmost) + " starts " + std::to_string(-left) + " pixels left of it";
      fail(name_, "the glyphs of codes 0..127 need a cell " + std::to_string(width) + " pixels wide: " + why +
                      "; the driver draws glyphs 1..24 wide");
    }
    if (height > 255)
      fail(name_, "the glyphs of codes 0..127 need a cell " + std::to_string(height) +
                      " rows high: " + named(*highest) + " reaches " +
                      side(top, " rows above the baseline", " rows below the baseline") + ", " + named(*lowest) + " " +
                      side(bottom, " above it", " below it") + "; the driver draws glyphs up to 255 high");
    const size_t n = drv::font::rowBytes(uint16_t(width));
    std::vector<std::optional<Bitmap>> bitmaps(drv::font::kCodes);
    for (size_t k = 0; k < codes.size(); ++k) {
      const std::optional<Glyph>& g = codes[k];
      if (!g) continue;
      Bitmap b(size_t(height) * n, 0);
      const size_t gn = size_t(g->w + 7) / 8;
      const int64_t col = g->x - left, row = top - (g->y + g->h);
      for (int64_t r = 0; r < g->h; ++r)
        for (int64_t c = 0; c < g->w; ++c)
          if (g->rows[size_t(r) * gn + size_t(c / 8)] >> (7 - c % 8) & 1) {
            const size_t px = size_t(col + c);
            b[size_t(row + r) * n + px / 8] |= uint8_t(0x80 >> (px % 8));
          }
      bitmaps[k] = std::move(b);
    }
    return layOut(name_, unsigned(width), unsigned(height), bitmaps);
  }

  std::istringstream in_;
  std::string name_;
  unsigned lineNo_ = 0;
};

// Whether the line, without its end, is blank or a COMMENT.
bool skipped(std::string_view line) {
  const size_t at = line.find_first_not_of(" \t\r");
  if (at == std::string_view::npos) return true;
  line.remove_prefix(at);
  return line.starts_with("COMMENT") && (line.size() == 7 || line[7] == ' ' || line[7] == '\t' || line[7] == '\r');
}

}  // namespace

// A BDF file starts with STARTFONT; blank and COMMENT lines may come first,
// as BDF readers take them.
bool isBdf(std::span<const uint8_t> d) {
  std::string_view all(reinterpret_cast<const char*>(d.data()), d.size());
  for (;;) {
    const size_t end = all.find('\n');
    const std::string_view line = all.substr(0, end);
    if (!skipped(line)) {
      const std::string_view s = line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
      return s.starts_with("STARTFONT") && (s.size() == 9 || s[9] == ' ' || s[9] == '\t' || s[9] == '\r');
    }
    if (end == std::string_view::npos) return false;
    all.remove_prefix(end + 1);
  }
}

DriverFont readBdf(std::span<const uint8_t> d, const std::string& name) { return BdfReader(d, name).read(); }

}  // namespace vga13::fontio

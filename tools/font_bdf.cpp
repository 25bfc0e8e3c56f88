// BDF fonts. FreeType reads BDF but reports a malformed file only as an
// invalid format; this line-based reader names the line and what is wrong.
#include <algorithm>
#include <charconv>
#include <sstream>
#include <string>

#include "driver/text/font.h"
#include "tools/font_readers.h"

namespace vga13::fontio {
namespace {

class BdfReader {
 public:
  BdfReader(std::span<const uint8_t> d, const std::string& name) : in_(std::string(d.begin(), d.end())), name_(name) {}

  DriverFont read() {
    std::vector<std::string> w = next();
    if (w.empty() || w[0] != "STARTFONT") bad("expected STARTFONT");
    bool haveBox = false;
    int64_t fbbW = 0, fbbH = 0, fbbX = 0, fbbY = 0;
    std::vector<std::optional<Bitmap>> codes(drv::font::kCodes);
    for (;;) {
      w = next();
      if (w.empty()) fail(name_, "file ends without ENDFONT");
      if (w[0] == "FONTBOUNDINGBOX") {
        expectWords(w, 5);
        fbbW = ranged(w[1], kOffsets, "FONTBOUNDINGBOX width");
        fbbH = ranged(w[2], kOffsets, "FONTBOUNDINGBOX height");
        fbbX = ranged(w[3], kOffsets, "FONTBOUNDINGBOX x offset");
        fbbY = ranged(w[4], kOffsets, "FONTBOUNDINGBOX y offset");
        if (fbbW <= 0 || fbbW > int64_t(drv::font::kMaxWidth))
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
        const unsigned n = drv::font::rowBytes(uint16_t(fbbW)), hexDigits = 2 * ((unsigned(w) + 7) / 8);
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
        if (*encoding >= 0 && *encoding < int64_t(drv::font::kCodes) && !codes[size_t(*encoding)])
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

bool isBdf(std::span<const uint8_t> d) {
  static const std::string kBdf = "STARTFONT";
  return d.size() >= kBdf.size() && std::equal(kBdf.begin(), kBdf.end(), d.begin());
}

DriverFont readBdf(std::span<const uint8_t> d, const std::string& name) { return BdfReader(d, name).read(); }

}  // namespace vga13::fontio

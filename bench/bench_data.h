// The data the benchmarks draw from: the 32x32 sprite, the remap table, the
// 8x8 font and its line of text, the 10,000 random lines. The benchmarks of
// the library and those of other libraries doing the same work
// (bench/peers/) take them from here, and check their pixels against the
// pages built here.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vga13::bench {

constexpr int kPageWidth = 320;
constexpr int kPageHeight = 200;
constexpr size_t kPageBytes = 64000;

// The offset of pixel (x, y) in a page.
inline size_t pixelAt(int x, int y) { return size_t(y) * kPageWidth + size_t(x); }

// --- The 32x32 sprite ----------------------------------------------------------

constexpr int kSpriteSize = 32;

// Where it is drawn: whole on the page, and cut at the page's top-left corner.
constexpr int kWholeX = 100, kWholeY = 80;
constexpr int kCornerX = -13, kCornerY = -11;

// A figure of about 60% of the square: a disc with a notch and two holes,
// its colours changing in short stretches along each row.
inline bool spriteOpaque(int x, int y) {
  const int dx = 2 * x - 31, dy = 2 * y - 31;
  if (dx * dx + dy * dy > 850) return false;
  if (y >= 9 && y < 13 && ((x >= 9 && x < 13) || (x >= 19 && x < 23))) return false;  // holes
  if (y >= 22 && y < 25 && x >= 11 && x < 21) return false;                           // notch
  return true;
}
inline uint8_t spriteNibble(int x, int y) { return spriteOpaque(x, y) ? uint8_t(1 + (x / 3 + y / 4) % 15) : 0; }

// The colour of a pixel: 0x41..0x4F where opaque, 0 (transparent) elsewhere.
inline uint8_t spritePixel(int x, int y) { return spriteOpaque(x, y) ? uint8_t(0x40 + spriteNibble(x, y)) : 0; }

// The sprite as a RunSprite record: one byte a visible pixel, transparent
// stretches as counted runs.
inline std::vector<uint8_t> runSpriteRecord() {
  std::vector<uint8_t> r{0, kSpriteSize, kSpriteSize / 8, kSpriteSize};
  for (int y = 0; y < kSpriteSize; ++y)
    for (int x = 0; x < kSpriteSize;) {
      if (spriteOpaque(x, y)) {
        r.push_back(spritePixel(x, y));
        ++x;
        continue;
      }
      uint8_t n = 0;
      while (x < kSpriteSize && !spriteOpaque(x, y)) ++n, ++x;
      r.insert(r.end(), {0, n});
    }
  return r;
}

// The sprite as a PackedSprite record, its colour table mapping nibble i to
// colour 0x40 + i.
inline std::vector<uint8_t> packedSpriteRecord() {
  std::vector<uint8_t> r{1, kSpriteSize, kSpriteSize / 8, kSpriteSize};
  for (int i = 0; i < 16; ++i) r.push_back(i == 0 ? 0 : uint8_t(0x40 + i));
  for (int y = 0; y < kSpriteSize; ++y)
    for (int x = 0; x < kSpriteSize; x += 2) r.push_back(uint8_t(spriteNibble(x, y) << 4 | spriteNibble(x + 1, y)));
  return r;
}

// Opaque sprite pixels that land on the page with the top-left corner at (x, y).
inline int64_t visibleOpaque(int x0, int y0) {
  int64_t n = 0;
  for (int y = 0; y < kSpriteSize; ++y)
    for (int x = 0; x < kSpriteSize; ++x)
      if (spriteOpaque(x, y) && x0 + x >= 0 && x0 + x < kPageWidth && y0 + y >= 0 && y0 + y < kPageHeight) ++n;
  return n;
}

// The page under the sprite before it is drawn.
inline uint8_t spriteBackground(size_t i) { return uint8_t(i * 7 + 3); }

// The opaque pixels a sprite draw at (x, y) stores, and the rate at which it
// stores them (px_per_ns).
inline void spriteCounters(benchmark::State& state, int x, int y) {
  const double pixels = double(visibleOpaque(x, y));
  state.counters["opaque_px"] = pixels;
  state.counters["px_per_ns"] =
      benchmark::Counter(pixels * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}

// --- The remap table -----------------------------------------------------------

// Colour k becomes table[k]: through a remap, a sprite pixel k is stored as
// table[k]; in a shadow, a page pixel d under the sprite becomes table[d].
inline std::array<uint8_t, 256> remapTable() {
  std::array<uint8_t, 256> t{};
  for (int k = 0; k < 256; ++k) t[size_t(k)] = uint8_t(k * 37 + 11);
  return t;
}

enum class SpriteEffect { Plain, Remap, Shadow };

// The page after one draw of the sprite at (x0, y0) over the background.
inline std::vector<uint8_t> spritePage(int x0, int y0, SpriteEffect effect, bool mirrored = false) {
  std::vector<uint8_t> page(kPageBytes);
  for (size_t i = 0; i < page.size(); ++i) page[i] = spriteBackground(i);
  const auto table = remapTable();
  for (int y = 0; y < kSpriteSize; ++y)
    for (int x = 0; x < kSpriteSize; ++x) {
      const int px = x0 + x, py = y0 + y;
      const uint8_t c = spritePixel(mirrored ? kSpriteSize - 1 - x : x, y);
      if (c == 0 || px < 0 || px >= kPageWidth || py < 0 || py >= kPageHeight) continue;
      uint8_t& d = page[pixelAt(px, py)];
      d = effect == SpriteEffect::Plain ? c : effect == SpriteEffect::Remap ? table[c] : table[d];
    }
  return page;
}

// --- Text ----------------------------------------------------------------------

const std::string kTextLine = "The quick brown fox jumps over a lazy do";  // 40 characters
constexpr int kTextX = 0, kTextY = 20;
constexpr uint8_t kTextColour = 15;

// The bitmaps of a font of 128 glyphs, 8 pixels wide and `height` rows high,
// glyph after glyph, a byte a row (bit 7 leftmost); about a quarter of their
// bits are set, as in console fonts.
inline std::vector<uint8_t> fontGlyphs(unsigned height) {
  std::mt19937 rng(5);
  std::vector<uint8_t> bits(128 * size_t(height));
  for (uint8_t& row : bits) row = uint8_t(rng() & rng());
  return bits;
}

// A zero page after the line is drawn in the 8x8 font with a transparent
// background.
inline std::vector<uint8_t> textPage() {
  std::vector<uint8_t> page(kPageBytes);
  const auto glyphs = fontGlyphs(8);
  for (size_t i = 0; i < kTextLine.size(); ++i)
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (glyphs[size_t(kTextLine[i] & 0x7F) * 8 + size_t(r)] & (0x80 >> b))
          page[pixelAt(kTextX + int(i) * 8 + b, kTextY + r)] = kTextColour;
  return page;
}

// --- Lines ---------------------------------------------------------------------

struct Line {
  int16_t x1, y1, x2, y2;
};

// 10,000 lines with endpoints in a field twice the page's size in each
// direction around it (x -160..479, y -100..299), so that most are clipped
// and about a quarter miss the page; fixed seed.
inline const std::vector<Line>& randomLines() {
  static const std::vector<Line> lines = [] {
    std::vector<Line> v;
    uint64_t s = 0x5EEDu;
    auto next = [&](int lo, int hi) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      return int16_t(lo + int((s >> 33) % uint64_t(hi - lo + 1)));
    };
    for (int i = 0; i < 10000; ++i) v.push_back({next(-160, 479), next(-100, 299), next(-160, 479), next(-100, 299)});
    return v;
  }();
  return lines;
}

// --- Checks --------------------------------------------------------------------

// Whether the rows of a 320x200 8-bit image `pitch` bytes apart hold `page`.
inline bool samePixels(const uint8_t* rows, size_t pitch, const std::vector<uint8_t>& page) {
  for (size_t y = 0; y < size_t(kPageHeight); ++y)
    if (std::memcmp(rows + y * pitch, page.data() + y * kPageWidth, kPageWidth) != 0) return false;
  return true;
}

}  // namespace vga13::bench

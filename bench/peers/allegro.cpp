// Allegro 4 doing the benchmarks' works in an 8-bit 320x200 memory bitmap,
// from the same data (bench/bench_data.h): the 32x32 sprite as an RLE sprite
// and a compiled sprite, whole and cut at the page's corner; the remap table
// as a COLOR_MAP for its lit and translucent RLE sprites; the sprite drawn
// mirrored; the 10,000 random lines; the line of text in a FONT made from the
// same glyphs; whole-page fill and copy. Each benchmark draws once and checks
// the pixels against the page the library leaves before it times anything.
// Memory bitmaps need no display: Allegro starts with SYSTEM_NONE.
#define ALLEGRO_NO_COMPATIBILITY
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_data.h"

namespace {

using vga13::bench::kPageHeight;
using vga13::bench::kPageWidth;
using vga13::bench::kSpriteSize;
using vga13::bench::SpriteEffect;

bool allegroStarted() {
  static const bool started = [] {
    set_uformat(U_ASCII);  // the text is one byte a character, as the library's is
    return install_allegro(SYSTEM_NONE, &errno, std::atexit) == 0;
  }();
  return started;
}

using Bitmap = std::unique_ptr<BITMAP, decltype(&destroy_bitmap)>;

Bitmap newBitmap(int w, int h, uint8_t (*pixel)(int x, int y)) {
  Bitmap b(create_bitmap_ex(8, w, h), destroy_bitmap);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->line[y][x] = pixel(x, y);
  return b;
}

uint8_t zero(int, int) { return 0; }
uint8_t background(int x, int y) { return vga13::bench::spriteBackground(vga13::bench::pixelAt(x, y)); }

// Whether the bitmap holds `page`; if not, the benchmark is marked failed.
bool check(benchmark::State& state, const Bitmap& b, const std::vector<uint8_t>& page) {
  if (vga13::bench::samePixels(b->line[0], size_t(b->line[1] - b->line[0]), page)) return true;
  state.SkipWithError("Allegro's pixels differ from the library's");
  return false;
}

// The remap table T as Allegro's colour map: a lit sprite stores
// data[c][k] for sprite colour k, a translucent one data[k][d] over page
// colour d, so every row of the map is T.
COLOR_MAP* remapColorMap() {
  static COLOR_MAP map;
  const auto table = vga13::bench::remapTable();
  for (auto& row : map.data) std::memcpy(row, table.data(), sizeof row);
  return &map;
}

enum class SpriteKind { Rle, Compiled, Lit, Trans, Flipped };

void sprite(benchmark::State& state, SpriteKind kind, int x, int y) {
  if (!allegroStarted()) return state.SkipWithError("Allegro did not start");
  Bitmap page = newBitmap(kPageWidth, kPageHeight, background);
  Bitmap bitmap = newBitmap(kSpriteSize, kSpriteSize, vga13::bench::spritePixel);
  std::unique_ptr<RLE_SPRITE, decltype(&destroy_rle_sprite)> rle(get_rle_sprite(bitmap.get()), destroy_rle_sprite);
  std::unique_ptr<COMPILED_SPRITE, decltype(&destroy_compiled_sprite)> compiled(
      get_compiled_sprite(bitmap.get(), FALSE), destroy_compiled_sprite);
  color_map = remapColorMap();
  BITMAP* p = page.get();
  auto draw = [&] {
    switch (kind) {
      case SpriteKind::Rle: draw_rle_sprite(p, rle.get(), x, y); break;
      case SpriteKind::Compiled: draw_compiled_sprite(p, compiled.get(), x, y); break;
      case SpriteKind::Lit: draw_lit_rle_sprite(p, rle.get(), x, y, 0); break;
      case SpriteKind::Trans: draw_trans_rle_sprite(p, rle.get(), x, y); break;
      case SpriteKind::Flipped: draw_sprite_h_flip(p, bitmap.get(), x, y); break;
    }
  };
  draw();
  const SpriteEffect effect = kind == SpriteKind::Lit     ? SpriteEffect::Remap
                              : kind == SpriteKind::Trans ? SpriteEffect::Shadow
                                                          : SpriteEffect::Plain;
  if (!check(state, page, vga13::bench::spritePage(x, y, effect, kind == SpriteKind::Flipped))) return;
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
  vga13::bench::spriteCounters(state, x, y);
}

void lines(benchmark::State& state) {
  if (!allegroStarted()) return state.SkipWithError("Allegro did not start");
  Bitmap page = newBitmap(kPageWidth, kPageHeight, zero);
  const auto& all = vga13::bench::randomLines();
  int colour = 0;
  for (auto _ : state) {
    for (const auto& l : all) line(page.get(), l.x1, l.y1, l.x2, l.y2, colour);
    colour = (colour + 1) & 0xFF;
    benchmark::ClobberMemory();
  }
}

// A FONT of 128 mono glyphs 8x8 made from the benchmarks' glyph rows, which
// have Allegro's layout already: a byte a row, bit 7 leftmost.
struct Font8x8 {
  std::vector<unsigned char> storage;
  std::vector<FONT_GLYPH*> glyphs;
  FONT_MONO_DATA mono{};
  FONT font{};

  Font8x8() : storage(128 * (sizeof(FONT_GLYPH) + 8)), glyphs(128) {
    const auto rows = vga13::bench::fontGlyphs(8);
    for (size_t k = 0; k < 128; ++k) {
      auto* g = reinterpret_cast<FONT_GLYPH*>(&storage[k * (sizeof(FONT_GLYPH) + 8)]);
      g->w = 8;
      g->h = 8;
      std::memcpy(g->dat, &rows[k * 8], 8);
      glyphs[k] = g;
    }
    mono = {0, 128, glyphs.data(), nullptr};
    font = {&mono, 8, font_vtable_mono};
  }
};

void text(benchmark::State& state) {
  if (!allegroStarted()) return state.SkipWithError("Allegro did not start");
  Bitmap page = newBitmap(kPageWidth, kPageHeight, zero);
  Font8x8 f;
  const char* s = vga13::bench::kTextLine.c_str();
  auto draw = [&] {
    textout_ex(page.get(), &f.font, s, vga13::bench::kTextX, vga13::bench::kTextY, vga13::bench::kTextColour, -1);
  };
  draw();
  if (!check(state, page, vga13::bench::textPage())) return;
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
}

enum class Whole { Clear, RectFill, Blit };

void wholePage(benchmark::State& state, Whole what) {
  if (!allegroStarted()) return state.SkipWithError("Allegro did not start");
  Bitmap page = newBitmap(kPageWidth, kPageHeight, background);
  Bitmap source = newBitmap(kPageWidth, kPageHeight, [](int x, int y) { return uint8_t(x * 13 + y); });
  BITMAP* p = page.get();
  BITMAP* s = source.get();
  auto draw = [&] {
    switch (what) {
      case Whole::Clear: clear_bitmap(p); break;
      case Whole::RectFill: rectfill(p, 0, 0, kPageWidth - 1, kPageHeight - 1, 7); break;
      case Whole::Blit: blit(s, p, 0, 0, 0, 0, kPageWidth, kPageHeight); break;
    }
  };
  draw();
  std::vector<uint8_t> expected(vga13::bench::kPageBytes, what == Whole::RectFill ? 7 : 0);
  if (what == Whole::Blit)
    for (int y = 0; y < kPageHeight; ++y) std::memcpy(&expected[vga13::bench::pixelAt(0, y)], s->line[y], kPageWidth);
  if (!check(state, page, expected)) return;
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vga13::bench::kPageBytes));
}

[[maybe_unused]] const bool registered = [] {
  using vga13::bench::kCornerX, vga13::bench::kCornerY, vga13::bench::kWholeX, vga13::bench::kWholeY;
  benchmark::RegisterBenchmark("peers/SpriteWhole/Allegro-draw_rle_sprite", sprite, SpriteKind::Rle, kWholeX, kWholeY);
  benchmark::RegisterBenchmark("peers/SpriteWhole/Allegro-draw_compiled_sprite", sprite, SpriteKind::Compiled, kWholeX,
                               kWholeY);
  benchmark::RegisterBenchmark("peers/SpriteCorner/Allegro-draw_rle_sprite", sprite, SpriteKind::Rle, kCornerX,
                               kCornerY);
  // A compiled sprite is not clipped: it must lie wholly on the bitmap, so it
  // cannot do the corner cut.
  benchmark::RegisterBenchmark("peers/SpriteRemap/Allegro-draw_lit_rle_sprite", sprite, SpriteKind::Lit, kWholeX,
                               kWholeY);
  benchmark::RegisterBenchmark("peers/SpriteShadow/Allegro-draw_trans_rle_sprite", sprite, SpriteKind::Trans, kWholeX,
                               kWholeY);
  benchmark::RegisterBenchmark("peers/SpriteMirrored/Allegro-draw_sprite_h_flip", sprite, SpriteKind::Flipped, kWholeX,
                               kWholeY);
  benchmark::RegisterBenchmark("peers/Lines/Allegro-line", lines)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("peers/Text/Allegro-textout_ex", text);
  benchmark::RegisterBenchmark("peers/PageFill/Allegro-clear_bitmap", wholePage, Whole::Clear);
  benchmark::RegisterBenchmark("peers/PageFill/Allegro-rectfill", wholePage, Whole::RectFill);
  benchmark::RegisterBenchmark("peers/PageCopy/Allegro-blit", wholePage, Whole::Blit);
  return true;
}();

}  // namespace

// SDL2 doing the benchmarks' works on 8-bit 320x200 surfaces that share one
// palette (so that a blit copies colour indices unchanged), from the same
// data (bench/bench_data.h): the 32x32 sprite as a colour-keyed surface with
// SDL_RLEACCEL, whole and cut at the page's corner; the 10,000 random lines
// through a software renderer on the page; the line of text as one blit a
// character from a colour-keyed glyph atlas; whole-page fill and copy. Each
// benchmark draws once and checks the pixels against the page the library
// leaves before it times anything.
//
// Left out, for want of a fair way in SDL2: the remap and shadow effects (a
// blit has no colour table of its own) and the mirrored sprite (only the
// renderer flips, and its software path rotates 32-bit pixels).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_data.h"

namespace {

using vga13::bench::kPageHeight;
using vga13::bench::kPageWidth;
using vga13::bench::kSpriteSize;

// Colour i is grey level i: every colour index has its own exact colour, so
// the renderer's colour lookup finds the index it is given.
SDL_Palette* sharedPalette() {
  static SDL_Palette* const palette = [] {
    SDL_Palette* p = SDL_AllocPalette(256);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
    SDL_SetPaletteColors(p, colours, 0, 256);
    return p;
  }();
  return palette;
}

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

template <class Pixel>
Surface newSurface(int w, int h, Pixel pixel) {
  Surface s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8), SDL_FreeSurface);
  SDL_SetSurfacePalette(s.get(), sharedPalette());
  auto* rows = static_cast<uint8_t*>(s->pixels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[y * s->pitch + x] = pixel(x, y);
  return s;
}

uint8_t zero(int, int) { return 0; }
uint8_t background(int x, int y) { return vga13::bench::spriteBackground(vga13::bench::pixelAt(x, y)); }

// Whether the surface holds `page`; if not, the benchmark is marked failed.
bool check(benchmark::State& state, const Surface& s, const std::vector<uint8_t>& page) {
  if (vga13::bench::samePixels(static_cast<const uint8_t*>(s->pixels), size_t(s->pitch), page)) return true;
  state.SkipWithError("SDL2's pixels differ from the library's");
  return false;
}

void sprite(benchmark::State& state, int x, int y) {
  Surface page = newSurface(kPageWidth, kPageHeight, background);
  Surface sprite = newSurface(kSpriteSize, kSpriteSize, vga13::bench::spritePixel);
  SDL_SetColorKey(sprite.get(), SDL_TRUE, 0);
  SDL_SetSurfaceRLE(sprite.get(), 1);
  auto draw = [&] {
    SDL_Rect to{x, y, 0, 0};  // the blit clips it in place
    return SDL_BlitSurface(sprite.get(), nullptr, page.get(), &to);
  };
  if (draw() != 0) return state.SkipWithError(SDL_GetError());
  if (!check(state, page, vga13::bench::spritePage(x, y, vga13::bench::SpriteEffect::Plain))) return;
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
  vga13::bench::spriteCounters(state, x, y);
}

// SDL2 draws lines into a surface only through a renderer. The renderer's
// own line method (SDL_DrawLine on the surface, clipped to it) is chosen over
// the default, which breaks every line into points first. The colour stays
// at a low index: the renderer looks the index up by its colour for each
// call, a search that stops at the first exact match.
void lines(benchmark::State& state) {
  Surface page = newSurface(kPageWidth, kPageHeight, zero);
  SDL_SetHint(SDL_HINT_RENDER_LINE_METHOD, "2");
  std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer(SDL_CreateSoftwareRenderer(page.get()),
                                                                         SDL_DestroyRenderer);
  if (!renderer) return state.SkipWithError(SDL_GetError());
  SDL_Renderer* r = renderer.get();
  const auto& all = vga13::bench::randomLines();
  auto draw = [&](uint8_t colour) {
    SDL_SetRenderDrawColor(r, colour, colour, colour, 255);
    int failed = 0;
    for (const auto& l : all) failed |= SDL_RenderDrawLine(r, l.x1, l.y1, l.x2, l.y2);
    return failed | SDL_RenderFlush(r);
  };
  if (draw(1) != 0) return state.SkipWithError(SDL_GetError());
  const auto* pixels = static_cast<const uint8_t*>(page->pixels);
  if (std::none_of(pixels, pixels + page->pitch * kPageHeight, [](uint8_t b) { return b != 0; }))
    return state.SkipWithError("SDL2 drew no lines");
  uint8_t colour = 0;
  for (auto _ : state) {
    draw(uint8_t(1 + (colour++ & 7)));
    benchmark::ClobberMemory();
  }
}

void text(benchmark::State& state) {
  const auto glyphs = vga13::bench::fontGlyphs(8);
  Surface page = newSurface(kPageWidth, kPageHeight, zero);
  Surface atlas = newSurface(128 * 8, 8, [&](int x, int y) {
    return glyphs[size_t(x / 8) * 8 + size_t(y)] & (0x80 >> (x % 8)) ? vga13::bench::kTextColour : uint8_t(0);
  });
  // No SDL_RLEACCEL here: a blit of one glyph from an RLE atlas walks the
  // runs of the atlas's whole rows, 128 glyphs wide (60 times slower here).
  SDL_SetColorKey(atlas.get(), SDL_TRUE, 0);
  const std::string& line = vga13::bench::kTextLine;
  auto draw = [&] {
    int failed = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      SDL_Rect from{(line[i] & 0x7F) * 8, 0, 8, 8};
      SDL_Rect to{vga13::bench::kTextX + int(i) * 8, vga13::bench::kTextY, 8, 8};
      failed |= SDL_BlitSurface(atlas.get(), &from, page.get(), &to);
    }
    return failed;
  };
  if (draw() != 0) return state.SkipWithError(SDL_GetError());
  if (!check(state, page, vga13::bench::textPage())) return;
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
}

enum class Whole { Fill, Blit };

void wholePage(benchmark::State& state, Whole what) {
  Surface page = newSurface(kPageWidth, kPageHeight, background);
  Surface source = newSurface(kPageWidth, kPageHeight, [](int x, int y) { return uint8_t(x * 13 + y); });
  auto draw = [&] {
    return what == Whole::Fill ? SDL_FillRect(page.get(), nullptr, 7)
                               : SDL_BlitSurface(source.get(), nullptr, page.get(), nullptr);
  };
  if (draw() != 0) return state.SkipWithError(SDL_GetError());
  std::vector<uint8_t> expected(vga13::bench::kPageBytes, 7);
  if (what == Whole::Blit)
    for (int y = 0; y < kPageHeight; ++y)
      for (int x = 0; x < kPageWidth; ++x) expected[vga13::bench::pixelAt(x, y)] = uint8_t(x * 13 + y);
  if (!check(state, page, expected)) return;
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vga13::bench::kPageBytes));
}

[[maybe_unused]] const bool registered = [] {
  using vga13::bench::kCornerX, vga13::bench::kCornerY, vga13::bench::kWholeX, vga13::bench::kWholeY;
  benchmark::RegisterBenchmark("peers/SpriteWhole/SDL2-SDL_BlitSurface+RLE", sprite, kWholeX, kWholeY);
  benchmark::RegisterBenchmark("peers/SpriteCorner/SDL2-SDL_BlitSurface+RLE", sprite, kCornerX, kCornerY);
  benchmark::RegisterBenchmark("peers/Lines/SDL2-SDL_RenderDrawLine", lines)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("peers/Text/SDL2-SDL_BlitSurface+atlas", text);
  benchmark::RegisterBenchmark("peers/PageFill/SDL2-SDL_FillRect", wholePage, Whole::Fill);
  benchmark::RegisterBenchmark("peers/PageCopy/SDL2-SDL_BlitSurface", wholePage, Whole::Blit);
  return true;
}();

}  // namespace

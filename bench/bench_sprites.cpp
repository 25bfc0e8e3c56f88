// DrawSprite of a 32x32 sprite in either encoding, whole and cut at the
// page's top-left corner, plain and through each colour effect. The figure
// of merit is opaque pixels stored per nanosecond (px_per_ns).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/instruction_count.h"
#include "host/host.h"

namespace {

enum class Encoding { Run, Packed, PackedRecolored };
enum class Mirror { No, Yes };
enum class Effect { Plain, Remap, Shadow, Ripple };

constexpr vga13::FarPointer kSprite{0x0000, 0xA000};
constexpr vga13::FarPointer kTable{0x0000, 0xB000};
constexpr int kSize = 32;

// A figure of about 60% of the square: a disc with a notch and two holes,
// its colours changing in short stretches along each row.
bool opaque(int x, int y) {
  const int dx = 2 * x - 31, dy = 2 * y - 31;
  if (dx * dx + dy * dy > 850) return false;
  if (y >= 9 && y < 13 && ((x >= 9 && x < 13) || (x >= 19 && x < 23))) return false;  // holes
  if (y >= 22 && y < 25 && x >= 11 && x < 21) return false;                           // notch
  return true;
}
uint8_t nibble(int x, int y) { return opaque(x, y) ? uint8_t(1 + (x / 3 + y / 4) % 15) : 0; }

std::vector<uint8_t> runRecord() {
  std::vector<uint8_t> r{0, kSize, kSize / 8, kSize};
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize;) {
      if (opaque(x, y)) {
        r.push_back(uint8_t(0x40 + nibble(x, y)));
        ++x;
        continue;
      }
      uint8_t n = 0;
      while (x < kSize && !opaque(x, y)) ++n, ++x;
      r.insert(r.end(), {0, n});
    }
  return r;
}

std::vector<uint8_t> packedRecord() {
  std::vector<uint8_t> r{1, kSize, kSize / 8, kSize};
  for (int i = 0; i < 16; ++i) r.push_back(i == 0 ? 0 : uint8_t(0x40 + i));
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; x += 2) r.push_back(uint8_t(nibble(x, y) << 4 | nibble(x + 1, y)));
  return r;
}

// Opaque sprite pixels that land on the page with the top-left corner at (x, y).
int64_t visibleOpaque(int x0, int y0) {
  int64_t n = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (opaque(x, y) && x0 + x >= 0 && x0 + x < 320 && y0 + y >= 0 && y0 + y < 200) ++n;
  return n;
}

enum class Place { Whole, Corner, Outside };

void drawSprite(benchmark::State& state, Encoding enc, Effect effect, Place place, Mirror mirror = Mirror::No) {
  vga13::Host h;
  for (unsigned p = 0; p < 2; ++p) {
    auto page = h.pageBytes(p);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + 3);
  }
  h.setSpriteClip(0, 40, 0, 200);
  const std::vector<uint8_t> record = enc == Encoding::Run ? runRecord() : packedRecord();
  h.mem().write(kSprite.linear(), record);
  uint8_t table[256];
  for (int k = 0; k < 256; ++k) table[k] = uint8_t(k * 37 + 11);
  h.mem().write(kTable.linear(), table);
  h.setRemapTable(kTable);
  h.setSpriteColors({0x0004, kSprite.seg});  // the record's own colour table
  h.setRemapPasses(effect == Effect::Remap || effect == Effect::Shadow ? 1 : 0);
  h.setShadowMode(effect == Effect::Shadow || effect == Effect::Ripple ? 1 : 0);

  const int16_t x = place == Place::Corner ? -13 : place == Place::Outside ? 400 : 100;
  const int16_t y = place == Place::Corner ? -11 : 80;
  const bool mirrored = mirror == Mirror::Yes;
  if (enc == Encoding::PackedRecolored) {
    for (auto _ : state) {
      if (mirrored) h.drawPackedSpriteRecoloredMirrored(0, kSprite, x, y);
      else h.drawPackedSpriteRecolored(0, kSprite, x, y);
      benchmark::ClobberMemory();
    }
  } else {
    for (auto _ : state) {
      if (mirrored) h.drawSpriteMirrored(0, kSprite, x, y);
      else h.drawSprite(0, kSprite, x, y);
      benchmark::ClobberMemory();
    }
  }
  const double pixels = double(visibleOpaque(x, y));
  state.counters["opaque_px"] = pixels;
  state.counters["px_per_ns"] =
      benchmark::Counter(pixels * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}

// The fixed cost of one call: the sprite lies right of the page.
BENCHMARK_CAPTURE(drawSprite, RunOutside, Encoding::Run, Effect::Plain, Place::Outside);
BENCHMARK_CAPTURE(drawSprite, RunPlain, Encoding::Run, Effect::Plain, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, RunPlainCorner, Encoding::Run, Effect::Plain, Place::Corner);
BENCHMARK_CAPTURE(drawSprite, RunRemap, Encoding::Run, Effect::Remap, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, RunShadow, Encoding::Run, Effect::Shadow, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, RunRipple, Encoding::Run, Effect::Ripple, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, PackedPlain, Encoding::Packed, Effect::Plain, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, PackedPlainCorner, Encoding::Packed, Effect::Plain, Place::Corner);
BENCHMARK_CAPTURE(drawSprite, PackedRemap, Encoding::Packed, Effect::Remap, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, PackedShadow, Encoding::Packed, Effect::Shadow, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, PackedRipple, Encoding::Packed, Effect::Ripple, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, PackedRecoloredPlain, Encoding::PackedRecolored, Effect::Plain, Place::Whole);

// The same sprites mirrored: the cost of drawing right to left (RunSprite)
// and of the nibble exchange (PackedSprite), next to the draws above.
BENCHMARK_CAPTURE(drawSprite, MirroredRunPlain, Encoding::Run, Effect::Plain, Place::Whole, Mirror::Yes);
BENCHMARK_CAPTURE(drawSprite, MirroredRunPlainCorner, Encoding::Run, Effect::Plain, Place::Corner, Mirror::Yes);
BENCHMARK_CAPTURE(drawSprite, MirroredRunRemap, Encoding::Run, Effect::Remap, Place::Whole, Mirror::Yes);
BENCHMARK_CAPTURE(drawSprite, MirroredRunShadow, Encoding::Run, Effect::Shadow, Place::Whole, Mirror::Yes);
BENCHMARK_CAPTURE(drawSprite, MirroredRunRipple, Encoding::Run, Effect::Ripple, Place::Whole, Mirror::Yes);
BENCHMARK_CAPTURE(drawSprite, MirroredPackedPlain, Encoding::Packed, Effect::Plain, Place::Whole, Mirror::Yes);
BENCHMARK_CAPTURE(drawSprite, MirroredPackedPlainCorner, Encoding::Packed, Effect::Plain, Place::Corner, Mirror::Yes);
BENCHMARK_CAPTURE(drawSprite, MirroredPackedRemap, Encoding::Packed, Effect::Remap, Place::Whole, Mirror::Yes);
BENCHMARK_CAPTURE(drawSprite, MirroredPackedShadow, Encoding::Packed, Effect::Shadow, Place::Whole, Mirror::Yes);
BENCHMARK_CAPTURE(drawSprite, MirroredPackedRipple, Encoding::Packed, Effect::Ripple, Place::Whole, Mirror::Yes);
BENCHMARK_CAPTURE(drawSprite, MirroredPackedRecoloredPlain, Encoding::PackedRecolored, Effect::Plain, Place::Whole,
                  Mirror::Yes);

// Instructions the driver file executes on the emulated CPU for the same
// draws: the whole sprite, plain and through the remap, and mirrored.
void real16Sprite(benchmark::State& state, Encoding enc, Effect effect, Mirror mirror) {
  vga13::HostOptions o;
  o.cpu = vga13::CpuKind::Real16;
  vga13::Host h(o);
  h.setCurrentPage(0);
  h.mem().write(kSprite.linear(), enc == Encoding::Run ? runRecord() : packedRecord());
  uint8_t table[256];
  for (int k = 0; k < 256; ++k) table[k] = uint8_t(k * 37 + 11);
  h.mem().write(kTable.linear(), table);
  h.setRemapTable(kTable);
  h.setRemapPasses(effect == Effect::Remap ? 1 : 0);
  h.setSpriteClip(0, 40, 0, 200);
  vga13::bench::countInstructions(state, h, [&](vga13::Host& host) {
    if (mirror == Mirror::Yes) host.drawSpriteMirrored(0, kSprite, 100, 80);
    else host.drawSprite(0, kSprite, 100, 80);
  });
}
BENCHMARK_CAPTURE(real16Sprite, Run, Encoding::Run, Effect::Plain, Mirror::No);
BENCHMARK_CAPTURE(real16Sprite, RunRemap, Encoding::Run, Effect::Remap, Mirror::No);
BENCHMARK_CAPTURE(real16Sprite, Packed, Encoding::Packed, Effect::Plain, Mirror::No);
BENCHMARK_CAPTURE(real16Sprite, PackedRemap, Encoding::Packed, Effect::Remap, Mirror::No);
BENCHMARK_CAPTURE(real16Sprite, MirroredRun, Encoding::Run, Effect::Plain, Mirror::Yes);
BENCHMARK_CAPTURE(real16Sprite, MirroredPacked, Encoding::Packed, Effect::Plain, Mirror::Yes);

}  // namespace

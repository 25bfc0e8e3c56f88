// DrawSprite of a 32x32 sprite in either encoding, whole and cut at the
// page's top-left corner, plain and through each colour effect. The figure
// of merit is opaque pixels stored per nanosecond (px_per_ns).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_data.h"
#include "bench/instruction_count.h"
#include "host/host.h"

namespace {

// Packed and PackedRecolored draw the same record; they differ in the host entry that is timed.
enum class Encoding { Run, Packed, PackedRecolored };
enum class Mirror { No, Yes };
// Each effect is a pair of driver settings, remap passes and shadow mode: Plain is 0 and 0, Remap
// 1 and 0, Shadow 1 and 1, Ripple 0 and 1.
enum class Effect { Plain, Remap, Shadow, Ripple };

// Offset first, then segment: linear addresses 0xA0000 and 0xB0000. The 64 KB between them keeps
// the record (532 bytes when packed) clear of the 256-byte table.
constexpr vga13::FarPointer kSprite{0x0000, 0xA000};
constexpr vga13::FarPointer kTable{0x0000, 0xB000};
using vga13::bench::kCornerX, vga13::bench::kCornerY, vga13::bench::kWholeX, vga13::bench::kWholeY;
using vga13::bench::spriteCounters;

enum class Place { Whole, Corner, Outside };

// Sets up a host, checks one draw against the expected page where bench_data.h can describe it,
// then times repeated draws at the same place. The order matters: the check needs the untouched
// background, and the timed draws are not checked.
void drawSprite(benchmark::State& state, Encoding enc, Effect effect, Place place, Mirror mirror = Mirror::No) {
  vga13::Host h;
  for (unsigned p = 0; p < 2; ++p) {
    auto page = h.pageBytes(p);
    for (size_t i = 0; i < page.size(); ++i) page[i] = vga13::bench::spriteBackground(i);
  }
  // The horizontal limits are in columns of 8 pixels, the vertical ones in rows, so 0..40 by
  // 0..200 is the whole 320x200 page.
  h.setSpriteClip(0, 40, 0, 200);
  const std::vector<uint8_t> record =
      enc == Encoding::Run ? vga13::bench::runSpriteRecord() : vga13::bench::packedSpriteRecord();
  h.mem().write(kSprite.linear(), record);
  h.mem().write(kTable.linear(), vga13::bench::remapTable());
  h.setRemapTable(kTable);
  // Offset 4 skips the four header bytes; in a packed record the sixteen colours fill bytes 4 to
  // 19.
  h.setSpriteColors({0x0004, kSprite.seg});  // the record's own colour table
  // Shadow needs both settings. With the pass count left at 0 it would be measured as Ripple.
  h.setRemapPasses(effect == Effect::Remap || effect == Effect::Shadow ? 1 : 0);
  h.setShadowMode(effect == Effect::Shadow || effect == Effect::Ripple ? 1 : 0);

  // The corner position (-13, -11) leaves 19 columns and 21 rows of the square on the page.
  // Outside moves only x, to 400, past the last column 319.
  const int16_t x = place == Place::Corner ? kCornerX : place == Place::Outside ? 400 : kWholeX;
  const int16_t y = place == Place::Corner ? kCornerY : kWholeY;
  const bool mirrored = mirror == Mirror::Yes;
  // One draw on the fresh page leaves the page that bench/bench_data.h
  // describes and the other libraries' draws are checked against.
  if (enc != Encoding::PackedRecolored && effect != Effect::Ripple) {
    if (mirrored) h.drawSpriteMirrored(0, kSprite, x, y);
    else h.drawSprite(0, kSprite, x, y);
    using vga13::bench::SpriteEffect;
    // Ripple is excluded above, so the last arm stands for Plain alone.
    const SpriteEffect e = effect == Effect::Remap    ? SpriteEffect::Remap
                           : effect == Effect::Shadow ? SpriteEffect::Shadow
                                                      : SpriteEffect::Plain;
    if (!vga13::bench::samePixels(h.pageBytes(0).data(), vga13::bench::kPageWidth,
                                  vga13::bench::spritePage(x, y, e, mirrored)))
      state.SkipWithError("the sprite's pixels differ from bench_data.h's page");
  }
  // The entry is chosen outside the timed loops, which leaves only the mirror test and the call
  // inside them.
  if (enc == Encoding::PackedRecolored) {
    for (auto _ : state) {
      if (mirrored) h.drawPackedSpriteRecoloredMirrored(0, kSprite, x, y);
      else h.drawPackedSpriteRecolored(0, kSprite, x, y);
      benchmark::ClobberMemory();
    }
  } else {
    // Draws pile up on the same page. Under Shadow each one remaps what the last one left: a
    // background byte 3 becomes 122 (3 * 37 + 11), then 173 (4525 mod 256).
    for (auto _ : state) {
      if (mirrored) h.drawSpriteMirrored(0, kSprite, x, y);
      else h.drawSprite(0, kSprite, x, y);
      // Makes the compiler treat the page's bytes as read here, so the stores of a draw cannot be
      // dropped or merged with the next.
      benchmark::ClobberMemory();
    }
  }
  // The count ignores mirroring, which is right because the figure's outline, holes and notch are
  // symmetric left to right; only its colours change sides. For Outside both counters are 0, and
  // the time per call is the result.
  spriteCounters(state, x, y);
}

// The fixed cost of one call: the sprite lies right of the page.
BENCHMARK_CAPTURE(drawSprite, RunOutside, Encoding::Run, Effect::Plain, Place::Outside);
BENCHMARK_CAPTURE(drawSprite, RunPlain, Encoding::Run, Effect::Plain, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, RunPlainCorner, Encoding::Run, Effect::Plain, Place::Corner);
BENCHMARK_CAPTURE(drawSprite, RunRemap, Encoding::Run, Effect::Remap, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, RunShadow, Encoding::Run, Effect::Shadow, Place::Whole);
// Ripple has no expected page in bench_data.h, so this draw is timed without a pixel check.
BENCHMARK_CAPTURE(drawSprite, RunRipple, Encoding::Run, Effect::Ripple, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, PackedPlain, Encoding::Packed, Effect::Plain, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, PackedPlainCorner, Encoding::Packed, Effect::Plain, Place::Corner);
BENCHMARK_CAPTURE(drawSprite, PackedRemap, Encoding::Packed, Effect::Remap, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, PackedShadow, Encoding::Packed, Effect::Shadow, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, PackedRipple, Encoding::Packed, Effect::Ripple, Place::Whole);
BENCHMARK_CAPTURE(drawSprite, PackedRecoloredPlain, Encoding::PackedRecolored, Effect::Plain, Place::Whole);

// A RunSprite whose record changes between draws (one literal's colour):
// every draw decodes the record again where the host build keeps it decoded.
void drawChangingRunSprite(benchmark::State& state) {
  vga13::Host h;
  h.setSpriteClip(0, 40, 0, 200);
  std::vector<uint8_t> record = vga13::bench::runSpriteRecord();
  size_t literal = 4;
  while (record[literal] == 0) literal += 2;
  h.mem().write(kSprite.linear(), record);
  uint8_t colour = record[literal];
  for (auto _ : state) {
    colour = uint8_t(colour % 255 + 1);
    h.mem().wr8(kSprite.seg, uint16_t(kSprite.off + literal), colour);
    h.drawSprite(0, kSprite, kWholeX, kWholeY);
    benchmark::ClobberMemory();
  }
  spriteCounters(state, kWholeX, kWholeY);
}
BENCHMARK(drawChangingRunSprite);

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
  h.mem().write(kSprite.linear(),
                enc == Encoding::Run ? vga13::bench::runSpriteRecord() : vga13::bench::packedSpriteRecord());
  h.mem().write(kTable.linear(), vga13::bench::remapTable());
  h.setRemapTable(kTable);
  h.setRemapPasses(effect == Effect::Remap ? 1 : 0);
  h.setSpriteClip(0, 40, 0, 200);
  // The callback holds a single draw, which keeps the writes and settings above out of the
  // measured call.
  vga13::bench::countInstructions(state, h, [&](vga13::Host& host) {
    if (mirror == Mirror::Yes) host.drawSpriteMirrored(0, kSprite, kWholeX, kWholeY);
    else host.drawSprite(0, kSprite, kWholeX, kWholeY);
  });
}
BENCHMARK_CAPTURE(real16Sprite, Run, Encoding::Run, Effect::Plain, Mirror::No);
BENCHMARK_CAPTURE(real16Sprite, RunRemap, Encoding::Run, Effect::Remap, Mirror::No);
BENCHMARK_CAPTURE(real16Sprite, Packed, Encoding::Packed, Effect::Plain, Mirror::No);
BENCHMARK_CAPTURE(real16Sprite, PackedRemap, Encoding::Packed, Effect::Remap, Mirror::No);
BENCHMARK_CAPTURE(real16Sprite, MirroredRun, Encoding::Run, Effect::Plain, Mirror::Yes);
BENCHMARK_CAPTURE(real16Sprite, MirroredPacked, Encoding::Packed, Effect::Plain, Mirror::Yes);

}  // namespace

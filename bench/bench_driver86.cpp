// The 8086 driver file (driver86/) on the emulated CPU: instructions per
// call on its 8086 paths and on its 386 paths (the 32-bit string moves Bind
// picks on a 386), beside the 16-bit build of the C++ driver (/today) doing
// the same call. Beside each count, the call's estimated cycles
// (docs/cycles.md): cyc8088 on the 8086 paths, cyc386 on the 386 paths and
// for today's file, which needs a 386.
#include <benchmark/benchmark.h>

#include "bench/bench_data.h"
#include "bench/instruction_count.h"
#include "driver86/file.h"
#include "host/host.h"
#include "machine/unicorn_cpu.h"

namespace {

using vga13::Host;

enum class File { Today, Paths8086, Paths386 };

// The emulated CPU running the file's paths, or today's file.
vga13::HostOptions optionsFor(File file) {
  vga13::HostOptions o;
  o.cpu = vga13::CpuKind::Real16;
  if (file == File::Today) o.driverFile = VGA13_CPP16_DRIVER;
  // As an 8086, Bind finds an 8086 and the file takes its 8086 paths.
  if (file == File::Paths8086) o.model = vga13::CpuModel::I8086;
  return o;
}

void Driver86(benchmark::State& s, File file, void (*call)(Host&)) {
  Host host(optionsFor(file));
  host.setCurrentPage(0);
  for (unsigned i = 0; i < 768; ++i) host.mem().wr8(0xB000, uint16_t(i), uint8_t((i * 37) & 0x3F));
  vga13::bench::countInstructionsAndCycles(s, host, call);
}

// DrawSprite of the benchmarks' 32x32 sprite (618 opaque pixels), whole or
// cut at the page's corner, in each colour effect.
enum class Look { Plain, Remap, Shadow, Ripple };

void Driver86Sprite(benchmark::State& s, File file, bool packed, Look look, bool corner, bool mirrored = false) {
  Host h(optionsFor(file));
  h.setCurrentPage(0);
  const vga13::FarPointer sprite{0, 0xA000}, table{0, 0xA800};
  h.mem().write(sprite.linear(), packed ? vga13::bench::packedSpriteRecord() : vga13::bench::runSpriteRecord());
  h.mem().write(table.linear(), vga13::bench::remapTable());
  h.setRemapTable(table);
  h.setRemapPasses(look == Look::Remap || look == Look::Shadow ? 1 : 0);
  h.setShadowMode(look == Look::Shadow || look == Look::Ripple ? 1 : 0);
  h.setSpriteClip(0, 40, 0, 200);
  const int16_t x = corner ? vga13::bench::kCornerX : vga13::bench::kWholeX;
  const int16_t y = corner ? vga13::bench::kCornerY : vga13::bench::kWholeY;
  vga13::bench::countInstructionsAndCycles(s, h, [&](Host& host) {
    if (mirrored) host.drawSpriteMirrored(0, sprite, x, y);
    else host.drawSprite(0, sprite, x, y);
  });
}

#define VGA13_86_SPRITE(name, ...)                                              \
  BENCHMARK_CAPTURE(Driver86Sprite, name##_today, File::Today, __VA_ARGS__);    \
  BENCHMARK_CAPTURE(Driver86Sprite, name##_8086, File::Paths8086, __VA_ARGS__); \
  BENCHMARK_CAPTURE(Driver86Sprite, name##_386, File::Paths386, __VA_ARGS__)

VGA13_86_SPRITE(Run, false, Look::Plain, false);
VGA13_86_SPRITE(RunCorner, false, Look::Plain, true);
VGA13_86_SPRITE(RunRemap, false, Look::Remap, false);
VGA13_86_SPRITE(RunShadow, false, Look::Shadow, false);
VGA13_86_SPRITE(RunRipple, false, Look::Ripple, false);
VGA13_86_SPRITE(Packed, true, Look::Plain, false);
VGA13_86_SPRITE(PackedCorner, true, Look::Plain, true);
VGA13_86_SPRITE(PackedRemap, true, Look::Remap, false);
VGA13_86_SPRITE(PackedShadow, true, Look::Shadow, false);
VGA13_86_SPRITE(PackedRipple, true, Look::Ripple, false);
VGA13_86_SPRITE(MirroredRun, false, Look::Plain, false, true);
VGA13_86_SPRITE(MirroredPacked, true, Look::Plain, false, true);

// DrawText of the benchmarks' 40-character line in an 8x8 font, transparent.
void Driver86Text(benchmark::State& s, File file) {
  Host h(optionsFor(file));
  constexpr uint16_t kFont = 0xA000, kText = 0xB000;
  const auto glyphs = vga13::bench::fontGlyphs(8);
  for (unsigned k = 0; k < 128; ++k) {
    const uint16_t rel = uint16_t(0x104 + k * 8);
    h.mem().wr16(kFont, uint16_t(2 + 2 * k), rel);
    for (unsigned r = 0; r < 8; ++r) h.mem().wr8(kFont, uint16_t(rel + r), glyphs[k * 8 + r]);
  }
  h.mem().wr8(kFont, 0x102, 8);
  h.mem().wr8(kFont, 0x103, 8);
  h.setFont({0, kFont});
  const auto& line = vga13::bench::kTextLine;
  for (size_t i = 0; i <= line.size(); ++i) h.mem().wr8(kText, uint16_t(i), i < line.size() ? uint8_t(line[i]) : 0);
  h.setCurrentPage(0);
  vga13::bench::countInstructionsAndCycles(s, h, [](Host& host) {
    host.drawText({0, kText}, vga13::bench::kTextX, vga13::bench::kTextY, vga13::bench::kTextColour, 0);
  });
}
BENCHMARK_CAPTURE(Driver86Text, DrawText8x8_today, File::Today);
BENCHMARK_CAPTURE(Driver86Text, DrawText8x8_8086, File::Paths8086);
BENCHMARK_CAPTURE(Driver86Text, DrawText8x8_386, File::Paths386);

void noOp(Host& h) { h.callSlot(vga13::slotIndex(vga13::Slot::NoOp19), {}); }
void zeroQuery(Host& h) { h.zeroQuery(); }
void setSpriteClip(Host& h) { h.setSpriteClip(0, 40, 0, 200); }
void setShadowMode(Host& h) { h.setShadowMode(1); }
void setRemapPasses(Host& h) { h.setRemapPasses(1); }
void saveSpriteClipFull(Host& h) { h.saveSpriteClipFull(); }
void restoreSpriteClip(Host& h) { h.restoreSpriteClip(); }
void setSpriteColors(Host& h) { h.setSpriteColors({0, 0xB000}); }
void setLineClip(Host& h) { h.setLineClip(0, 0, 319, 199); }
void putPixel(Host& h) { h.putPixel(10, 10, 4); }
void getPixel(Host& h) { h.getPixel(10, 10); }
void clearPage(Host& h) { h.clearPage(); }
void fillRect100x50(Host& h) { h.fillRect(10, 10, 109, 59, 4); }
void fillRectPage(Host& h) { h.fillRect(0, 0, 319, 199, 4); }
void copyPage(Host& h) { h.copyPage(1, 2); }
void copyRect100x50(Host& h) { h.copyRect(0, 0, 150, 100, 100, 50, 0, 0); }
void copyRectPage(Host& h) { h.copyRect(0, 0, 0, 0, 320, 200, 0, 2); }
void putBlock40x200(Host& h) { h.putBlock(0, 0, 40, 200, {0, 0xA000}); }
void putBlock3x4(Host& h) { h.putBlock(2, 10, 3, 4, {0, 0xA000}); }
void copyBlock10x50(Host& h) { h.copyBlock(1, 1, 20, 100, 10, 50, 0, 2); }
void lineXMajor(Host& h) { h.drawLine(10, 10, 109, 60, 4); }
void lineHorizontal(Host& h) { h.drawLine(11, 10, 110, 10, 4); }
void lineClipped(Host& h) { h.drawLine(-50, -50, 400, 300, 4); }
void lineFar(Host& h) { h.drawLine(-32768, -19657, 32767, 19664, 4); }
void grabRun(Host& h) { h.grabRunSprite(2, 10, 4, 32); }
void grabPacked(Host& h) { h.grabPackedSprite(2, 10, 4, 32); }
void shrink(Host& h) {
  const vga13::FarPointer from{0, 0xA000}, to{0, 0xA800};
  h.mem().write(from.linear(), vga13::bench::packedSpriteRecord());
  h.shrinkPackedSprite(from, to);
}
void setPalette(Host& h) { h.setPalette({0, 0xB000}, 0, 255); }
void shadeTable(Host& h) { h.buildShadeTable({0, 0xB000}, {}, 0, 128); }

#define VGA13_86_BENCH(name, call)                                 \
  BENCHMARK_CAPTURE(Driver86, name##_today, File::Today, call);    \
  BENCHMARK_CAPTURE(Driver86, name##_8086, File::Paths8086, call); \
  BENCHMARK_CAPTURE(Driver86, name##_386, File::Paths386, call)

VGA13_86_BENCH(NoOp, noOp);
VGA13_86_BENCH(ZeroQuery, zeroQuery);
VGA13_86_BENCH(SetSpriteClip, setSpriteClip);
VGA13_86_BENCH(SetShadowMode, setShadowMode);
VGA13_86_BENCH(SetRemapPasses, setRemapPasses);
VGA13_86_BENCH(SaveSpriteClipFull, saveSpriteClipFull);
VGA13_86_BENCH(RestoreSpriteClip, restoreSpriteClip);
VGA13_86_BENCH(SetSpriteColors, setSpriteColors);
VGA13_86_BENCH(SetLineClip, setLineClip);
VGA13_86_BENCH(PutPixel, putPixel);
VGA13_86_BENCH(GetPixel, getPixel);
VGA13_86_BENCH(ClearPage, clearPage);
VGA13_86_BENCH(FillRect100x50, fillRect100x50);
VGA13_86_BENCH(FillRectPage, fillRectPage);
VGA13_86_BENCH(CopyPage, copyPage);
VGA13_86_BENCH(CopyRect100x50, copyRect100x50);
VGA13_86_BENCH(CopyRectPage, copyRectPage);
VGA13_86_BENCH(PutBlock40x200, putBlock40x200);
VGA13_86_BENCH(PutBlock3x4, putBlock3x4);
VGA13_86_BENCH(CopyBlock10x50, copyBlock10x50);
VGA13_86_BENCH(DrawLine100Diagonal, lineXMajor);
VGA13_86_BENCH(DrawLine100Horizontal, lineHorizontal);
VGA13_86_BENCH(DrawLineClipped, lineClipped);
VGA13_86_BENCH(DrawLineFar, lineFar);
VGA13_86_BENCH(GrabRunSprite32x32, grabRun);
VGA13_86_BENCH(GrabPackedSprite32x32, grabPacked);
VGA13_86_BENCH(ShrinkPackedSprite32x32, shrink);
VGA13_86_BENCH(SetPalette, setPalette);
VGA13_86_BENCH(BuildShadeTable, shadeTable);

}  // namespace

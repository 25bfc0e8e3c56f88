// The hand-written 8086 driver file (driver86/*.asm): the numbers of its
// container and image that the assembly, its build and its tests share, and
// the entries it implements so far. mkdos writes these into the assembly's
// include (driver86.inc), so each is written here once. The state the two
// driver builds share (clip windows, colour-effect settings, the constant
// tables) keeps the offsets of driver/frame/layout.h.
#pragma once

#include <stdint.h>

#include "driver/frame/layout.h"

namespace vga13::file86 {

// The container: a 32-paragraph header, then the load module.
constexpr uint16_t kHeaderParagraphs = 32;
constexpr uint16_t kRelocationTable = 62;  // file byte of the first relocation
constexpr uint16_t kImageSize = 9482;      // the load module, padded
constexpr uint32_t kFileSize = uint32_t(kHeaderParagraphs) * 16 + kImageSize;
constexpr uint16_t kRelocations = 48;  // 47 slot segment words, one in BuildShadeTable's code
constexpr uint16_t kMinExtraParagraphs = (layout::kWorkSize + 15) / 16;  // the working space
constexpr uint16_t kMaxExtraParagraphs = 0xFFFF;
constexpr uint16_t kMemoryParagraphs = layout::memoryParagraphs(kImageSize);  // EntryQuery's BX

// The file's own state, inside the range the shared layout leaves to each
// build's per-call working values: 64 bytes of them (the mirrored drawers'
// among them) where the layout puts the MirroredDrawState, then the CPU
// byte; the frame's code follows, up to the constant tables.
constexpr uint16_t kWork86 = layout::kMirroredDrawState;
constexpr uint16_t kWork86Size = 64;
constexpr uint16_t kCpuPath = layout::kScratch;  // byte: 0 the 8086 paths, 1 the 386 paths (set by Bind)
static_assert(kWork86 + kWork86Size <= kCpuPath);
// Code and the file's own constant tables, from the end of the shared tables.
constexpr uint16_t kCodeStart = layout::kTablesEnd;

}  // namespace vga13::file86

// X(name): the entries the file implements so far. Every other entry slot
// holds the offset of a far return that is never meant to be called; the
// comparison harness calls only these.
// clang-format off
#define VGA13_86_ENTRIES(X) \
  X(NoOp19) X(NoOp20) X(NoOp24) X(NoOp25) X(NoOp29) X(NoOp30) \
  X(NoOp32) X(NoOp33) X(NoOp34) X(NoOp35) X(NoOp42) X(NoOp50) X(ZeroQuery) \
  X(ClearPage) X(CopyPage) X(FillRect) X(CopyRect) X(PutPixel) X(GetPixel) \
  X(PutBlock) X(PutBlockPage0) X(GetBlock) X(GetBlockPage0) X(CopyBlock) X(BlockSize) \
  X(SetLineClip) X(DrawLine) \
  X(SetSpriteClip) X(SaveSpriteClipFull) X(RestoreSpriteClip) X(SetRemapPasses) X(SetShadowMode) \
  X(SetRemapTable) X(SetSpriteColors) \
  X(DrawSprite) X(DrawPackedSpriteRecolored) X(DrawSpriteMirrored) X(DrawPackedSpriteRecoloredMirrored) \
  X(SetPalette) X(BuildShadeTable) \
  X(DrawText) \
  X(GrabPackedSprite) X(GrabRunSprite) X(ShrinkPackedSprite)
// clang-format on

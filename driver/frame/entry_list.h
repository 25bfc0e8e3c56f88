// The entry list as plain macros, for C++ and assembly alike: the one place
// where a slot number, an entry's argument count or its result kind is
// written. driver/frame/slots.h turns it into names (enum class Slot).
#pragma once

// X(slot, name): the slots the host fills before Bind.
#define VGA13_IMPORT_SLOTS(X) \
  X(0, FontRef)               \
  X(1, PageTable)             \
  X(2, CurrentPageRef)        \
  X(3, AllocBlock)            \
  X(4, HostSlot4)             \
  X(5, HostSlot5)             \
  X(6, HostSlot6)

// X(slot, name, argument words, result kind). The far entries in slot order.
#define VGA13_SLOT_ENTRIES(X)                       \
  X(7, CopyRect, 8, None)                           \
  X(8, PutBlock, 6, None)                           \
  X(9, PutBlockPage0, 6, None)                      \
  X(10, CopyPage, 2, None)                          \
  X(11, SetSpriteColors, 2, None)                   \
  X(12, BuildShadeTable, 6, DxAx)                   \
  X(13, CopyBlock, 8, None)                         \
  X(14, ClearPage, 0, None)                         \
  X(15, DrawPackedSpriteRecolored, 5, None)         \
  X(17, DrawLine, 5, None)                          \
  X(18, DrawSprite, 5, None)                        \
  X(19, NoOp19, 0, None)                            \
  X(20, NoOp20, 0, None)                            \
  X(21, SetRemapPasses, 1, Ax)                      \
  X(22, FillRect, 5, None)                          \
  X(23, GetPixel, 2, Ax)                            \
  X(24, NoOp24, 0, None)                            \
  X(25, NoOp25, 0, None)                            \
  X(26, GetBlock, 6, Ax)                            \
  X(27, GrabPackedSprite, 4, DxAx)                  \
  X(28, GrabRunSprite, 4, DxAx)                     \
  X(29, NoOp29, 0, None)                            \
  X(30, NoOp30, 0, None)                            \
  X(31, SetShadowMode, 1, Ax)                       \
  X(32, NoOp32, 0, None)                            \
  X(33, NoOp33, 0, None)                            \
  X(34, NoOp34, 0, None)                            \
  X(35, NoOp35, 0, None)                            \
  X(36, PutPixel, 3, None)                          \
  X(37, RestoreSpriteClip, 0, None)                 \
  X(38, DrawPackedSpriteRecoloredMirrored, 5, None) \
  X(39, DrawSpriteMirrored, 5, None)                \
  X(41, SaveSpriteClipFull, 0, None)                \
  X(42, NoOp42, 0, None)                            \
  X(43, ShrinkPackedSprite, 4, AxClobbered)         \
  X(44, GetBlockPage0, 6, Ax)                       \
  X(45, SetLineClip, 4, None)                       \
  X(46, SetSpriteClip, 4, None)                     \
  X(47, SetRemapTable, 2, DxAx)                     \
  X(48, SetPalette, 4, None)                        \
  X(49, ZeroQuery, 0, DxAx)                         \
  X(50, NoOp50, 0, None)                            \
  X(51, BlockSize, 2, Ax)                           \
  X(52, DrawText, 6, None)

// X(name, "argument words"): the entries' arguments by name, first argument
// first, for listings and messages. A name ending in ":far" is a far pointer
// (two words, offset first); every other name is one word. The count agrees
// with the argument words above (host/entry_table.cpp checks it).
#define VGA13_ENTRY_ARGUMENTS(X)                                                 \
  X(CopyRect, "srcX srcY dstX dstY width height srcPage dstPage")                \
  X(PutBlock, "column row width height block:far")                               \
  X(PutBlockPage0, "column row width height block:far")                          \
  X(CopyPage, "srcPage dstPage")                                                 \
  X(SetSpriteColors, "colors:far")                                               \
  X(BuildShadeTable, "palette:far copy:far reference factor")                    \
  X(CopyBlock, "srcColumn srcRow dstColumn dstRow width height srcPage dstPage") \
  X(ClearPage, "")                                                               \
  X(DrawPackedSpriteRecolored, "page sprite:far x y")                            \
  X(DrawLine, "x1 y1 x2 y2 colour")                                              \
  X(DrawSprite, "page sprite:far x y")                                           \
  X(NoOp19, "")                                                                  \
  X(NoOp20, "")                                                                  \
  X(SetRemapPasses, "passes")                                                    \
  X(FillRect, "x1 y1 x2 y2 colour")                                              \
  X(GetPixel, "x y")                                                             \
  X(NoOp24, "")                                                                  \
  X(NoOp25, "")                                                                  \
  X(GetBlock, "column row width height block:far")                               \
  X(GrabPackedSprite, "column row width height")                                 \
  X(GrabRunSprite, "column row width height")                                    \
  X(NoOp29, "")                                                                  \
  X(NoOp30, "")                                                                  \
  X(SetShadowMode, "mode")                                                       \
  X(NoOp32, "")                                                                  \
  X(NoOp33, "")                                                                  \
  X(NoOp34, "")                                                                  \
  X(NoOp35, "")                                                                  \
  X(PutPixel, "x y colour")                                                      \
  X(RestoreSpriteClip, "")                                                       \
  X(DrawPackedSpriteRecoloredMirrored, "page sprite:far x y")                    \
  X(DrawSpriteMirrored, "page sprite:far x y")                                   \
  X(SaveSpriteClipFull, "")                                                      \
  X(NoOp42, "")                                                                  \
  X(ShrinkPackedSprite, "src:far dst:far")                                       \
  X(GetBlockPage0, "column row width height block:far")                          \
  X(SetLineClip, "xmin ymin xmax ymax")                                          \
  X(SetSpriteClip, "left right top bottom")                                      \
  X(SetRemapTable, "table:far")                                                  \
  X(SetPalette, "palette:far first last")                                        \
  X(ZeroQuery, "")                                                               \
  X(NoOp50, "")                                                                  \
  X(BlockSize, "width height")                                                   \
  X(DrawText, "text:far x y fg bg")

// X(slot, name): the exported tables.
#define VGA13_DATA_SLOTS(X) \
  X(16, SpriteColorTable)   \
  X(40, NibbleSwapTable)    \
  X(53, RowOffsetTable)

// X(slot): the entries above that do nothing (NoOp<slot>).
#define VGA13_NOOP_SLOTS(X) X(19) X(20) X(24) X(25) X(29) X(30) X(32) X(33) X(34) X(35) X(42) X(50)

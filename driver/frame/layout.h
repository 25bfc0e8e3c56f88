// The driver image: where everything lives inside the driver's own segment.
//
// This is the one description of the image that both builds follow. The host
// build of the driver reaches its state at these offsets inside the image it
// was loaded as; the 16-bit build links its data to the same offsets.
#pragma once

#include <stdint.h>

#include "driver/frame/glue_layout.h"
#include "driver/frame/slots.h"

namespace vga13::layout {

// --- The head -------------------------------------------------------------
constexpr uint16_t kEntryQuery = 0;  // 3-byte near jump to EntryQuery's body
constexpr uint16_t kSlotTable = 3;   // kSlots far pointers, slot i at 3 + 4i
constexpr uint16_t kSlots = vga13::kAllSlots;
constexpr uint16_t kSlotCount = kSlotTable + 4 * kSlots;  // word: kSlots
constexpr uint16_t kHeadEnd = kSlotCount + 2;             // the head: offsets 0..220
constexpr uint16_t slotOffset(unsigned slot) { return uint16_t(kSlotTable + 4 * slot); }
constexpr uint16_t slotOffset(Slot slot) { return slotOffset(slotIndex(slot)); }

// Imports (slots below this one, filled by Bind from the host's table).
constexpr unsigned kFirstExportSlot = vga13::kImportSlots;

// --- State (fixed offsets, persisting between calls) -----------------------
constexpr uint16_t kWorkBase = 222;           // word: offset of the working space (= image size)
constexpr uint16_t kLineClip = 224;           // 4 words: xmin, ymin, xmax, ymax
constexpr uint16_t kSpriteClip = 232;         // 4 words: left, right, top, bottom
constexpr uint16_t kSavedSpriteClip = 240;    // 4 words, same order
constexpr uint16_t kRemapPasses = 248;        // byte
constexpr uint16_t kShadowMode = 249;         // byte
constexpr uint16_t kRipplePhase = 250;        // word
constexpr uint16_t kBindOffset = 252;         // word: where Bind lies (EntryQuery's answer)
constexpr uint16_t kLoadSegment = 254;        // word: the 16-bit build's 48th fixup (its load segment)
constexpr uint16_t kMirroredDrawState = 256;  // 32 words of per-call working values
constexpr uint16_t kScratch = 320;            // 128 bytes of per-call working values
constexpr uint16_t kGlue = VGA13_GLUE_EAX;    // the entry glue's save area (glue_layout.h)
constexpr uint16_t kGlueArgs = VGA13_GLUE_ARGS;
constexpr uint16_t kStateEnd = 512;

// --- Constant tables -------------------------------------------------------
constexpr uint16_t kRowOffsetTable = 512;    // 201 words: 320 * y
constexpr uint16_t kNibbleSwapTable = 1024;  // 256 bytes
constexpr uint16_t kGlyphMaskTable = 1280;   // 24 word offsets, then the mask rows
constexpr uint16_t kGlyphMaskTableSize = 48 + 552;
constexpr uint16_t kTablesEnd = 1920;

// The driver's own stack (16-bit build), then the code. The code begins with
// one stub of kStubSize bytes per entry: EntryQuery's body, Bind, then the
// slot entries in slot order.
constexpr uint16_t kStackBottom = VGA13_STACK_BOTTOM;
constexpr uint16_t kStackTop = VGA13_STACK_TOP;
constexpr uint16_t kCodeStart = VGA13_CODE_START;
constexpr uint16_t kStubSize = VGA13_STUB_SIZE;

// --- Working space, directly behind the image ------------------------------
// Not stored in the driver file; the loader provides it as extra memory.
constexpr uint16_t kRemapTableRel = 0;          // 256 bytes
constexpr uint16_t kColorIndexMapRel = 256;     // 256 bytes
constexpr uint16_t kSpriteColorTableRel = 512;  // 16 bytes
constexpr uint16_t kWorkSize = VGA13_WORK_SIZE;
static_assert(kWorkSize == kSpriteColorTableRel + 16);

// Memory the driver occupies, in paragraphs, for an image of the given size:
// the image and the working space shifted right by four, plus one.
constexpr uint16_t memoryParagraphs(uint16_t imageSize) {
  return uint16_t(((uint32_t(imageSize) + kWorkSize) >> 4) + 1);
}

// Initial values of the state that the image carries.
constexpr int16_t kLineClipInit[4] = {0, 0, 319, 199};

}  // namespace vga13::layout

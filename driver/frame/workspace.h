// The working space behind the image (RemapTable, ColorIndexMap,
// SpriteColorTable): where its tables lie in the driver's segment, and the
// RemapTable's far pointer as the entries that answer it give it.
#pragma once

#include <stdint.h>

#include "driver/frame/far.h"
#include "driver/frame/layout.h"

namespace vga13::drv {

// The offset in the driver's segment of the working-space table at rel
// (layout::k...Rel).
inline uint16_t workspace(const Self& self, uint16_t rel) { return uint16_t(self.rd16(layout::kWorkBase) + rel); }

// The RemapTable's far pointer: the driver's own segment and the table's
// offset, as DX:AX.
inline uint32_t remapTableFarPtr(const Self& self) {
  return (uint32_t(self.seg()) << 16) | workspace(self, layout::kRemapTableRel);
}

}  // namespace vga13::drv

// The scene's fonts, in the driver's font layout (fonts.cpp says where they
// come from). Freestanding: the DOS program carries them too.
#pragma once

#include <stdint.h>

namespace vga13::scene {

extern const uint8_t kFontVga8x8[1020];
extern const uint8_t kFontTerminus8x16[1780];

}  // namespace vga13::scene

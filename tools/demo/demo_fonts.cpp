// The demo's fonts are the scene's (scene/fonts.cpp).
#include "tools/demo/demo_fonts.h"

#include "scene/fonts.h"

namespace vga13 {

std::span<const uint8_t> demoFont8x8() { return scene::kFontVga8x8; }
std::span<const uint8_t> demoFont8x16() { return scene::kFontTerminus8x16; }

}  // namespace vga13

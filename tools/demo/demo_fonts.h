// The console fonts the demo draws its text in, already in the driver's font
// layout (tools/demo/demo_fonts.cpp says where they come from).
#pragma once

#include <cstdint>
#include <span>

namespace vga13 {

std::span<const uint8_t> demoFont8x8();
std::span<const uint8_t> demoFont8x16();

// The console fonts they were converted from, as Debian installs them.
inline constexpr const char* kDemoFont8x8Source = "/usr/share/consolefonts/Lat15-VGA8.psf.gz";
inline constexpr const char* kDemoFont8x16Source = "/usr/share/consolefonts/Lat15-Terminus16.psf.gz";

}  // namespace vga13

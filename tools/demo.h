// The built-in demo scene.
#pragma once

#include <string>

#include "../host/host.h"

namespace vga13 {

// Draws the demo scene on page 0 of the host.
void drawDemo(Host& host);

// The scene's parts, each in its own region of the page.
void drawDemoSprites(Host& host, uint16_t page);  // x 160..319, y 40..99
void drawDemoText(Host& host, uint16_t page);     // x 0..319, y 0..40
void drawDemoLines(Host& host, uint16_t page);    // x 0..159, y 100..199
void drawDemoCapture(Host& host, uint16_t page);  // x 160..319, y 100..199

// Draws the scene on a fresh host and writes page 0 to a PNG file.
void renderDemo(const std::string& pngPath, HostOptions options = {});

}  // namespace vga13

// The demo scene and the soak: driver work that every host draws the same.
//
// Freestanding C++20, compiled both by the DOS program (which draws with the
// driver file under DOS) and by the vga13 tool (which draws with the
// library), so that the two renditions can be compared byte for byte.
#pragma once

#include <stdint.h>

#include "port.h"

namespace vga13::scene {

// Null when the port's pages follow the scene's map (port.h), else what is
// wrong.
const char* checkPages(Port& port);

// Draws the demo scene on the screen (pair 0), using every family of
// entries: pages and rectangles, lines, blocks, sprites of both encodings
// with every colour effect, mirrored and recoloured, grabs and a shrink
// drawn back, the palette and a shade table, and text in two fonts. Sends
// the scene's whole palette to the DAC. Leaves the current page at 0.
void drawScene(Port& port);

// A soak: `calls` driver calls of every kind with arguments drawn from a
// generator seeded with `seed`, on all four pairs. Returns a checksum of
// the results the calls returned and of the four page buffers afterwards.
uint32_t soak(Port& port, uint32_t seed, uint16_t calls);
constexpr uint32_t kSoakSeed = 0x5EED1993;
constexpr uint16_t kSoakCalls = 12000;

// FNV-1a over the four page buffers, continuing from `hash`.
uint32_t hashPages(Port& port, uint32_t hash);

}  // namespace vga13::scene

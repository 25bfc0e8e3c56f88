// The demo scene and the soak: driver work that every host draws the same.
//
// Freestanding C++20, compiled both by the DOS program (which draws with the
// driver file under DOS) and by the vga13 tool (which draws with the
// library), so that the two renditions can be compared byte for byte.
#pragma once

#include <stdint.h>

#include "scene/port.h"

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

// Random driver calls of every kind on all four pairs. Construction places
// the soak's records (sprites of both encodings, tables, a palette, strings,
// fonts, a block buffer), drawn from a generator seeded with `seed`; the
// destructor releases them. Operation k's calls and arguments come from the
// seed and k alone, so any operation can be told by its number; the memory
// it works on is what the operations before it left.
class Soak {
 public:
  Soak(Port& port, uint32_t seed);
  ~Soak();
  Soak(const Soak&) = delete;
  Soak& operator=(const Soak&) = delete;
  // Runs operation k; returns what its calls answered (0 for none).
  uint32_t step(uint32_t k);

  static constexpr int kSprites = 6, kTables = 2, kStrings = 3;
  struct Data {
    Far sprites[kSprites];  // odd ones packed
    Far tables[kTables];
    Far strings[kStrings];
    Far colours, palette, fonts[2], block, shrunk;
  };

 private:
  Port& port_;
  uint32_t seed_;
  Data data_;
};

// Operations 0..calls-1 of a Soak; returns an FNV-1a checksum of their
// answers and then of the four page buffers.
uint32_t soak(Port& port, uint32_t seed, uint16_t calls);
constexpr uint32_t kSoakSeed = 0x5EED1993;
constexpr uint16_t kSoakCalls = 12000;

// FNV-1a over the four page buffers, continuing from `hash`.
uint32_t hashPages(Port& port, uint32_t hash);

}  // namespace vga13::scene

// What a host gives a scene: far calls of the driver's entries, data placed
// in far memory, and the host's page table, current page and font pointer.
//
// Freestanding C++20: the DOS program and the host build's tools both compile
// it, so that one scene is drawn by the driver file under DOS and by the
// library, byte for byte the same.
#pragma once

#include <stdint.h>

#include "host/typed_calls.h"

namespace vga13::scene {

using calls::Far;

// The host as a scene sees it. Pages: PageTable words 2k and 2k + 1 name the
// same buffer for k = 0..3, pair 0 being the screen; every other word is 0.
class Port : public calls::TypedCalls<Port> {
 public:
  // Far-calls the entry in the host's slot; returns DX:AX.
  virtual uint32_t callSlot(uint8_t slot, const uint16_t* words, uint8_t count) = 0;
  // Copies bytes (zeros when bytes is null) into far memory at a paragraph
  // boundary (offset 0), so that they never cross a segment's end; null
  // when there is no room.
  virtual Far place(const void* bytes, uint16_t size) = 0;
  // Gives back what place() or the host's AllocBlock handed out.
  virtual void release(Far at) = 0;
  // Copies bytes out of far memory.
  virtual void read(Far from, void* out, uint16_t size) = 0;
  // The DAC's 768 bytes (6-bit red, green, blue of colours 0..255).
  virtual void readDac(uint8_t out[768]) = 0;
  virtual uint16_t page(unsigned word) = 0;  // PageTable word
  virtual void setCurrentPage(uint16_t n) = 0;
  virtual void setFont(Far font) = 0;

 protected:
  ~Port() = default;
};

}  // namespace vga13::scene

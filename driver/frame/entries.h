// Every entry of the driver: its slot, name, argument words and result kind.
//
// This list is the binary interface. The host build dispatches far calls by
// it, the host API and the script runner take entry names and argument counts
// from it, and the 16-bit build generates its entry glue from it.
#pragma once

#include <stdint.h>

#include "driver/frame/entry_list.h"
#include "driver/frame/far.h"
#include "driver/frame/slots.h"

namespace vga13 {

namespace drv {

// The argument words of one call, first argument first.
struct Args {
  const uint16_t* w;
  uint16_t u(unsigned k) const { return w[k]; }
  int16_t i(unsigned k) const { return static_cast<int16_t>(w[k]); }
  uint8_t b(unsigned k) const { return static_cast<uint8_t>(w[k]); }
  FarPtr far(unsigned k) const { return FarPtr{w[k], w[k + 1]}; }
};

// An entry's body: returns DX:AX (or, for Bind, 1 for failure).
using EntryFn = uint32_t (*)(Env&, Args);

#define VGA13_DECLARE_ENTRY(slot, name, words, kind) uint32_t name(Env&, Args);
VGA13_SLOT_ENTRIES(VGA13_DECLARE_ENTRY)
#undef VGA13_DECLARE_ENTRY
uint32_t EntryQuery(Env&, Args);  // returns BX in the high word, AX in the low
uint32_t Bind(Env&, Args);

}  // namespace drv
}  // namespace vga13

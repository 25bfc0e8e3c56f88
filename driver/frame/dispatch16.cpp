// The 16-bit build's dispatcher: the entry glue calls it with the entry's
// index and argument words in the driver's memory, and it leaves the result
// in the saved registers that the glue restores.
#if defined(VGA13_REAL16)

#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/glue_layout.h"
#include "driver/frame/layout.h"

namespace vga13::drv {
namespace {

struct EntryRow {
  EntryFn fn;
  ResultKind kind;
};

// clang-format off
constexpr EntryRow kRows[] = {
    {EntryQuery, ResultKind::EntryQuery},
    {Bind, ResultKind::Carry},
#define VGA13_ROW(slot, name, words, kind) {name, ResultKind::kind},
    VGA13_SLOT_ENTRIES(VGA13_ROW)
#undef VGA13_ROW
};
// clang-format on

}  // namespace
}  // namespace vga13::drv

extern "C" void vga13_dispatch() {
  using namespace vga13;
  using namespace vga13::drv;
  Env env;
  Self self(env);
  uint16_t index = self.rd16(VGA13_GLUE_INDEX);
  self.wr8(VGA13_GLUE_CARRY, 0);
  if (index >= sizeof kRows / sizeof kRows[0]) return;
  Args args{reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(VGA13_GLUE_ARGS))};
  uint32_t r = kRows[index].fn(env, args);
  struct SavedRegs {
    Self& self;
    void ax(uint16_t v) { self.wr16(VGA13_GLUE_EAX, v); }
    void bx(uint16_t v) { self.wr16(VGA13_GLUE_EBX, v); }
    void dx(uint16_t v) { self.wr16(VGA13_GLUE_EDX, v); }
    void carry(bool c) { self.wr8(VGA13_GLUE_CARRY, c ? 1 : 0); }
  } saved{self};
  storeResult(kRows[index].kind, r, saved);
}

#endif

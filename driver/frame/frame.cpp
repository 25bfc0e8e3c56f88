// EntryQuery, Bind, and the entries that do nothing.
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/layout.h"

namespace vga13::drv {

uint32_t EntryQuery(Env& e, Args) {
  Self self(e);
  uint16_t paragraphs = layout::memoryParagraphs(self.rd16(layout::kWorkBase));
  return (uint32_t(paragraphs) << 16) | self.rd16(layout::kBindOffset);
}

// Exchanges slots with the host's table, slot by slot: a slot the host
// supplies (either word non-zero) is copied into the driver's table; a null
// host slot receives the driver's offset with the calling segment, unless the
// driver has nothing there either, which stops the exchange with failure.
uint32_t Bind(Env& e, Args a) {
  Self self(e);
  FarPtr table = a.far(0);
  uint16_t n = self.rd16(layout::kSlotCount);
  uint16_t cs = driverSegment(e);
  Target host(e, table.seg);
  for (uint16_t i = 0; i < n; ++i) {
    uint16_t at = uint16_t(table.off + 4 * i);
    uint16_t off = host.rd16(at);
    uint16_t seg = host.rd16(uint16_t(at + 2));
    uint16_t mine = layout::slotOffset(i);
    if (off != 0 || seg != 0) {
      self.wr16(mine, off);
      self.wr16(uint16_t(mine + 2), seg);
      continue;
    }
    uint16_t ownOff = self.rd16(mine);
    if (ownOff == 0) return 1;
    host.wr16(at, ownOff);
    host.wr16(uint16_t(at + 2), cs);
  }
  return 0;
}

#define VGA13_NOOP(slot) \
  uint32_t NoOp##slot(Env&, Args) { return 0; }
VGA13_NOOP_SLOTS(VGA13_NOOP)
#undef VGA13_NOOP

uint32_t ZeroQuery(Env&, Args) { return 0; }

}  // namespace vga13::drv

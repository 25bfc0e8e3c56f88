// Entries whose subsystems are not built yet. Each returns at once without
// touching memory; its slot is still bound so that hosts can call it.
#include "entries.h"

namespace vga13::drv {

#define VGA13_PENDING(name) \
  uint32_t name(Env&, Args) { return 0; }
VGA13_PENDING(PutBlock)
VGA13_PENDING(PutBlockPage0)
VGA13_PENDING(CopyBlock)
VGA13_PENDING(DrawLine)
VGA13_PENDING(GetBlock)
VGA13_PENDING(GetBlockPage0)
VGA13_PENDING(SetLineClip)
VGA13_PENDING(BlockSize)
#undef VGA13_PENDING

}  // namespace vga13::drv

// Fuzz target `index`: bytes as a sheet's index through readSheetIndex, as
// `vga13 sprite info --cell` and `decode --cell` read it. A refusal is an
// InputError naming the line; an index read keeps its rule that an empty
// cell has no bytes.
#include <cstdio>
#include <cstdlib>

#include "fuzz/file_input.h"
#include "tools/sprite.h"
#include "tools/status.h"

using namespace vga13;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::MemoryFile file(data, size);
  try {
    for (const SheetCell& c : readSheetIndex(file.path()))
      if (c.empty && c.size != 0) {
        std::fprintf(stderr, "FINDING: empty cell %u with %zu bytes\n", c.number, c.size);
        std::abort();
      }
  } catch (const InputError&) {
  }
  return 0;
}

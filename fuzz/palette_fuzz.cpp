// Fuzz target `palette`: bytes as a palette file through readPalette, in the
// format the first byte chooses (or, for 8 and above, the one the reader
// tells from the content alone). A palette read must hold 1..256 colours;
// a refusal is an InputError naming what is wrong.
#include <cstdio>
#include <cstdlib>

#include "fuzz/file_input.h"
#include "tools/palette.h"
#include "tools/status.h"

using namespace vga13;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<std::string>& names = paletteFormatNames();
  std::optional<PaletteFormat> format;
  if (data[0] < names.size()) format = paletteFormatNamed(names[data[0]]);
  const fuzz::MemoryFile file(data + 1, size - 1);
  try {
    const Palette p = readPalette(file.path(), format);
    if (p.rgb.empty() || p.rgb.size() % 3 || p.size() > 256) {
      std::fprintf(stderr, "FINDING: a palette of %zu bytes\n", p.rgb.size());
      std::abort();
    }
    if (toDac(p).size() != p.rgb.size()) std::abort();
  } catch (const InputError&) {
  }
  return 0;
}

// Fuzz target `bdf`: BDF fonts through the font readers, plain and
// gzip-compressed (font_fuzz.h). It shares its harness with the other font
// target; its corpus and dictionary (fuzz/bdf.dict) keep it on BDF input.
#include "fuzz/font_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return vga13::fuzz::fontInput(data, size); }

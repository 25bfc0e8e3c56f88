// Decodes an image file with vga13's readers and writes its pixels as a
// PAM file (RGB_ALPHA, 8 bits), an indexed image's through its palette and
// alpha: what tests/image_writers_test.py compares with other readers.
// Usage: vga13_image_dump IN OUT.pam
#include <cstdio>
#include <exception>
#include <string>

#include "tools/files.h"
#include "tools/image.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vga13_image_dump IN OUT.pam\n");
    return 64;
  }
  try {
    const vga13::Image img = vga13::readImage(argv[1]);
    std::string out = "P7\nWIDTH " + std::to_string(img.width) + "\nHEIGHT " + std::to_string(img.height) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const size_t n = size_t(img.width) * img.height;
    out.reserve(out.size() + 4 * n);
    for (size_t i = 0; i < n; ++i) {
      if (img.indexed) {
        const size_t c = img.pixels[i];
        out.append(
            {char(img.palette[3 * c]), char(img.palette[3 * c + 1]), char(img.palette[3 * c + 2]), char(img.alpha[c])});
      } else {
        out.append(reinterpret_cast<const char*>(&img.pixels[4 * i]), 4);
      }
    }
    vga13::writeFile(argv[2], out);
    std::printf("%s %ux%u %s\n", img.format.c_str(), img.width, img.height, img.indexed ? "indexed" : "rgba");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vga13_image_dump: %s\n", e.what());
    return 65;
  }
}

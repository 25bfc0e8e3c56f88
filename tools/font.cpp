// Fonts in: PSF 1 and 2 (tools/font_psf.cpp) and BDF (tools/font_bdf.cpp),
// plain or gzip-compressed (zlib), to the driver's font layout
// (tools/font_layout.cpp).
#include "tools/font.h"

#include <zlib.h>

#include "tools/files.h"
#include "tools/font_readers.h"

namespace vga13 {

DriverFont convertFont(std::span<const uint8_t> d, const std::string& name) {
  if (fontio::isPsf(d)) return fontio::readPsf(d, name);
  if (fontio::isBdf(d)) return fontio::readBdf(d, name);
  if (d.empty()) fontio::fail(name, "the file is empty");
  fontio::fail(name, "not a PSF (version 1 or 2) or BDF font");
}

DriverFont convertFontFile(const std::string& path) {
  // zlib opens with a blocking open(): the file is checked first, so that
  // a FIFO or a device is refused rather than waited for or read for ever.
  checkInput(path, InputKind::Font);
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) throw FontError(path + ": cannot open the file");
  // zlib's last error, without the file name it puts in front.
  auto zlibError = [&](int& code) {
    std::string why = gzerror(in, &code);
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
    return why;
  };
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  for (;;) {
    // gzread answers 0, not -1, when the input ends inside a gzip stream
    // (its data or its CRC and length trailer): gzerror tells that end from
    // the true one.
    const int got = gzread(in, buf, sizeof buf);
    if (got > 0) {
      data.insert(data.end(), buf, buf + got);
      if (data.size() > (64u << 20)) {
        gzclose(in);
        throw FontError(path + ": larger than 64 MiB, not a console font");
      }
      continue;
    }
    int code = Z_OK;
    const std::string why = zlibError(code);
    if (code == Z_OK) break;
    gzclose(in);
    if (code == Z_BUF_ERROR)
      throw FontError(path + ": the compressed data ends early (cut short, or without its CRC and length trailer)");
    if (code == Z_DATA_ERROR) throw FontError(path + ": corrupt compressed data (" + why + ")");
    throw FontError(path + ": cannot read the file (" + why + ")");
  }
  if (gzclose(in) != Z_OK) throw FontError(path + ": cannot read the file (closing it failed)");
  return convertFont(data, path);
}

}  // namespace vga13

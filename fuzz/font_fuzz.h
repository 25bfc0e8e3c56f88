// The font targets' harness: the first byte chooses how the rest reaches the
// readers.
//   0: convertFont on the bytes (PSF 1, PSF 2 or BDF, told by their start)
//   1: the bytes as a file through convertFontFile (gzip or plain, as zlib
//      finds them: truncated and damaged gzip streams go this way)
//   2: the bytes gzip-compressed here, then as a file through convertFontFile
// Only FontError may come out; converted fonts must keep the layout's sizes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/font.h"

namespace vga13::fuzz {

inline std::vector<uint8_t> gzipped(const uint8_t* data, size_t size) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::vector<uint8_t> out(deflateBound(&z, uLong(size)) + 32);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline void checkFont(const DriverFont& f) {
  if (f.width < 1 || f.width > 24 || f.bytes.size() < 0x104 || f.bytes.size() > 0x10000) {
    std::fprintf(stderr, "FINDING: converted font of width %u, height %u, %zu bytes\n", f.width, f.height,
                 f.bytes.size());
    std::abort();
  }
}

inline int fontInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  try {
    if (mode == 0) {
      checkFont(convertFont(std::span(data, size), "input"));
      return 0;
    }
    std::vector<uint8_t> bytes = mode == 2 ? gzipped(data, size) : std::vector<uint8_t>(data, data + size);
    const int fd = memfd_create("vga13-fuzz-font", 0);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
    try {
      checkFont(convertFontFile("/proc/self/fd/" + std::to_string(fd)));
    } catch (...) {
      close(fd);
      throw;
    }
    close(fd);
  } catch (const FontError&) {
  }
  return 0;
}

}  // namespace vga13::fuzz

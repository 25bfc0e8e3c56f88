// Frames out: a 320x200 page shown through the DAC's 6-bit palette as 32-bit
// pixels in the caller's buffer, optionally scaled by an integer factor and
// stretched to the 4:3 picture a CRT showed of the 256-colour mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "driver/frame/isa.h"

namespace vga13 {

// A DAC intensity (its low six bits, 0..63) as 8 bits: v*255/63, rounded.
// PNG output and frames share this rule.
constexpr uint8_t scaleIntensity(uint8_t v) { return uint8_t((unsigned(v & 63) * 255 + 31) / 63); }

// How one pixel lies in memory. Alpha is always 255.
enum class PixelFormat {
  Rgba,      // bytes red, green, blue, alpha
  Bgra,      // bytes blue, green, red, alpha
  Argb8888,  // one 32-bit word 0xAARRGGBB in the host's byte order (SDL_PIXELFORMAT_ARGB8888)
};

constexpr unsigned kMaxFrameScale = 16;

struct FrameFormat {
  PixelFormat pixels = PixelFormat::Rgba;
  // Each page pixel becomes a scale x scale square (1..kMaxFrameScale).
  unsigned scale = 1;
  // 4:3 correction: each page row 1.2 times as tall, 200 rows shown as 240
  // (times scale). Output row r shows page row floor(r * 200 / (240 * scale)).
  bool aspect = false;
  // Bytes from the start of one output row to the next; 0 means width * 4.
  // Bytes between a row's last pixel and the next row are left as they are.
  size_t pitch = 0;
  // The highest instruction-set level the conversion may use (AVX-512 byte
  // permutes at avx512, portable loops below); the CPU's report and
  // VGA13_ISA lower it (host/isa.h). Same pixels at every level.
  Isa isa = kBestIsa;
};

struct FrameSize {
  unsigned width = 0, height = 0;  // in pixels
  size_t pitch = 0;                // bytes a row, as used
  size_t bytes = 0;                // the buffer needed: pitch * (height - 1) + width * 4
};

// A format that cannot be used (scale, pitch) or a buffer too small for it.
struct FrameError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The frame's size in the format. Throws FrameError for a scale outside
// 1..kMaxFrameScale, a pitch below width * 4, or a pitch so large that the
// buffer's size would not fit in a size_t.
FrameSize frameSize(const FrameFormat& format);

// Writes the 320x200 page (64,000 bytes, row-major) through the palette (256
// red, green, blue triples of 6-bit intensities, as Dac::state() holds them)
// into out as 32-bit pixels. Throws FrameError, writing nothing, when the
// page is not 64,000 bytes, the format is unusable or out is smaller than
// frameSize(format).bytes.
FrameSize renderFrame(std::span<const uint8_t> page, const std::array<uint8_t, 768>& palette, std::span<uint8_t> out,
                      const FrameFormat& format);

}  // namespace vga13

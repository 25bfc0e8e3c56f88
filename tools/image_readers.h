// The image readers behind decodeImage, one a format, and what they share:
// the size check and bounds-checked reads of little- and big-endian fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/image.h"

namespace vga13::image {

using Bytes = std::span<const uint8_t>;

// Throws InputError "'NAME': WHAT".
[[noreturn]] void bad(const std::string& name, const std::string& what);

// Refuses an image with no pixels or larger than the limits.
void checkSize(const std::string& name, uint64_t width, uint64_t height);

// Refuses an indexed image with a pixel past its palette's end.
void checkIndices(const std::string& name, const Image& img);

// The field of N bytes at AT, refused as "FORMAT ends at byte B: WHAT
// needs N bytes" when the bytes end first.
void need(const std::string& name, Bytes b, uint64_t at, uint64_t n, const char* format, const char* what);
inline unsigned le16(Bytes b, size_t at) { return unsigned(b[at]) | unsigned(b[at + 1]) << 8; }
inline uint32_t le32(Bytes b, size_t at) { return uint32_t(le16(b, at)) | uint32_t(le16(b, at + 2)) << 16; }
inline unsigned be16(Bytes b, size_t at) { return unsigned(b[at]) << 8 | unsigned(b[at + 1]); }
inline uint32_t be32(Bytes b, size_t at) { return uint32_t(be16(b, at)) << 16 | uint32_t(be16(b, at + 2)); }

bool isPng(Bytes b);
bool isGif(Bytes b);
bool isPcx(Bytes b);
bool isLbm(Bytes b);
bool isBmp(Bytes b);

Image decodePng(Bytes b, const std::string& name);
Image decodeGif(Bytes b, const std::string& name);
Image decodePcx(Bytes b, const std::string& name);
Image decodeLbm(Bytes b, const std::string& name);
Image decodeBmp(Bytes b, const std::string& name);

}  // namespace vga13::image

// PNG through libpng, from memory. The header is checked here before
// libpng allocates anything for the pixels: the size against the limits,
// and the pixels against what the file's compressed image data can hold.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "tools/image_readers.h"
#include "tools/status.h"

namespace vga13::image {
namespace {

// Deflate turns one byte into at most 1032 (a 258-byte match in under two
// bits); the zlib stream adds a few bytes of its own.
constexpr uint64_t kMostInflated = 1032;
// The largest chunk libpng allocates for (text, profiles, unknown chunks),
// and the most ancillary chunks it keeps.
constexpr png_alloc_size_t kChunkMalloc = 8u << 20;
constexpr png_uint_32 kChunkCache = 1000;

struct PngRead {
  Bytes bytes;
  size_t at = 0;
  std::string error;
};

[[noreturn]] void pngFail(png_structp png, png_const_charp msg) {
  static_cast<PngRead*>(png_get_error_ptr(png))->error = msg;
  png_longjmp(png, 1);
}
void pngWarn(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  if (n > r->bytes.size() - r->at) png_error(png, "the file ends inside the image");
  std::memcpy(out, r->bytes.data() + r->at, n);
  r->at += n;
}

// The header, before libpng reads the file: the size, 16-bit channels, and
// the bytes of image data (IDAT) the pixels need.
void checkHeader(Bytes b, const std::string& name) {
  if (b.size() < 8 + 8 + 13 || be32(b, 8) != 13 || std::memcmp(&b[12], "IHDR", 4) != 0)
    bad(name, "damaged or truncated PNG (it does not start with its IHDR header)");
  const uint64_t w = be32(b, 16), h = be32(b, 20);
  const unsigned depth = b[24], type = b[25];
  checkSize(name, w, h);
  if (depth == 16) bad(name, "the PNG has 16 bits a channel; save it with 8");
  const unsigned channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
  // libpng allocates a chunk's length before reading it, and its own limit
  // on that is only a warning: a chunk is checked against the file's end
  // and, but for image data, against the limit here.
  uint64_t idat = 0;
  for (uint64_t at = 8; at + 12 <= b.size();) {
    const uint64_t len = be32(b, size_t(at));
    const std::string type(reinterpret_cast<const char*>(&b[size_t(at) + 4]), 4);
    if (len > b.size() - at - 12)
      bad(name, "damaged or truncated PNG (the " + type + " chunk at byte " + std::to_string(at) + " of " +
                    std::to_string(len) + " bytes passes the file's end)");
    if (type == "IDAT") idat += len;
    else if (len > kChunkMalloc)
      bad(name, "damaged PNG (the " + type + " chunk at byte " + std::to_string(at) + " has " + std::to_string(len) +
                    " bytes, more than " + std::to_string(kChunkMalloc) + ")");
    if (type == "IEND") break;
    at += 12 + len;
  }
  const uint64_t pixelBytes = (w * h * channels * depth + 7) / 8;
  if (pixelBytes > kMostInflated * (idat + 1))
    bad(name, "damaged or truncated PNG (" + std::to_string(idat) + " bytes of image data cannot hold " +
                  std::to_string(w) + "x" + std::to_string(h) + " pixels)");
}

}  // namespace

bool isPng(Bytes b) { return b.size() >= 8 && png_sig_cmp(b.data(), 0, 8) == 0; }

// libpng reports errors through longjmp; everything it allocated is freed
// by the read struct's destructor, and what this function owns is plain
// vectors sized before the jump can happen.
Image decodePng(Bytes b, const std::string& name) {
  checkHeader(b, name);
  PngRead state{b, 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngFail, pngWarn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  struct Cleanup {
    png_structp* p;
    png_infop* i;
    ~Cleanup() { png_destroy_read_struct(p, i, nullptr); }
  } cleanup{&png, &info};
  if (!info) throw std::bad_alloc();
  Image img;
  img.format = "PNG";
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    const std::string why = state.error;
    bad(name, "damaged or truncated PNG (" + why + ")");
  }
  png_set_read_fn(png, &state, pngRead);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(png, kChunkMalloc);
  png_set_chunk_cache_max(png, kChunkCache);
  png_read_info(png, info);
  const unsigned w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    img.indexed = true;
    if (depth < 8) png_set_packing(png);
    png_colorp pal = nullptr;
    int n = 0;
    png_get_PLTE(png, info, &pal, &n);
    for (int i = 0; i < n; ++i) img.palette.insert(img.palette.end(), {pal[i].red, pal[i].green, pal[i].blue});
    img.alpha.assign(size_t(n), 255);
    png_bytep trans = nullptr;
    int nt = 0;
    if (png_get_tRNS(png, info, &trans, &nt, nullptr))
      for (int i = 0; i < nt && i < n; ++i) img.alpha[size_t(i)] = trans[i];
  } else {
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (!(type & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes != size_t(w) * (img.indexed ? 1 : 4)) bad(name, "a PNG layout this reader does not handle");
  img.width = w;
  img.height = h;
  img.pixels.resize(rowBytes * h);
  rows.resize(h);
  for (unsigned y = 0; y < h; ++y) rows[y] = img.pixels.data() + rowBytes * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  if (img.indexed) checkIndices(name, img);
  return img;
}

}  // namespace vga13::image

#include "tools/image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/status.h"

namespace vga13 {
namespace {

[[noreturn]] void bad(const std::string& path, const std::string& what) { throw InputError("'" + path + "': " + what); }

void checkSize(const std::string& path, unsigned w, unsigned h) {
  if (w == 0 || h == 0) bad(path, "the image has no pixels");
  if (w > kMaxImageSide || h > kMaxImageSide)
    bad(path, "the image is " + std::to_string(w) + "x" + std::to_string(h) + ", larger than " +
                  std::to_string(kMaxImageSide) + " pixels a side");
}

struct PngRead {
  std::string path;
  std::string error;
};

[[noreturn]] void pngFail(png_structp png, png_const_charp msg) {
  static_cast<PngRead*>(png_get_error_ptr(png))->error = msg;
  png_longjmp(png, 1);
}
void pngWarn(png_structp, png_const_charp) {}

bool isPng(std::FILE* f) {
  uint8_t sig[8] = {};
  const size_t n = std::fread(sig, 1, 8, f);
  std::rewind(f);
  return n == 8 && png_sig_cmp(sig, 0, 8) == 0;
}

// libpng reports errors through longjmp; everything it allocated is freed
// by the read struct's destructor, and what this function owns is plain
// vectors sized before the jump can happen.
Image readPng(std::FILE* f, const std::string& path) {
  PngRead state{path, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngFail, pngWarn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  struct Cleanup {
    png_structp* p;
    png_infop* i;
    ~Cleanup() { png_destroy_read_struct(p, i, nullptr); }
  } cleanup{&png, &info};
  if (!info) throw InputError("out of memory");
  Image img;
  img.format = "PNG";
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    const std::string why = state.error;
    bad(path, "damaged or truncated PNG (" + why + ")");
  }
  png_init_io(png, f);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);
  const unsigned w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  if (depth == 16) bad(path, "the PNG has 16 bits a channel; save it with 8");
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
  checkSize(path, w, h);
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes != size_t(w) * (img.indexed ? 1 : 4)) bad(path, "a PNG layout this reader does not handle");
  img.width = w;
  img.height = h;
  img.pixels.resize(rowBytes * h);
  rows.resize(h);
  for (unsigned y = 0; y < h; ++y) rows[y] = img.pixels.data() + rowBytes * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  if (img.indexed) {
    for (uint8_t& p : img.pixels)
      if (p >= img.colours()) bad(path, "a pixel's index " + std::to_string(p) + " is past the palette's end");
  }
  return img;
}

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Image readOther(const std::string& path) {
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) throw MissingInput("cannot read '" + path + "' (" + SDL_GetError() + ")");
  // The type is told by the content where the format has a signature.
  const char* type = nullptr;
  if (IMG_isPCX(rw)) type = "PCX";
  else if (IMG_isLBM(rw)) type = "LBM";
  else if (IMG_isBMP(rw)) type = "BMP";
  else if (IMG_isGIF(rw)) type = "GIF";
  if (!type) {
    SDL_RWclose(rw);
    bad(path, "not an image vga13 reads (PNG, PCX, LBM/ILBM, BMP or GIF)");
  }
  Surface s(IMG_LoadTyped_RW(rw, 1, type));
  if (!s) bad(path, std::string("damaged or truncated ") + type + " (" + SDL_GetError() + ")");
  Image img;
  img.format = type;
  checkSize(path, unsigned(s->w), unsigned(s->h));
  img.width = unsigned(s->w);
  img.height = unsigned(s->h);
  const SDL_Palette* pal = s->format->palette;
  if (pal && s->format->BitsPerPixel < 8) {
    Surface wide(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_INDEX8, 0));
    if (!wide) bad(path, std::string("cannot expand its pixels (") + SDL_GetError() + ")");
    Uint32 key = 0;
    if (SDL_GetColorKey(s.get(), &key) == 0) SDL_SetColorKey(wide.get(), SDL_TRUE, key);
    s = std::move(wide);
    pal = s->format->palette;
  }
  if (pal && s->format->BitsPerPixel == 8) {
    img.indexed = true;
    for (int i = 0; i < pal->ncolors && i < 256; ++i)
      img.palette.insert(img.palette.end(), {pal->colors[i].r, pal->colors[i].g, pal->colors[i].b});
    img.alpha.assign(img.colours(), 255);
    Uint32 key = 0;
    if (SDL_GetColorKey(s.get(), &key) == 0 && key < img.alpha.size()) img.alpha[key] = 0;
    img.pixels.resize(size_t(img.width) * img.height);
    if (SDL_LockSurface(s.get()) != 0) bad(path, SDL_GetError());
    for (unsigned y = 0; y < img.height; ++y)
      std::memcpy(img.pixels.data() + size_t(y) * img.width, static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch,
                  img.width);
    SDL_UnlockSurface(s.get());
    for (uint8_t p : img.pixels)
      if (p >= img.colours()) bad(path, "a pixel's index " + std::to_string(p) + " is past the palette's end");
    return img;
  }
  // RGBA32 is R, G, B, A in memory on either byte order.
  Surface rgba(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_RGBA32, 0));
  if (!rgba) bad(path, std::string("cannot convert its pixels (") + SDL_GetError() + ")");
  img.pixels.resize(size_t(img.width) * img.height * 4);
  if (SDL_LockSurface(rgba.get()) != 0) bad(path, SDL_GetError());
  for (unsigned y = 0; y < img.height; ++y)
    std::memcpy(img.pixels.data() + size_t(y) * img.width * 4,
                static_cast<uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch, size_t(img.width) * 4);
  SDL_UnlockSurface(rgba.get());
  return img;
}

}  // namespace

Image readImage(const std::string& path) {
  requireInput(path);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw MissingInput("cannot read '" + path + "' (" + std::strerror(errno) + ")");
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  if (std::fseek(f, 0, SEEK_END) != 0) bad(path, "is not a file");
  if (std::ftell(f) <= 0) bad(path, "the file is empty");
  std::rewind(f);
  if (isPng(f)) return readPng(f, path);
  return readOther(path);
}

}  // namespace vga13

// GIF through giflib, from memory, one record at a time (never DGifSlurp,
// which decodes every image before anything can be checked). The screen
// and the first image's descriptor are checked before a pixel is decoded;
// the image's rows go straight into the image, in interlaced order where
// the image is interlaced.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "tools/image_readers.h"
#include "tools/status.h"

namespace vga13::image {
namespace {

struct GifInput {
  Bytes bytes;
  size_t at = 0;
};

int gifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  const size_t count = std::min(size_t(n < 0 ? 0 : n), in->bytes.size() - in->at);
  std::memcpy(out, in->bytes.data() + in->at, count);
  in->at += count;
  return int(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

// The bytes of LZW data the first image has (its sub-blocks' sum), found
// by walking the blocks before it; 0 when the walk does not reach them
// (giflib then says what is wrong).
uint64_t firstImageData(Bytes b, unsigned& minCodeSize) {
  size_t at = 13;
  if (b.size() < at) return 0;
  if (b[10] & 0x80) at += 3 * (size_t(2) << (b[10] & 7));
  auto skipBlocks = [&](uint64_t& total) {
    while (at < b.size() && b[at] != 0) {
      total += b[at];
      at += 1 + size_t(b[at]);
    }
    ++at;
    return at <= b.size();
  };
  while (at < b.size()) {
    uint64_t ignored = 0;
    if (b[at] == 0x21) {
      at += 2;
      if (!skipBlocks(ignored)) return 0;
    } else if (b[at] == 0x2C) {
      if (at + 10 >= b.size()) return 0;
      const uint8_t flags = b[at + 9];
      at += 10 + ((flags & 0x80) ? 3 * (size_t(2) << (flags & 7)) : 0);
      if (at >= b.size()) return 0;
      minCodeSize = b[at++];
      uint64_t total = 0;
      skipBlocks(total);
      return total;
    } else {
      return 0;
    }
  }
  return 0;
}

}  // namespace

bool isGif(Bytes b) {
  return b.size() >= 6 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0);
}

Image decodeGif(Bytes b, const std::string& name) {
  GifInput input{b, 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, gifRead, &error));
  auto fail = [&](int code) {
    if (code == D_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
    const char* why = GifErrorString(code);
    bad(name, std::string("damaged or truncated GIF (") + (why ? why : "unknown error") + ")");
  };
  if (!gif) fail(error);
  if (gif->SWidth > int(kMaxImageSide) || gif->SHeight > int(kMaxImageSide))
    bad(name, "the GIF's screen is " + std::to_string(gif->SWidth) + "x" + std::to_string(gif->SHeight) +
                  ", larger than " + std::to_string(kMaxImageSide) + " pixels a side");
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) fail(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) bad(name, "the GIF has no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) fail(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_ERROR)
          bad(name, "damaged GIF (a graphic control extension of " + std::to_string(ext[0]) + " bytes, not 4)");
        transparent = gcb.TransparentColor;
      }
      while (ext)
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) fail(gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) bad(name, "damaged GIF (an unknown record)");
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) fail(gif->Error);
    break;
  }
  const GifImageDesc& d = gif->Image;
  checkSize(name, unsigned(d.Width), unsigned(d.Height));
  // What the data can hold, before the pixels are allocated: every LZW
  // code has at least minCodeSize + 1 bits and gives at most 4096 pixels.
  unsigned minCodeSize = 0;
  const uint64_t data = firstImageData(b, minCodeSize);
  const uint64_t most = data * 8 / (std::min(minCodeSize, 11u) + 1) * 4096;
  if (uint64_t(d.Width) * uint64_t(d.Height) > most)
    bad(name, "damaged or truncated GIF (" + std::to_string(data) + " bytes of image data cannot hold " +
                  std::to_string(d.Width) + "x" + std::to_string(d.Height) + " pixels)");
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map || map->ColorCount <= 0) bad(name, "the GIF has no colour table for its first image");
  Image img;
  img.format = "GIF";
  img.indexed = true;
  img.width = unsigned(d.Width);
  img.height = unsigned(d.Height);
  for (int i = 0; i < map->ColorCount && i < 256; ++i)
    img.palette.insert(img.palette.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  img.alpha.assign(img.colours(), 255);
  if (transparent >= 0 && size_t(transparent) < img.alpha.size()) img.alpha[size_t(transparent)] = 0;
  img.pixels.resize(size_t(img.width) * img.height);
  auto row = [&](unsigned y) {
    if (DGifGetLine(gif.get(), img.pixels.data() + size_t(y) * img.width, int(img.width)) == GIF_ERROR)
      fail(gif->Error);
  };
  if (d.Interlace) {
    static constexpr unsigned kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (unsigned y = kStart[pass]; y < img.height; y += kStep[pass]) row(y);
  } else {
    for (unsigned y = 0; y < img.height; ++y) row(y);
  }
  checkIndices(name, img);
  return img;
}

}  // namespace vga13::image

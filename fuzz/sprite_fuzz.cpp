// Fuzz target `sprite`: bytes as a sprite record through what `vga13 sprite
// info` and `decode` do. checkSprite may refuse the record (InputError); a
// record it accepts must be drawn by the driver exactly as its layout
// describes (decodeSpriteLayout), and the canonical encoding of that picture
// must pass checkSprite and decode to the same picture. The first byte
// chooses the encoding of that canonical record.
#include <cstdio>
#include <cstdlib>

#include "tools/sprite.h"
#include "tools/status.h"

using namespace vga13;

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "FINDING: %s\n", what);
  std::abort();
}

Host& host() {
  static Host h{HostOptions{}};
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const SpriteKind kind = data[0] & 1 ? SpriteKind::Packed : SpriteKind::Run;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  SpriteRecordInfo info;
  try {
    info = checkSprite(bytes);
  } catch (const InputError&) {
    return 0;
  }
  if (info.size == 0 || info.size > bytes.size() || info.size > kMaxSpriteBytes) finding("record size");
  const std::span<const uint8_t> record = bytes.first(info.size);
  const SpritePicture layout = decodeSpriteLayout(record);
  if (layout.width != info.columns * 8 || layout.height != info.height) finding("decoded size");
  if (drawSprite(host(), record) != layout) finding("the driver draws other pixels than the layout describes");
  EncodeOptions eo;
  eo.kind = kind;
  eo.reduce = true;
  EncodedSprite again;
  try {
    again = encodeSprite(layout, defaultPalette(), eo);
  } catch (const InputError&) {
    return 0;  // a picture no record of this kind holds (a RunSprite too large)
  }
  try {
    checkSprite(again.bytes);
  } catch (const InputError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    finding("an encoded record fails its own check");
  }
  if (again.pixelsChanged == 0 && decodeSpriteLayout(again.bytes) != layout) finding("round trip");
  return 0;
}

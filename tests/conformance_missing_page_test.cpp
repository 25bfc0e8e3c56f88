// A page whose PageTable word is 0 does not exist: every entry that would
// draw on it or read it does nothing (reads answer 0, grabs null) instead of
// reaching the memory at segment 0, where the host keeps its tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/fonts.h"
#include "tests/page_model.h"

namespace vga13::test {
namespace {

class MissingPage : public model::PageModelTest {};
VGA13_ALL_CPUS(MissingPage);

TEST_P(MissingPage, EntriesLeaveMemoryAloneAndReadZero) {
  constexpr uint16_t kData = 0xA000;
  // A RunSprite and a PackedSprite of one column and two rows, a font and a
  // string, in the script data area.
  host->mem().write(linear(kData, 0), model::Bytes{0, 2, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 0, 8});
  std::vector<uint8_t> packed = {1, 2, 1, 2, 0, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  packed.resize(packed.size() + 8, 0x12);
  host->mem().write(linear(kData, 0x100), packed);
  host->mem().write(linear(kData, 0x1000), {scene::kFontVga8x8, scene::kFontVga8x8 + sizeof scene::kFontVga8x8});
  host->mem().write(linear(kData, 0x2000), model::Bytes{'H', 'i', 0});
  host->setFont({0x1000, kData});
  host->callSlot(41, {});                  // SaveSpriteClipFull
  host->callSlot(11, {0x100 + 4, kData});  // SetSpriteColors: the sprite's own table

  // Pair 1 (the drawing pair) and pair 0 (PutBlockPage0, GetBlockPage0)
  // do not exist; pair 2 (word 4) does.
  for (unsigned w : {0u, 1u, 2u, 3u}) host->setPage(w, 0);
  struct Case {
    const char* name;
    unsigned slot;
    std::vector<uint16_t> args;
    bool answers;  // AX (and DX for the grabs) must come back 0
  };
  const Case cases[] = {
      {"ClearPage", 14, {}, false},
      {"FillRect", 22, {10, 10, 100, 50, 7}, false},
      {"PutPixel", 36, {5, 5, 7}, false},
      {"GetPixel", 23, {5, 5}, true},
      {"DrawLine across", 17, {0, 0, 319, 199, 7}, false},
      {"DrawLine along a row", 17, {0, 9, 319, 9, 7}, false},
      {"CopyRect from a missing page", 7, {0, 0, 0, 0, 100, 100, 2, 4}, false},
      {"CopyRect onto a missing page", 7, {0, 0, 0, 0, 100, 100, 4, 2}, false},
      {"CopyBlock from a missing page", 13, {0, 0, 0, 0, 5, 50, 2, 4}, false},
      {"CopyBlock onto a missing page", 13, {0, 0, 0, 0, 5, 50, 4, 2}, false},
      {"PutBlock", 8, {0, 0, 2, 2, 0x3000, kData}, false},
      {"GetBlock", 26, {0, 0, 2, 2, 0x3000, kData}, true},
      {"PutBlockPage0", 9, {0, 0, 2, 2, 0x3000, kData}, false},
      {"GetBlockPage0", 44, {0, 0, 2, 2, 0x3000, kData}, true},
      {"DrawSprite", 18, {2, 0, kData, 10, 10}, false},
      {"DrawSpriteMirrored", 39, {2, 0, kData, 10, 10}, false},
      {"DrawPackedSpriteRecolored", 15, {2, 0x100, kData, 10, 10}, false},
      {"DrawPackedSpriteRecoloredMirrored", 38, {2, 0x100, kData, 10, 10}, false},
      {"DrawText", 52, {0x2000, kData, 10, 10, 7, 1}, false},
      {"GrabRunSprite", 28, {0, 0, 2, 2}, true},
      {"GrabPackedSprite", 27, {0, 0, 2, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Bytes before = snapshot();
    host->callRegs() = in_;
    const CallResult r = host->callSlot(c.slot, c.args);
    if (c.answers) {
      EXPECT_EQ(r.ax(), 0);
      if (c.slot == 27 || c.slot == 28) EXPECT_EQ(r.dx(), 0);
    }
    expectMemory(before);
  }
}

}  // namespace
}  // namespace vga13::test

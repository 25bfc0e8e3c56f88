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
  host->mem().write(linear(kData, 0), Bytes{0, 2, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 0, 8});
  std::vector<uint8_t> packed = {1, 2, 1, 2, 0, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  packed.resize(packed.size() + 8, 0x12);
  host->mem().write(linear(kData, 0x100), packed);
  host->mem().write(linear(kData, 0x1000), {scene::kFontVga8x8, scene::kFontVga8x8 + sizeof scene::kFontVga8x8});
  host->mem().write(linear(kData, 0x2000), Bytes{'H', 'i', 0});
  host->setFont({0x1000, kData});
  call<Slot::SaveSpriteClipFull>();
  call<Slot::SetSpriteColors>({0x100 + 4, kData});  // the sprite's own table

  // Pair 1 (the drawing pair) and pair 0 (PutBlockPage0, GetBlockPage0)
  // do not exist; pair 2 (word 4) does.
  for (unsigned w : {0u, 1u, 2u, 3u}) host->setPage(w, 0);
  struct Case {
    const char* name;
    Slot slot;
    std::vector<uint16_t> args;
  };
  const Case cases[] = {
      {"ClearPage", Slot::ClearPage, {}},
      {"FillRect", Slot::FillRect, {10, 10, 100, 50, 7}},
      {"PutPixel", Slot::PutPixel, {5, 5, 7}},
      {"GetPixel", Slot::GetPixel, {5, 5}},
      {"DrawLine across", Slot::DrawLine, {0, 0, 319, 199, 7}},
      {"DrawLine along a row", Slot::DrawLine, {0, 9, 319, 9, 7}},
      {"CopyRect from a missing page", Slot::CopyRect, {0, 0, 0, 0, 100, 100, 2, 4}},
      {"CopyRect onto a missing page", Slot::CopyRect, {0, 0, 0, 0, 100, 100, 4, 2}},
      {"CopyBlock from a missing page", Slot::CopyBlock, {0, 0, 0, 0, 5, 50, 2, 4}},
      {"CopyBlock onto a missing page", Slot::CopyBlock, {0, 0, 0, 0, 5, 50, 4, 2}},
      {"PutBlock", Slot::PutBlock, {0, 0, 2, 2, 0x3000, kData}},
      {"GetBlock", Slot::GetBlock, {0, 0, 2, 2, 0x3000, kData}},
      {"PutBlockPage0", Slot::PutBlockPage0, {0, 0, 2, 2, 0x3000, kData}},
      {"GetBlockPage0", Slot::GetBlockPage0, {0, 0, 2, 2, 0x3000, kData}},
      {"DrawSprite", Slot::DrawSprite, {2, 0, kData, 10, 10}},
      {"DrawSpriteMirrored", Slot::DrawSpriteMirrored, {2, 0, kData, 10, 10}},
      {"DrawPackedSpriteRecolored", Slot::DrawPackedSpriteRecolored, {2, 0x100, kData, 10, 10}},
      {"DrawPackedSpriteRecoloredMirrored", Slot::DrawPackedSpriteRecoloredMirrored, {2, 0x100, kData, 10, 10}},
      {"DrawText", Slot::DrawText, {0x2000, kData, 10, 10, 7, 1}},
      {"GrabRunSprite", Slot::GrabRunSprite, {0, 0, 2, 2}},
      {"GrabPackedSprite", Slot::GrabPackedSprite, {0, 0, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MachineState before = snapshot();
    const CallResult r = call(c.slot, c.args);
    // Whatever registers the entry answers in come back 0.
    if (resultKind(c.slot) != ResultKind::None) EXPECT_EQ(r.ax(), 0);
    if (resultKind(c.slot) == ResultKind::DxAx) EXPECT_EQ(r.dx(), 0);
    expectMemory(before);
  }
}

}  // namespace
}  // namespace vga13::test

// The host's far-memory arena: data placed in free memory as SEG:0000,
// released and reused; what it refuses (no room, blocks past a segment's
// end, pointers it did not hand out, pointers into released blocks), and
// that a refused call draws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/host.h"
#include "tests/sprite_builder.h"

namespace vga13 {
namespace {

TEST(Arena, PlacesWholeBlocksAtSegmentStartsAndReusesReleasedRoom) {
  Host host;
  const std::vector<uint8_t> a(100, 0xAA), b(40, 0xBB), c(16, 0xCC);
  const FarPointer pa = host.place(a), pb = host.place(b);
  EXPECT_EQ(pa.off, 0);
  EXPECT_EQ(pb.off, 0);
  EXPECT_EQ(pa.seg, 0xA000);
  EXPECT_EQ(pb.seg, 0xA000 + 7);  // 100 bytes round up to 7 paragraphs
  EXPECT_TRUE(std::equal(a.begin(), a.end(), host.mem().data() + pa.linear()));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), host.mem().data() + pb.linear()));
  host.release(pa);
  // First fit: the released room is used again, and the neighbour is kept.
  EXPECT_EQ(host.place(c), pa);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), host.mem().data() + pb.linear()));
  const FarPointer z = host.reserve(32);
  EXPECT_TRUE(std::all_of(host.mem().data() + z.linear(), host.mem().data() + z.linear() + 32,
                          [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(host.arena().blocksInUse(), 3u);
  // A string goes with its terminating zero.
  const FarPointer s = host.placeString("HI");
  EXPECT_EQ(host.mem().rd8(s.seg, 2), 0);
}

TEST(Arena, RefusesWhatItCannotGive) {
  Host host;
  const FarPointer kept = host.place(std::vector<uint8_t>(16, 1));
  const FarPointer gone = host.place(std::vector<uint8_t>(16, 2));
  host.release(gone);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* says;
  };
  const Case cases[] = {
      {"a pointer never handed out",
       [&] {
         host.release({0, 0xB000});
       },
       "B000:0000 is not a block the arena handed out"},
      {"a released block released again", [&] { host.release(gone); }, "A001:0000 was released already"},
      {"inside a block, not its start",
       [&] {
         host.release({4, kept.seg});
       },
       "A000:0004 is not the start of a block: it lies inside the block at A000:0000"},
      {"inside a released block, not its start",
       [&] {
         host.release({1, gone.seg});
       },
       "A001:0001 is not the start of a block: it lies inside the block at A001:0000, which was released"},
      {"more than a segment", [&] { host.reserve(0x10001); }, "would reach past its segment's end"},
      {"more than the arena", [&] { host.reserve(0x40001, true); }, "larger than the arena"},
      {"a released block drawn", [&] { host.drawSprite(0, gone, 0, 0); },
       "DrawSprite: sprite: A001:0000 lies in a block that was released"},
      {"a released string drawn",
       [&] {
         host.drawText({3, gone.seg}, 0, 0, 15, 0);
       },
       "DrawText: text: A001:0003 lies"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "nothing thrown";
    } catch (const ArenaError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // Running out: blocks of a segment each until none fits, then a clear error.
  std::vector<FarPointer> all;
  try {
    for (;;) all.push_back(host.reserve(0x10000));
  } catch (const ArenaError& e) {
    EXPECT_NE(std::string(e.what()).find("no free run of 65536 bytes"), std::string::npos) << e.what();
  }
  EXPECT_EQ(all.size(), 3u);  // 256 KiB less the two paragraphs at the bottom
  // A block across segments only when asked for, and then it may be given.
  for (FarPointer p : all) host.release(p);
  const FarPointer big = host.reserve(0x18000, true);
  EXPECT_EQ(big.off, 0);
}

TEST(Arena, PlacedRecordsDrawAsFixedOnesDoAndARefusedCallDrawsNothing) {
  test::Pixels px(8, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x) px.at(x, y) = uint8_t(x == y ? 0 : 40 + x + y);
  const test::Bytes record = test::runRecord(px);
  for (CpuKind cpu : {CpuKind::Native, CpuKind::Real16}) {
    SCOPED_TRACE(cpuKindName(cpu));
    HostOptions o;
    o.cpu = cpu;
    Host fixed(o), placed(o);
    for (Host* h : {&fixed, &placed}) h->setSpriteClip(0, 40, 0, 200);
    test::place(fixed.mem(), {0, 0xC000}, record);
    fixed.drawSprite(0, {0, 0xC000}, 10, 20);
    const FarPointer p = placed.place(record);
    placed.drawSprite(0, p, 10, 20);
    EXPECT_TRUE(std::equal(fixed.pageBytes(0).begin(), fixed.pageBytes(0).end(), placed.pageBytes(0).begin()));
    EXPECT_EQ(placed.pageBytes(0)[20 * 320 + 11], 41);
    placed.release(p);
    placed.clearPage();
    EXPECT_THROW(placed.drawSprite(0, p, 10, 20), ArenaError);
    EXPECT_TRUE(std::all_of(placed.pageBytes(0).begin(), placed.pageBytes(0).end(), [](uint8_t v) { return v == 0; }));
  }
}

}  // namespace
}  // namespace vga13

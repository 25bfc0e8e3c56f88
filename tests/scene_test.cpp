// The demo scene and the soak on every CPU: the same screen, DAC and soak
// checksum as the native CPU's, every block given back, and the driver's own
// stack deep enough for the interrupts that arrive while it runs under DOS.
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "driver/frame/layout.h"
#include "tests/fixture.h"
#include "tools/demo/demo.h"

namespace vga13::test {
namespace {

// The scene as drawn: the screen, and all of memory and the DAC with it.
struct Rendition {
  std::vector<uint8_t> screen;
  std::array<uint8_t, 768> dac;
  MachineState machine;
  uint32_t soak;
};

Rendition render(Host& host, ScenePort& port) {
  scene::drawScene(port);
  Rendition r;
  auto page = host.pageBytes(0);
  r.screen.assign(page.begin(), page.end());
  port.readDac(r.dac.data());
  r.machine = snapshot(host);
  r.soak = scene::soak(port, scene::kSoakSeed, scene::kSoakCalls);
  return r;
}

const Rendition& nativeRendition() {
  static std::optional<Rendition> r;
  if (!r) {
    Host host;
    ScenePort port(host);
    r = render(host, port);
  }
  return *r;
}

class SceneTest : public DriverTest {};

TEST_P(SceneTest, DrawsWhatTheNativeCpuDrawsAndGivesEveryBlockBack) {
  ScenePort port(*host);
  ASSERT_EQ(scene::checkPages(port), nullptr);
  const Rendition r = render(*host, port);
  const Rendition& want = nativeRendition();
  std::vector<LinearRange> skip = callScratch(*host, host->callRegs());
  if (GetParam().cpu == CpuKind::Real16) {
    // The image's per-call working values, each file's own offsets and those
    // its Bind handed the host differ; everything else must not.
    const uint32_t drv = linear(host->driverSegment(), 0), slots = map::kHostSlotTable.linear();
    skip.push_back({drv, drv + 0x10000});
    skip.push_back({slots, slots + 4 * layout::kSlots});
  }
  EXPECT_TRUE(sameMachine(want.machine, r.machine, skip));
  EXPECT_EQ(r.screen, want.screen);
  EXPECT_EQ(r.dac, want.dac);
  EXPECT_EQ(r.soak, want.soak);
  EXPECT_EQ(port.blocksInUse(), 0u) << "the scene or the soak kept far memory";
}

VGA13_ALL_CPUS(SceneTest);

TEST(Scene, SendsItsPaletteAndShowsItsColours) {
  const Rendition& r = nativeRendition();
  // The sunset the scene's palette puts in 248..255 (black in the standard
  // palette) reached the DAC, and the sky shows it.
  EXPECT_EQ(r.dac[3 * 248], 63);
  EXPECT_EQ(r.screen[5 * 320 + 2], 248);  // the top band of the sky
  size_t colours = 0;
  std::array<bool, 256> seen{};
  for (uint8_t b : r.screen)
    if (!seen[b]) seen[b] = true, ++colours;
  EXPECT_GT(colours, 200u);  // the swatch alone has 256
}

TEST(Scene, RefusesAPageMapItCannotUse) {
  Host host;  // the default map: eight separate pages
  EXPECT_NE(host.page(1), host.page(0));
  // A port over that map before ScenePort makes pairs of it.
  struct Raw final : scene::Port {
    Host& h;
    explicit Raw(Host& host) : h(host) {}
    uint32_t callSlot(uint8_t, const uint16_t*, uint8_t) override { return 0; }
    scene::Far place(const void*, uint16_t) override { return {}; }
    void release(scene::Far) override {}
    void read(scene::Far, void*, uint16_t) override {}
    void readDac(uint8_t*) override {}
    uint16_t page(unsigned w) override { return h.page(w); }
    void setCurrentPage(uint16_t) override {}
    void setFont(scene::Far) override {}
  } raw(host);
  EXPECT_STREQ(scene::checkPages(raw), "PageTable words 2k and 2k+1 must name one buffer");
  host.setPage(9, 0x9000);
  ScenePort paired(host);
  EXPECT_EQ(scene::checkPages(paired), nullptr);
}

// The 16-bit build of the C++ driver switches to a 1 KiB stack of its own,
// which interrupts that arrive while it runs use too. The scene and the soak,
// which reach every entry, leave at least half of it untouched. (The driver
// file keeps to the caller's stack: tests/driver86_test.cpp measures it.)
TEST(Real16Stack, TheDeepestCallLeavesHalfTheStackToInterrupts) {
  HostOptions o;
  o.cpu = CpuKind::Real16;
  o.driverFile = VGA13_CPP16_DRIVER;
  Host host(o);
  const uint16_t seg = host.driverSegment();
  for (uint16_t off = layout::kStackBottom; off < layout::kStackTop; ++off) host.mem().wr8(seg, off, 0xA5);
  ScenePort port(host);
  render(host, port);
  uint16_t lowest = layout::kStackTop;
  for (uint16_t off = layout::kStackBottom; off < layout::kStackTop; ++off) {
    if (host.mem().rd8(seg, off) != 0xA5) {
      lowest = off;
      break;
    }
  }
  const unsigned used = layout::kStackTop - lowest;
  RecordProperty("deepest_stack_bytes", std::to_string(used));
  EXPECT_LE(used, (layout::kStackTop - layout::kStackBottom) / 2u) << used << " bytes used";
  EXPECT_GT(used, 0u);
}

}  // namespace
}  // namespace vga13::test
